// kq6ctl on a device behind Debian's ser2net on loopback, as at a remote station: over
// rfc2217:// and tcp:// a read gives what a local read gives and a write lands; over rfc2217://
// a firmware image full of telnet's special bytes reaches the flash exactly; over tcp:// a
// firmware update is refused before the boot loader hears of it. Servers that refuse, never
// answer or are not there end with exit status 1 and a message that says why, within the
// connection's few seconds; a host name that cannot be found is looked up in a network namespace
// without network, so that no query leaves the machine. The README's remote-station example is
// the configuration of one test.
#include "../NoNetwork.h"
#include "IntelHexText.h"
#include "Ser2NetProcess.h"
#include "SimProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct TRun {
    int Status = -1;
    QString Out;
    QString Err;
    qint64 Ms = 0;
};

// kq6ctl with args; in offline, where nothing it sends leaves the machine.
TRun Run(const QStringList& args, const TNoNetwork* offline = nullptr) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    if (offline)
        offline->Start(process, QStringLiteral(KQ6CTL_PATH), args);
    else
        process.start(QStringLiteral(KQ6CTL_PATH), args);
    TRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.Ms = clock.elapsed();
    run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Every sequence that telnet treats specially, and the bytes around them, over and over:
// 0xFF alone and doubled, the starts of commands and subnegotiations, their ends, the com-port
// option's notices, and CR with NUL and LF after it.
QByteArray TelnetSpecialImage(int size) {
    static const QByteArray pieces[] = {
        QByteArray::fromHex("ff"),
        QByteArray::fromHex("ffff"),
        QByteArray::fromHex("fffa2c6b00fff0"),
        QByteArray::fromHex("fff0"),
        QByteArray::fromHex("fffd00"),
        QByteArray::fromHex("fffb2c"),
        QByteArray::fromHex("fffe01"),
        QByteArray::fromHex("0d00"),
        QByteArray::fromHex("0d0a"),
        QByteArray::fromHex("0d"),
        QByteArray::fromHex("00"),
        QByteArray::fromHex("fff1fff9"),
        QByteArray::fromHex("ff00ff"),
        QByteArray::fromHex("fafafaf0"),
    };
    QByteArray image;
    for (int i = 0; image.size() < size; ++i) {
        image += pieces[i % std::size(pieces)];
        image += char(i);
    }
    return image.left(size);
}

// A running process's resident memory from /proc, or 0 when it is gone.
qint64 ResidentKiB(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKq6ctlNetwork : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    TNoNetwork m_offline;

    QString Path(const QString& name) { return m_dir.filePath(name); }

    // An image of bytes bytes with every byte that telnet treats specially, as a HEX file in
    // the test's folder; empty when it cannot be written.
    QString ImageFile(const QString& name, int bytes) {
        QFile file(Path(name));
        const QByteArray text = HexText(TelnetSpecialImage(bytes));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return QString();
        return file.fileName();
    }

    static QString Url(const TSer2NetProcess& server, const QString& kind) {
        return kind == QLatin1String("rfc2217") ? server.RfcUrl() : server.RawUrl();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        if (TSer2NetProcess::Program().isEmpty())
            QSKIP("ser2net is not installed (scripts/setup.sh installs it)");
    }

    void ReadEqualsLocalRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("rfc2217") << "rfc2217";
        QTest::newRow("tcp") << "tcp";
    }
    void ReadEqualsLocalRead() {
        QFETCH(QString, kind);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--version", "2.07"}));
        const TRun local = Run({"read", "--port", sim.Port()});
        QCOMPARE(local.Status, 0);
        TSer2NetProcess server;
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
        const TRun remote = Run({"read", "--port", Url(server, kind)});
        QVERIFY2(remote.Status == 0, qPrintable(remote.Err));
        QCOMPARE(remote.Out, local.Out);
        QVERIFY(remote.Out.contains("Antenna"));
    }

    void WriteLands_data() { ReadEqualsLocalRead_data(); }
    void WriteLands() {
        QFETCH(QString, kind);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        TSer2NetProcess server;
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
        const QString file = Path(kind + "-station.txt");
        QCOMPARE(Run({"read", "--port", Url(server, kind), "-o", file}).Status, 0);
        QString text = QString::fromUtf8(ReadFileBytes(file));
        static const QRegularExpression limit40("^40M = \\d+$",
                                                QRegularExpression::MultilineOption);
        QVERIFY(text.contains(limit40));
        text.replace(limit40, "40M = 7123");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
        out.close();
        const TRun write = Run({"write", "--port", Url(server, kind), "--no-backup", file});
        QVERIFY2(write.Status == 0, qPrintable(write.Err));
        QVERIFY2(sim.Received().contains("[R29T1CH051BD3]"), qPrintable(sim.Received().join(' ')));
        QCOMPARE(Run({"diff", "--port", Url(server, kind), file}).Status, 0);
    }

    void FlashOfTelnetBytesIsExact_data() {
        QTest::addColumn<bool>("blocks"); // the boot loader offers blocks of a page
        QTest::newRow("byte mode") << false;
        QTest::newRow("block mode") << true;
    }
    // Over RFC 2217 the update switches the server's line to 19,200 baud and back, and every
    // byte of an image made of telnet's special sequences reaches the flash as it is, one at a
    // time or a page in one write (where each 0xFF goes doubled).
    void FlashOfTelnetBytesIsExact() {
        QFETCH(bool, blocks);
        TSimProcess sim;
        QVERIFY(sim.Start(QStringList{"--no-link", "--announce-delay-ms", "50"} +
                          (blocks ? QStringList{"--bl-block", "256"} : QStringList())));
        TSer2NetProcess server;
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
        const QByteArray image = TelnetSpecialImage(2048);
        const QString hex = Path("telnet-bytes.hex");
        QFile file(hex);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(HexText(image));
        file.close();

        const TRun run = Run({"flash", "-v", "--port", server.RfcUrl(), hex});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY(run.Err.contains("Update complete"));
        QVERIFY2(run.Err.contains(blocks ? "Block mode" : "Byte mode"), qPrintable(run.Err));
        const QStringList commands = sim.BootCommands();
        const auto pageCommands = [&commands](const QString& prefix) {
            return commands.filter(QRegularExpression("^" + prefix + " 01 00 46\\b")).size();
        };
        QCOMPARE(pageCommands("42"), blocks ? 8 : 0);
        QCOMPARE(pageCommands("67"), blocks ? 8 : 0);
        const QString flash = Path("telnet-flash.bin");
        sim.Command("dumpflash " + flash);
        QByteArray expected(65536, char(0xFF));
        expected.replace(0, image.size(), image);
        QCOMPARE(ReadFileBytes(flash).toHex(), expected.toHex());
        // The boot loader heard the command to leave it, and the line is back at the link's
        // speed: the device answers a read at once.
        QVERIFY(sim.BootCommands().contains("45"));
        QTRY_VERIFY_WITH_TIMEOUT(sim.Dump().contains("MODE PACKET"), 5000);
        QCOMPARE(Run({"read", "--port", server.RfcUrl()}).Status, 0);
    }

    // A raw TCP line cannot change its speed: the update is refused before anything is sent,
    // and the message names the way that works.
    void RawTcpFlashRefusedBeforeTheBootLoader() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--announce-delay-ms", "50"}));
        TSer2NetProcess server;
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
        const TRun run = Run({"flash", "--port", server.RawUrl(),
                              QStringLiteral(SOURCE_DIR) + "/examples/ZT-3_example.hex"});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains("rfc2217://"), qPrintable(run.Err));
        QVERIFY(!run.Err.contains("Update complete"));
        QVERIFY(sim.BootCommands().isEmpty());
        QVERIFY(sim.Received().isEmpty());
        const QStringList dump = sim.Dump();
        QVERIFY2(dump.contains("BAUD 57600") && dump.contains("MODE PACKET"),
                 qPrintable(dump.join(' ')));
    }

    // The server goes away in the middle of an update (the station's computer restarts): the
    // line is lost as an unplugged adapter is, and kq6ctl ends the update at once with where it
    // left the device, instead of waiting for a server that is not there.
    void ServerGoneDuringFlash() {
        TSimProcess sim;
        // The paced line keeps the update going long enough for the server to go mid-way.
        QVERIFY(sim.Start({"--no-link", "--pace", "--announce-delay-ms", "50"}));
        TSer2NetProcess server;
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
        const QString hex = ImageFile("gone.hex", 32 * 1024);
        QVERIFY(!hex.isEmpty());

        QProcess process;
        process.start(QStringLiteral(KQ6CTL_PATH), {"flash", "--port", server.RfcUrl(), hex});
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            sim.BootCommands().size() >= 40 || process.state() != QProcess::Running, 30000);
        QCOMPARE(process.state(), QProcess::Running);
        server.Stop();
        QElapsedTimer ending;
        ending.start();
        QVERIFY(process.waitForFinished(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(!err.contains("Update complete"), qPrintable(err));
        QVERIFY2(err.contains("boot loader"), qPrintable(err));
        // A lost line is not waited out to the boot loader's own time-outs.
        QVERIFY2(ending.elapsed() < 15000, qPrintable(QString::number(ending.elapsed())));
    }

    // A row that needs a name that cannot be found runs where no query can leave the machine:
    // the system's resolver would forward it to a name server outside.
    void UnreachableServers_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("atOnce"); // the system refuses on the spot
        const quint16 nobody = TSer2NetProcess::FreePort();
        QTest::newRow("nothing listens") << QString("rfc2217://127.0.0.1:%1").arg(nobody)
                                         << "connection refused" << false << true;
        QTest::newRow("nothing listens, raw")
            << QString("tcp://127.0.0.1:%1").arg(nobody) << "connection refused" << false << true;
        QTest::newRow("no such host") << "rfc2217://no-such-station.invalid:7000"
                                      << "not found" << true << false;
        // A laptop off its network: the namespace has no route beyond its loopback.
        QTest::newRow("no route") << "rfc2217://10.11.12.13:7000"
                                  << "Network unreachable" << true << true;
    }
    void UnreachableServers() {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        QFETCH(bool, offline);
        QFETCH(bool, atOnce);
        if (offline && !m_offline.Unavailable().isEmpty())
            QSKIP(qPrintable(m_offline.Unavailable()));
        const TRun run = Run({"read", "--port", url}, offline ? &m_offline : nullptr);
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(reason) && run.Err.contains(url), qPrintable(run.Err));
        QVERIFY2(run.Err.count('\n') == 1, qPrintable(run.Err));
        if (atOnce)
            QVERIFY2(run.Ms < 2000, qPrintable(QString::number(run.Ms)));
    }

    // A port name that is none is a mistake on the command line (exit status 2), with what is
    // wrong; nothing is opened, and no name is looked up.
    void MalformedPortNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no port") << "rfc2217://127.0.0.1"
                                 << "no port number";
        QTest::newRow("port too large") << "tcp://127.0.0.1:99999"
                                        << "99999 is no port number";
        QTest::newRow("blank at the end") << "rfc2217://127.0.0.1:7000 "
                                          << "a blank at the end";
        QTest::newRow("blank at the start") << " rfc2217://127.0.0.1:7000"
                                            << "a blank at the start";
        QTest::newRow("another scheme") << "ssh://127.0.0.1:22"
                                        << "ssh:// is not a kind of port";
    }
    void MalformedPortNames() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const TRun run = Run({"read", "--port", name});
        QCOMPARE(run.Status, 2);
        QVERIFY2(run.Err.contains(reason) && run.Err.contains(name.trimmed()), qPrintable(run.Err));
    }

    // The device flashed locally right after a session through the station's ser2net run
    // without lock files (-u): some milliseconds after its client left, ser2net gives the
    // device the settings it found back, over the flash's, and the boot loader waits at the
    // wrong speed. The flash sets its settings again, says so, and the update completes. Three
    // times over, as the overlap is a matter of milliseconds.
    void FlashRightAfterASessionThroughSer2Net() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--pace", "--announce-delay-ms", "50"}));
        TSer2NetProcess server;
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
        const QString hex = ImageFile("after.hex", 64);
        QVERIFY(!hex.isEmpty());
        for (int i = 0; i < 3; ++i) {
            const TRun read = Run({"read", "--port", server.RfcUrl(), "-o", Path("read.txt")});
            QVERIFY2(read.Status == 0, qPrintable(read.Err));
            const TRun flash = Run({"flash", "--byte-mode", "--port", sim.Port(), hex});
            QVERIFY2(flash.Status == 0 && flash.Err.contains("Update complete"),
                     qPrintable(QString("try %1: %2").arg(i + 1).arg(flash.Err)));
            if (flash.Err.contains("Another program changed the settings"))
                QVERIFY2(flash.Err.contains(sim.Port() + " as it was opened"),
                         qPrintable(flash.Err));
        }
    }

    // A serial server that holds each answer (ser2net's defaults: chardelay) is named once,
    // with the two settings that end the wait, and so is one that sends an answer's first
    // bytes at once but leaves the rest to Nagle's algorithm (the recipe half followed:
    // chardelay off, nodelay not set); the README's own configuration is not.
    void ServerThatHoldsAnswers_data() {
        QTest::addColumn<QString>("accepter");
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("said");
        QTest::newRow("the README's settings") << "telnet(rfc2217),tcp(nodelay)"
                                               << "  options:\n    chardelay: false\n"
                                               << false;
        QTest::newRow("ser2net's defaults") << "telnet(rfc2217),tcp"
                                            << "" << true;
        QTest::newRow("chardelay off, Nagle on") << "telnet(rfc2217),tcp"
                                                 << "  options:\n    chardelay: false\n"
                                                 << true;
    }
    void ServerThatHoldsAnswers() {
        QFETCH(QString, accepter);
        QFETCH(QString, options);
        QFETCH(bool, said);
        TSimProcess sim;
        // At the real line's speed, as a device answers.
        QVERIFY(sim.Start({"--no-link", "--pace", "--announce-delay-ms", "50"}));
        TSer2NetProcess server;
        QVERIFY2(server.StartRfcWith(sim.Port(), accepter, options), qPrintable(server.Log()));
        // The boot loader's acknowledgements, one byte each, are timed as they come.
        const QString hex = ImageFile("held.hex", 64);
        QVERIFY(!hex.isEmpty());
        const TRun run = Run({"flash", "--port", server.RfcUrl(), hex});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(run.Err.count("ms before it passes it on"), said ? 1 : 0);
        if (said)
            QVERIFY2(run.Err.contains("tcp(nodelay)") && run.Err.contains("chardelay: false"),
                     qPrintable(run.Err));
    }

    // tcp:// to a server of another kind that greets first (an SSH server): the device's
    // silence is said with what the server sent.
    void ServerOfAnotherKind() {
        QTcpServer ssh;
        QVERIFY(ssh.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> peers;
        connect(&ssh, &QTcpServer::newConnection, [&] {
            QTcpSocket* peer = ssh.nextPendingConnection();
            peers << peer;
            connect(peer, &QTcpSocket::readyRead, [peer] { peer->readAll(); });
            peer->write("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n");
        });
        QProcess process;
        QEventLoop loop;
        connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(KQ6CTL_PATH),
                      {"read", "--port", QString("tcp://127.0.0.1:%1").arg(ssh.serverPort())});
        loop.exec();
        QCOMPARE(process.state(), QProcess::NotRunning);
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains("No answer") && err.contains("SSH-2.0-OpenSSH_9.2p1"),
                 qPrintable(err));
    }

    // A server that accepts the connection and then says nothing: the connection's bounded
    // wait, then exit status 1.
    void SilentServer() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString url = QString("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
        const TRun run = Run({"read", "--port", url});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains("did not confirm"), qPrintable(run.Err));
        QVERIFY2(run.Ms < 8000, qPrintable(QString::number(run.Ms)));
    }

    // A hostile server that sends without end: kq6ctl ends with exit status 1 within the
    // connection's bounded waits, its memory far below what was sent.
    void HostileServer_data() {
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QByteArray>("flood");
        QTest::newRow("endless subnegotiation")
            << QByteArray::fromHex("fffd2cfffa2c6b") << QByteArray(64 * 1024, '\x01');
        QTest::newRow("data flood") << QByteArray::fromHex("fffd2c") << QByteArray(64 * 1024, 'x');
        QByteArray options;
        for (int i = 0; i < 64 * 1024 / 3; ++i)
            options += QByteArray::fromHex("fffb") + char(i % 200 + 50);
        QTest::newRow("option flood") << QByteArray() << options;
        QByteArray notices;
        for (int i = 0; i < 64 * 1024 / 7; ++i)
            notices += QByteArray::fromHex("fffa2c6b00fff0");
        QTest::newRow("notice flood") << QByteArray::fromHex("fffd2c") << notices;
        // The speed confirmed, so that the line opens; then bytes without end and no answer.
        QTest::newRow("data flood once connected")
            << QByteArray::fromHex("fffd2cfffa2c650000e100fff0") << QByteArray(64 * 1024, 'x');
    }
    void HostileServer() {
        QFETCH(QByteArray, opening);
        QFETCH(QByteArray, flood);
        QTcpServer hostile;
        QVERIFY(hostile.listen(QHostAddress::LocalHost));
        qint64 sent = 0;
        // Counted in the sampler's ticks: the last one in which bytes went out, and the one in
        // which the connection ended.
        int ticks = 0, lastSentTick = -1, closedTick = -1;
        QTcpSocket* peer = nullptr;
        connect(&hostile, &QTcpServer::newConnection, [&] {
            peer = hostile.nextPendingConnection();
            // What the client answers is read and dropped, as the test would otherwise keep it.
            connect(peer, &QTcpSocket::readyRead, [peer] { peer->readAll(); });
            connect(peer, &QTcpSocket::disconnected, [&] { closedTick = ticks; });
            peer->write(opening);
            peer->write(flood);
            // More as soon as the last went out, for as long as the client stays.
            connect(peer, &QTcpSocket::bytesWritten, [&, peer](qint64 n) {
                sent += n;
                lastSentTick = ticks;
                if (peer->bytesToWrite() < flood.size())
                    peer->write(flood);
            });
        });
        QProcess process;
        QEventLoop loop;
        connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        // kq6ctl's resident memory, sampled while it runs: what it holds once connected, and
        // the most it ever held.
        qint64 settledKiB = -1, peakKiB = 0;
        QTimer sampler;
        QElapsedTimer clock;
        connect(&sampler, &QTimer::timeout, [&] {
            ++ticks;
            const qint64 kib = ResidentKiB(process.processId());
            peakKiB = std::max(peakKiB, kib);
            if (settledKiB < 0 && clock.elapsed() >= 500)
                settledKiB = kib;
        });
        clock.start();
        process.start(
            QStringLiteral(KQ6CTL_PATH),
            {"read", "--port", QString("rfc2217://127.0.0.1:%1").arg(hostile.serverPort())});
        sampler.start(50);
        loop.exec();
        const qint64 ms = clock.elapsed();
        QCOMPARE(process.state(), QProcess::NotRunning);
        // The server hears the connection end (kq6ctl has gone, if not before).
        QTRY_VERIFY_WITH_TIMEOUT(closedTick >= 0, 10000);
        sampler.stop();
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
        QVERIFY(settledKiB > 0);
        // The server was still sending when kq6ctl ended the connection: it read the flood (else
        // TCP's flow control would have stopped the server seconds before) until its own bounded
        // wait ended it. How much that is depends on the machine's speed, not on kq6ctl.
        QVERIFY2(lastSentTick >= 0 && closedTick - lastSentTick <= 10,
                 qPrintable(QString("last bytes sent at tick %1, the connection ended at tick "
                                    "%2, %3 bytes sent")
                                .arg(lastSentTick)
                                .arg(closedTick)
                                .arg(sent)));
        // Under AddressSanitizer freed memory waits in a quarantine of 256 MiB before it is used
        // again, which shows as growth with any churn; the plain build holds the line here.
        if (!kAddressSanitizer)
            QVERIFY2(peakKiB - settledKiB < 32 * 1024,
                     qPrintable(QString("%1 KiB at 0.5 s, %2 KiB at most, after %3 bytes sent")
                                    .arg(settledKiB)
                                    .arg(peakKiB)
                                    .arg(sent)));
        qInfo("%s: %lld bytes sent in %lld ms (the last at tick %d, the end at %d), kq6ctl %lld "
              "KiB at 0.5 s, %lld KiB at most",
              QTest::currentDataTag(), sent, ms, lastSentTick, closedTick, settledKiB, peakKiB);
    }

    // A second client is turned away by ser2net with its reason; kq6ctl says the port is in
    // use, as for a local port.
    void SecondClientRefused_data() { ReadEqualsLocalRead_data(); }
    void SecondClientRefused() {
        QFETCH(QString, kind);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        TSer2NetProcess server;
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost,
                            kind == "rfc2217" ? server.RfcPort : server.RawPort);
        QVERIFY(first.waitForConnected(3000));
        // ser2net has the device open for the first.
        QTRY_VERIFY_WITH_TIMEOUT(server.HoldsDevice(sim.Pty()), 10000);
        const TRun run = Run({"read", "--port", Url(server, kind)});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains("in use by another program"), qPrintable(run.Err));
    }

    // Both sides as normal users: ser2net needs no lock folder or pid file of root's (-u, no
    // -P), and kq6ctl reaches the port over the network with no rights on any device.
    void AsNormalUsers() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        TSer2NetProcess server;
        QTemporaryDir top;
        QString program = QStringLiteral(KQ6CTL_PATH);
        QStringList runAs;
        if (::geteuid() == 0) {
            runAs = QStringList{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
            // The station's serial server may use the device; the simulator's is root's.
            QVERIFY(QFile::setPermissions(sim.Pty(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ReadOther | QFile::WriteOther));
            server.RunAs = runAs;
            // A copy of the program where nobody may run it.
            QVERIFY(QFile::setPermissions(top.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner | QFile::ReadOther |
                                                          QFile::ExeOther));
            program = top.filePath("kq6ctl");
            QVERIFY(QFile::copy(KQ6CTL_PATH, program));
        }
        QVERIFY2(server.Start(sim.Pty()), qPrintable(server.Log()));
        QProcess process;
        process.start(runAs.isEmpty() ? program : runAs.first(),
                      runAs.mid(1) + (runAs.isEmpty() ? QStringList() : QStringList{program}) +
                          QStringList{"read", "--port", server.RfcUrl()});
        QVERIFY(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitCode() == 0, qPrintable(err));
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains("Antenna"));
    }

    // The README's station configuration, with the simulator's line for the device and a free
    // port for 7000, serves the README's command on this side of the tunnel.
    void ReadmeRemoteStationExample() {
        // Both ser2net and kq6ctl look the name up, outside any namespace of the test's own.
        if (!TNoNetwork::FromHostsFile(QStringLiteral("localhost")))
            QSKIP("localhost is not answered from /etc/hosts here: its lookup could leave the "
                  "machine");
        QFile readme(QStringLiteral(SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        const qsizetype start = text.indexOf("    %YAML 1.1\n");
        QVERIFY2(start >= 0, "no ser2net configuration in the README");
        QString yaml;
        for (const QString& line : text.mid(start).split('\n')) {
            if (!line.startsWith("    "))
                break;
            yaml += line.mid(4) + '\n';
        }
        static const QRegularExpression command(
            "^\\s+kq6ctl read --port (rfc2217://localhost:7000)\\b",
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = command.match(text);
        QVERIFY2(match.hasMatch(), "no kq6ctl read over the tunnel in the README");
        QVERIFY(text.contains("ssh -N -L 7000:localhost:7000"));
        QVERIFY2(yaml.contains("localhost,7000") && yaml.contains("/dev/ttyUSB0"),
                 qPrintable(yaml));

        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const quint16 port = TSer2NetProcess::FreePort();
        yaml.replace("/dev/ttyUSB0", sim.Port())
            .replace("localhost,7000", QString("localhost,%1").arg(port));
        TSer2NetProcess server;
        QVERIFY2(server.StartWith(yaml.toUtf8(), {port}), qPrintable(server.Log()));
        const QString url = match.captured(1).replace("7000", QString::number(port));
        const TRun run = Run({"read", "--port", url});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY(run.Out.contains("Antenna"));
    }
};

QTEST_GUILESS_MAIN(TestKq6ctlNetwork)
#include "tst_kq6ctl_network.moc"
