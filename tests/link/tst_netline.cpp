// The network line against a serial server of the test's own on 127.0.0.1 that models its
// port's time: speed changes in a row and late confirmations, the drain before a change, the
// hand-over of the last bytes at the close, telnet's text mode until binary is agreed, the
// server's flow control, a close that the server does not answer, an open that fails at once,
// and the reason of a link lost. Nothing leaves the loopback: the one address off it is the
// broadcast address, which the kernel refuses before a packet is made.
#include "DeviceLink.h"
#include "FakeComPortServer.h"
#include "LinkSupervisor.h"
#include "SerialPort.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Runs events until done or the deadline; true when done.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// Set up in a network namespace of the test's own, as its root: the loopback, and a tunnel
// device that nobody reads, whose network swallows every packet (an IPv6 address there never
// answers), with a hosts file that gives the name "station" that address first and the
// loopback's second. Nothing can leave: the namespace has no other device.
constexpr const char* kStationSetUp =
    "set -e\n"
    "ip link set lo up\n"
    // A virtual Ethernet pair, which a user namespace may make (a tunnel device needs
    // /dev/net/tun, often root's alone): the station's IPv6 address is a neighbour whose frames
    // the other end drops, so a connect to it waits without an answer.
    "ip link add swallow type veth peer name sink\n"
    "ip link set swallow up\n"
    "ip link set sink up\n"
    "ip -6 addr add 2001:db8:28::1/64 dev swallow nodad\n"
    "ip -6 neigh add 2001:db8:28::2 lladdr 02:00:00:00:00:28 dev swallow nud permanent\n"
    // An IPv4 address beyond the loopback too: a lookup gives only the families that the
    // machine has addresses of (AI_ADDRCONFIG), the loopback's not counted.
    "ip addr add 10.28.0.1/24 dev swallow\n"
    "mount --bind \"$1\" /etc/hosts\n"
    "shift\n"
    "exec \"$@\"\n";

bool Open(TSerialPort& port, const QString& url, QString* error = nullptr) {
    port.SetDevice(url);
    return port.Open(error);
}

} // namespace

class TestNetLine : public QObject {
    Q_OBJECT
private slots:
    // An update started and stopped at once, on a station far away: 19,200 baud asked for and
    // 57,600 right after, before the first is confirmed. Each confirmation belongs to its own
    // request: the line stays, and each byte goes out at the speed it was written at.
    void SpeedChangesWithinOneRoundTrip() {
        TFakeComPortServer server;
        TSerialPort port;
        QString error;
        QVERIFY2(Open(port, server.Url(), &error), qPrintable(error));
        server.ConfirmDelayMs = 100;
        QVERIFY(port.SetBaudRate(19200));
        QCOMPARE(port.Write("A"), TPortWriteResult::Written);
        QVERIFY(port.SetBaudRate(57600));
        QCOMPARE(port.Write("B"), TPortWriteResult::Written);
        QVERIFY(WaitFor([&] { return server.SpeedAnswers.size() >= 2 || port.Lost(); }, 5000));
        QVERIFY(WaitFor([&] { return server.AllData() == "AB" || port.Lost(); }, 2000));
        QVERIFY2(!port.Lost(), qPrintable(port.LostReason()));
        QCOMPARE(server.SpeedRequests, QList<int>({57600, 19200, 57600}));
        QCOMPARE(server.Data.size(), 2);
        QCOMPARE(server.Data.at(0).Baud, 19200);
        QCOMPARE(server.Data.at(0).Bytes, QByteArray("A"));
        QCOMPARE(server.Data.at(1).Baud, 57600);
        QCOMPARE(server.Data.at(1).Bytes, QByteArray("B"));
    }

    // A server that confirms late: what is written meanwhile waits for the confirmation, and
    // then arrives whole, at the new speed.
    void BytesWrittenDuringASpeedChangeArrive() {
        TFakeComPortServer server;
        TSerialPort port;
        QVERIFY(Open(port, server.Url()));
        server.ConfirmDelayMs = 300;
        QVERIFY(port.SetBaudRate(19200));
        const QByteArray bytes = QByteArray("PRG\r") + QByteArray(200, 'x');
        QCOMPARE(port.Write(bytes), TPortWriteResult::Written);
        QVERIFY(WaitFor([&] { return server.AllData() == bytes; }, 5000));
        QCOMPARE(server.Data.size(), 1);
        QCOMPARE(server.Data.first().Baud, 19200);
        QVERIFY(!port.Lost());
    }

    // The bytes before a speed change are on the server's wire for their time; the change is
    // asked for only once they are out, those held back during an earlier change included.
    void SpeedChangeWaitsForTheWire() {
        TFakeComPortServer server;
        TSerialPort port;
        QVERIFY(Open(port, server.Url()));
        // 300 bytes at 57,600 baud: 52 ms on the wire.
        QCOMPARE(port.Write(QByteArray(300, 'a')), TPortWriteResult::Written);
        QVERIFY(port.SetBaudRate(19200));
        // Held during the change, then on the wire at 19,200: 104 ms.
        QCOMPARE(port.Write(QByteArray(200, 'b')), TPortWriteResult::Written);
        QVERIFY(WaitFor([&] { return server.AllData().endsWith('b'); }, 5000));
        QVERIFY(port.SetBaudRate(57600));
        QCOMPARE(port.Write("c"), TPortWriteResult::Written);
        QVERIFY(WaitFor([&] { return server.SpeedAnswers.size() >= 3 || port.Lost(); }, 5000));
        QVERIFY2(!port.Lost(), qPrintable(port.LostReason()));
        QCOMPARE(server.SpeedAnswers, QList<int>({57600, 19200, 57600}));
        QVERIFY(WaitFor([&] { return server.AllData().endsWith('c'); }, 2000));
        QCOMPARE(server.Data.last().Baud, 57600);
    }

    // The last bytes of an update (the command that lets the device leave its boot loader,
    // then the link's speed) still on their way when the program closes the port: they reach
    // the server's port before the connection ends.
    void LastBytesArriveBeforeTheEnd() {
        TFakeComPortServer server;
        server.PacedReading = true;
        TSerialPort port;
        QVERIFY(Open(port, server.Url()));
        QVERIFY(port.SetBaudRate(19200));
        QVERIFY(WaitFor([&] { return server.SpeedAnswers.size() >= 2; }, 5000));
        QCOMPARE(port.Write(QByteArray(300, 'q') + "E"), TPortWriteResult::Written);
        QVERIFY(port.SetBaudRate(57600));
        // The server speaks meanwhile: its words wait unread at the close.
        server.NoticeNow();
        port.Close();
        QVERIFY(WaitFor([&] { return server.Ended; }, 5000));
        QVERIFY(!server.Reset);
        QVERIFY2(server.AllData().endsWith("qE"), server.AllData().right(8).constData());
        QCOMPARE(server.Data.last().Baud, 19200);
        QCOMPARE(server.SpeedRequests.last(), 57600);
    }

    // A server that never answers the greeting's BINARY stays in telnet's text mode: a CR goes
    // out as CR NUL (and reaches its port as a CR), and a firmware update is refused, naming
    // why, before anything is sent.
    void TextModeWhileBinaryIsNotAgreed() {
        TFakeComPortServer server;
        server.AgreeBinary = false;
        TSerialPort port;
        QVERIFY(Open(port, server.Url()));
        QCOMPARE(port.Write("[R29T03H]\r"), TPortWriteResult::Written);
        QVERIFY(WaitFor([&] { return server.AllData().endsWith('\r'); }, 3000));
        QCOMPARE(server.AllData(), QByteArray("[R29T03H]\r"));
        QVERIFY2(port.UpdateRefusal().contains("binary"), qPrintable(port.UpdateRefusal()));

        TFakeComPortServer agreeing;
        TSerialPort other;
        QVERIFY(Open(other, agreeing.Url()));
        QVERIFY(WaitFor([&] { return other.UpdateRefusal().isEmpty(); }, 2000));
    }

    // FLOWCONTROL-SUSPEND from the server: nothing is sent until FLOWCONTROL-RESUME, then all
    // of it in order.
    void ServerSuspendsSending() {
        TFakeComPortServer server;
        TSerialPort port;
        QVERIFY(Open(port, server.Url()));
        server.Suspend();
        // A byte of the device's after it: once that is here, so is the suspension.
        server.SendData("S");
        QByteArray received;
        QVERIFY(WaitFor([&] { return (received += port.ReadAvailable()).contains('S'); }, 3000));
        QCOMPARE(port.Write("one"), TPortWriteResult::Written);
        QCOMPARE(port.Write("two"), TPortWriteResult::Written);
        // Sent, they would be there within a few turns of the loopback.
        QVERIFY2(!WaitFor([&] { return !server.AllData().isEmpty(); }, 300),
                 server.AllData().constData());
        server.Resume();
        QVERIFY(WaitFor([&] { return server.AllData() == "onetwo"; }, 3000));
    }

    // A server that stopped reading, and so never answers the half-close: the close ends
    // within its bound, and a closed line is never tried again.
    void CloseIsBoundedAndFinal() {
        TFakeComPortServer server;
        TSerialPort port;
        QVERIFY(Open(port, server.Url()));
        server.StopReading();
        QVERIFY(port.SetBaudRate(19200));
        QElapsedTimer clock;
        clock.start();
        port.Close();
        QVERIFY2(clock.elapsed() < 800, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!port.Active());
        const int connections = server.Connections;
        QTest::qWait(3500); // one retry period
        QCOMPARE(server.Connections, connections);
    }

    // An address that the kernel refuses on the spot: the open fails at once with the system's
    // reason, instead of waiting for an answer that cannot come.
    void RefusedOnTheSpot() {
        TSerialPort port;
        bool watchdog = false;
        QTimer::singleShot(10000, &port, [&] {
            watchdog = true;
            port.Close();
        });
        QElapsedTimer clock;
        clock.start();
        QString error;
        QVERIFY(!Open(port, QStringLiteral("rfc2217://255.255.255.255:7000"), &error));
        QVERIFY2(!watchdog, "the open waited for ever, until the test closed it");
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(error.startsWith("Cannot open rfc2217://255.255.255.255:7000: "),
                 qPrintable(error));
        QVERIFY(port.OpenFailureIsNews());
    }

    // A name with two addresses, the first of which never answers (a station's IPv6 address
    // that drops packets): the second is tried while the first is still pending, and the
    // line opens well within the connection's time. Runs the row below in a network
    // namespace of its own.
    void TriesEachAddressInTurn() {
        QTemporaryDir dir;
        QFile hosts(dir.filePath("hosts"));
        QVERIFY(hosts.open(QIODevice::WriteOnly));
        hosts.write("127.0.0.1 localhost\n2001:db8:28::2 station\n127.0.0.1 station\n");
        hosts.close();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
        QFile::setPermissions(hosts.fileName(), QFile::ReadOwner | QFile::ReadOther);
        QProcess inside;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZT_TEST_STATION_NAMESPACE", "1");
        inside.setProcessEnvironment(environment);
        inside.setProcessChannelMode(QProcess::MergedChannels);
        inside.start("unshare",
                     {"--user", "--map-root-user", "--net", "--mount", "--", "/bin/sh", "-c",
                      kStationSetUp, "sh", hosts.fileName(),
                      QCoreApplication::applicationFilePath(), "StationWithTwoAddresses"});
        QVERIFY(inside.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(inside.readAll());
        if (said.contains("StationWithTwoAddresses") == false)
            QSKIP(qPrintable("no network namespace with a virtual Ethernet pair here: " +
                             said.simplified()));
        QVERIFY2(inside.exitCode() == 0 &&
                     said.contains("PASS   : TestNetLine::StationWithTwoAddresses"),
                 qPrintable(said));
    }
    void StationWithTwoAddresses() {
        if (qEnvironmentVariableIsEmpty("ZT_TEST_STATION_NAMESPACE"))
            QSKIP("runs inside the network namespace of TriesEachAddressInTurn");
        TFakeComPortServer server;
        TSerialPort port;
        QElapsedTimer clock;
        clock.start();
        QString error;
        QVERIFY2(Open(port, QString("rfc2217://station:%1").arg(server.Port()), &error),
                 qPrintable(error));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    // The server gone under a working link: the link's loss is said with the line's own
    // reason, and ends at the first tick.
    void LinkLostWithTheLinesReason() {
        auto server = std::make_unique<TFakeComPortServer>();
        const QString url = server->Url();
        TDeviceLink link;
        TLinkSupervisor supervisor(link);
        supervisor.PortNamesText = [] { return QString(); };
        QVERIFY(supervisor.Connect(url, 0));
        supervisor.LinkReplyAccepted();
        server.reset();
        QVERIFY(WaitFor([&] { return link.Serial.Lost(); }, 3000));
        supervisor.Tick();
        QCOMPARE(supervisor.LinkState, lsDisconnected);
        QVERIFY2(supervisor.LinkLostReason.startsWith("Link lost: " + url + ": "),
                 qPrintable(supervisor.LinkLostReason));
        QVERIFY2(!supervisor.LinkLostReason.contains("unplugged"),
                 qPrintable(supervisor.LinkLostReason));
    }
};

QTEST_GUILESS_MAIN(TestNetLine)
#include "tst_netline.moc"
