// A device that a program holds by a UUCP lock file (ser2net as a station runs it writes
// /run/lock/LCK..ttyUSB0 and takes no other lock): the port is refused as in use, naming the
// holder; a stale lock file, or none, changes nothing.
#include "PtyPair.h"
#include "SerialPort.h"
#include "UucpLock.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool WriteLock(const QString& file, qint64 pid) {
    QFile lock(file);
    return lock.open(QIODevice::WriteOnly) &&
           lock.write(QByteArray::number(pid).rightJustified(10, ' ') + '\n') == 11;
}

} // namespace

class TestUucpLock : public QObject {
    Q_OBJECT
private slots:
    // The lock file's name as ser2net makes it: the path without /dev/, further slashes as _,
    // for the name given and for the device a link points to.
    void Holder_data() {
        QTest::addColumn<QString>("lockName");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("held");
        QTest::newRow("the link's path") << "LINK" << true << true;
        QTest::newRow("the device it points to") << "TARGET" << true << true;
        QTest::newRow("stale") << "LINK" << false << false;
        QTest::newRow("another device's") << "LCK..ttyS9" << true << false;
    }
    void Holder() {
        QFETCH(QString, lockName);
        QFETCH(bool, live);
        QFETCH(bool, held);
        TPtyPair pty;
        QTemporaryDir dir, locks;
        const QString link = dir.filePath("ttyZT");
        QVERIFY(QFile::link(pty.SlavePath(), link));
        if (lockName == "LINK")
            lockName = "LCK.." + QString(link).replace('/', '_');
        else if (lockName == "TARGET")
            lockName = "LCK.." + pty.SlavePath().mid(5).replace('/', '_');
        QProcess holder;
        holder.start("sleep", {"30"});
        QVERIFY(holder.waitForStarted());
        qint64 pid = holder.processId();
        if (!live) {
            holder.kill();
            holder.waitForFinished();
        }
        QVERIFY(WriteLock(locks.filePath(lockName), pid));
        const QString said = UucpLock::Holder(link, locks.path());
        if (held)
            QCOMPARE(said, QString("sleep (process %1)").arg(pid));
        else
            QVERIFY2(said.isEmpty(), qPrintable(said));
        if (live) {
            holder.kill();
            holder.waitForFinished();
        }
    }

    // The port itself refuses such a device, as it refuses one that another program holds by
    // a lock on its descriptor. Needs the system's lock folder, as root has it.
    void PortRefusesALockedDevice() {
        TPtyPair pty;
        QTemporaryDir dir;
        const QString link = dir.filePath("ttyZT");
        QVERIFY(QFile::link(pty.SlavePath(), link));
        const QString lockFile = "/run/lock/LCK.." + QString(link).replace('/', '_');
        QProcess holder;
        holder.start("sleep", {"30"});
        QVERIFY(holder.waitForStarted());
        if (!WriteLock(lockFile, holder.processId()))
            QSKIP("the lock folder /run/lock may not be written here");
        TSerialPort port;
        port.SetDevice(link);
        QString error;
        const bool opened = port.Open(&error);
        QFile::remove(lockFile);
        holder.kill();
        holder.waitForFinished();
        QVERIFY(!opened);
        QVERIFY2(error.contains("in use by another program, sleep (process"), qPrintable(error));
        QVERIFY(port.OpenFailureIsNews());
        // The lock gone, the port opens.
        QVERIFY2(port.Open(&error), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestUucpLock)
#include "tst_uucplock.moc"
