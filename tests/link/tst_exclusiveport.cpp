// Two links on one port: the second open is refused while the first holds the port, whoever
// runs the program (root included, where the terminal's exclusive mode alone stops nobody),
// and the port is free again once the first lets go.
#include "DeviceLink.h"
#include "PtyPair.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/file.h>
#include <sys/ioctl.h>

class TestExclusivePort : public QObject {
    Q_OBJECT
private slots:
    void secondLinkIsRefused_data();
    void secondLinkIsRefused();
    void portHeldByAnotherProgram_data();
    void portHeldByAnotherProgram();
};

void TestExclusivePort::secondLinkIsRefused_data() {
    QTest::addColumn<bool>("throughLink"); // the second link opens a symbolic link to the port
    QTest::newRow("same device") << false;
    QTest::newRow("other name, same device") << true;
}

void TestExclusivePort::secondLinkIsRefused() {
    QFETCH(bool, throughLink);
    TPtyPair pty;
    QVERIFY(!pty.SlavePath().isEmpty());
    QTemporaryDir dir;
    QString secondPath = pty.SlavePath();
    if (throughLink) {
        secondPath = dir.filePath(QStringLiteral("ttyV7"));
        QVERIFY(QFile::link(pty.SlavePath(), secondPath));
    }

    TDeviceLink first;
    first.Serial.SetDevice(pty.SlavePath());
    QString error;
    QVERIFY2(first.Serial.Open(&error), qPrintable(error));

    TDeviceLink second;
    second.Serial.SetDevice(secondPath);
    QVERIFY(!second.Serial.Open(&error));
    QCOMPARE(error, QStringLiteral("Cannot open %1: in use by another program").arg(secondPath));
    QVERIFY(!second.Serial.Active());

    // The first link goes on undisturbed, and the refused one sends nothing.
    second.SendPacket(0x29, 0x03);
    first.SendPacket(0x29, 0x03);
    QCOMPARE(pty.ReadAll(), QByteArray("[R29T03H]\r"));

    // Free again once the first link closes; and back the other way.
    first.Serial.Close();
    QVERIFY2(second.Serial.Open(&error), qPrintable(error));
    QVERIFY(!first.Serial.Open(&error));
    second.Serial.Close();
    QVERIFY2(first.Serial.Open(&error), qPrintable(error));
}

void TestExclusivePort::portHeldByAnotherProgram_data() {
    QTest::addColumn<bool>("exclusiveMode"); // else: the other program locks the descriptor
    QTest::newRow("lock on the descriptor") << false;
    QTest::newRow("terminal in exclusive mode") << true;
}

void TestExclusivePort::portHeldByAnotherProgram() {
    QFETCH(bool, exclusiveMode);
    if (exclusiveMode && geteuid() == 0)
        QSKIP("the exclusive mode of a terminal does not bind root");
    TPtyPair pty;
    const int other = ::open(pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(other >= 0);
    QVERIFY(exclusiveMode ? ioctl(other, TIOCEXCL) == 0 : flock(other, LOCK_EX) == 0);

    TDeviceLink link;
    link.Serial.SetDevice(pty.SlavePath());
    QString error;
    QVERIFY(!link.Serial.Open(&error));
    QCOMPARE(error,
             QStringLiteral("Cannot open %1: in use by another program").arg(pty.SlavePath()));

    if (exclusiveMode)
        ioctl(other, TIOCNXCL);
    ::close(other);
    QVERIFY2(link.Serial.Open(&error), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestExclusivePort)
#include "tst_exclusiveport.moc"
