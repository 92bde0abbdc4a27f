// The supervisor's timetable, counted in ticks over a real pseudo-terminal.
#include "DeviceLink.h"
#include "LinkSupervisor.h"
#include "PortNames.h"
#include "PtyPair.h"

#include <QtTest>

namespace {
// The poll as the master side reads it, with the carriage return that ends it. It carries address
// 29, so it fits the tests that connect with radio index 0.
const QByteArray kPoll29 = "[R29T03H]\r";
}

// These tests call Tick() themselves, with no timer or event loop, so a tick number is simply the
// count of calls and the results do not depend on time.
class TestLinkSupervisor : public QObject {
    Q_OBJECT
private slots:
    void connectAddress_data();
    void connectAddress();
    void unansweredConnectTimeline();
    void connectedPollsAndTimeout();
    void closedPortRefreshesListOnly();
    void listReplacedOnlyWhenCountChanges();
    void failedOpenLeavesPortClosed();
    void splitPortNames_data();
    void splitPortNames();
    void virtualPortsAreListed();
};

// The address is 0x29 plus the index: index 3 gives 0x2C. With no selection the index is -1, and
// the same sum gives 0x28 without a special case.
void TestLinkSupervisor::connectAddress_data() {
    QTest::addColumn<int>("radioIndex");
    QTest::addColumn<int>("address");
    QTest::newRow("Radio 1") << 0 << 0x29;
    QTest::newRow("Radio 4") << 3 << 0x2C;
    QTest::newRow("no selection") << -1 << 0x28;
}

void TestLinkSupervisor::connectAddress() {
    QFETCH(int, radioIndex);
    QFETCH(int, address);
    TPtyPair pty;
    TDeviceLink link;
    TLinkSupervisor sup(link);
    // Takes the place of the system's port list, so the ports of the machine running the test play
    // no part.
    sup.PortNamesText = [] { return QString(); };
    QVERIFY(sup.Connect(pty.SlavePath(), radioIndex));
    QCOMPARE(int(link.DeviceAddress), address);
    QCOMPARE(sup.LinkState, lsConnecting);
    QCOMPARE(sup.LinkTimeout, 300);
    QCOMPARE(sup.ConnectAttempts, 5);
}

// A device that never answers: polls at ticks 1, 5, 9, 13 and 17, the link gives up at tick
// 21, and from then on the open port is polled every 46 ticks.
void TestLinkSupervisor::unansweredConnectTimeline() {
    TPtyPair pty;
    TDeviceLink link;
    TLinkSupervisor sup(link);
    sup.PortNamesText = [] { return QString(); };
    QVERIFY(sup.Connect(pty.SlavePath(), 0));
    QList<int> pollTicks;
    int disconnectedAt = 0;
    for (int tick = 1; tick <= 120; ++tick) {
        sup.Tick();
        // Emptied after each tick, so that a poll is credited to the tick that sent it. The master
        // is non-blocking, so a tick without a poll reads as empty instead of hanging.
        const QByteArray sent = pty.ReadAll();
        if (!sent.isEmpty()) {
            QCOMPARE(sent, kPoll29);
            pollTicks << tick;
        }
        if (!disconnectedAt && sup.LinkState == lsDisconnected)
            disconnectedAt = tick;
    }
    // Five attempts lie four ticks apart, and four ticks after the last one, at 21, the link gives
    // up. The next poll follows at 25, then 25 + 46 = 71 and 71 + 46 = 117. The loop ends at 120,
    // before the next would be due.
    QCOMPARE(pollTicks, (QList<int>{1, 5, 9, 13, 17, 25, 71, 117}));
    QCOMPARE(disconnectedAt, 21);
}

void TestLinkSupervisor::connectedPollsAndTimeout() {
    TPtyPair pty;
    TDeviceLink link;
    TLinkSupervisor sup(link);
    sup.PortNamesText = [] { return QString(); };
    QVERIFY(sup.Connect(pty.SlavePath(), 0));
    sup.Tick(); // the first poll
    pty.ReadAll();
    // No further reply is accepted during the loop below, so the timeout runs out undisturbed;
    // sending polls does not extend it.
    sup.LinkReplyAccepted(); // the device answered
    QList<int> pollTicks;
    int lostAt = 0;
    for (int tick = 1; tick <= 320; ++tick) {
        sup.Tick();
        if (!pty.ReadAll().isEmpty())
            pollTicks << tick;
        if (!lostAt && sup.LinkState != lsConnected)
            lostAt = tick;
    }
    // The first poll still comes at the four-tick spacing of the connecting phase; after it the
    // 46-tick spacing applies: 4, 50, 96.
    QCOMPARE(pollTicks.mid(0, 3), (QList<int>{4, 50, 96}));
    // The timeout of 300 lasts through tick 300, and the tick after it drops the link.
    QCOMPARE(lostAt, 301);
    QCOMPARE(sup.LinkState, lsDisconnected);
    QVERIFY(link.Serial.Active()); // the port stays open and is still polled
    // A late reply is enough to restore the link; no new Connect is needed.
    sup.LinkReplyAccepted();
    QCOMPARE(sup.LinkState, lsConnected);
}

void TestLinkSupervisor::closedPortRefreshesListOnly() {
    TDeviceLink link;
    TLinkSupervisor sup(link);
    int refreshes = 0;
    sup.PortNamesText = [&] {
        ++refreshes;
        return QString();
    };
    for (int tick = 1; tick <= 93; ++tick)
        sup.Tick();
    QCOMPARE(refreshes, 3); // ticks 1, 47 and 93
    QCOMPARE(sup.LinkState, lsDisconnected);
}

void TestLinkSupervisor::listReplacedOnlyWhenCountChanges() {
    TDeviceLink link;
    TLinkSupervisor sup(link);
    QString ports = "/dev/ttyS0 /dev/ttyUSB0";
    QStringList box;
    QList<QStringList> replacements;
    sup.PortNamesText = [&] { return ports; };
    // The count includes the "Disable" entry, so two ports make three entries. The supervisor
    // compares counts and not names.
    sup.PortListEntryCount = [&] { return int(box.size()); };
    sup.ReplacePortList = [&](const QStringList& list) {
        box = list;
        replacements << list;
    };
    sup.Tick();
    QCOMPARE(box, (QStringList{"Disable", "/dev/ttyS0", "/dev/ttyUSB0"}));
    ports = "/dev/ttyS0 /dev/ttyUSB1"; // same count, another name
    // The list was read at tick 1, so 46 more ticks reach the next reading at 47. The count is
    // still 3, and the box keeps the old name ttyUSB0.
    for (int i = 0; i < 46; ++i)
        sup.Tick();
    QCOMPARE(replacements.size(), 1);
    QCOMPARE(box.last(), QString("/dev/ttyUSB0"));
    ports = "/dev/ttyS0";
    // Tick 93 finds two entries against three in the box, so this time the list is replaced.
    for (int i = 0; i < 46; ++i)
        sup.Tick();
    QCOMPARE(box, (QStringList{"Disable", "/dev/ttyS0"}));
}

void TestLinkSupervisor::failedOpenLeavesPortClosed() {
    TDeviceLink link;
    TLinkSupervisor sup(link);
    QString error;
    QVERIFY(!sup.Connect("/dev/ttyNoSuchPort", 0, &error));
    QVERIFY(!link.Serial.Active());
    QCOMPARE(sup.LinkState, lsDisconnected);
    QVERIFY(error.contains("/dev/ttyNoSuchPort"));
    // Unlike the missing path, this one can be opened, so the refusal comes from a later step, and
    // the port must still end up closed.
    QVERIFY(!sup.Connect("/dev/null", 0, &error)); // not a terminal
    QVERIFY(!link.Serial.Active());
}

void TestLinkSupervisor::splitPortNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks") << "/dev/ttyS0 /dev/ttyUSB0"
                            << QStringList{"/dev/ttyS0", "/dev/ttyUSB0"};
    // A comma followed by a blank counts as one separator and yields no empty name.
    QTest::newRow("commas") << "/dev/a,/dev/b, /dev/c" << QStringList{"/dev/a", "/dev/b", "/dev/c"};
    // Quotes keep the blank and the comma inside one name and are themselves removed.
    QTest::newRow("quoted") << "\"/dev/my port,1\" /dev/b"
                            << QStringList{"/dev/my port,1", "/dev/b"};
}

void TestLinkSupervisor::splitPortNames() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QCOMPARE(PortNames::SplitPortNames(text), names);
}

void TestLinkSupervisor::virtualPortsAreListed() {
    // A tty* link to a pseudo-terminal counts as a port; other links and files do not.
    TPtyPair pty;
    // ListPortNames is given the directory to search, so the test can fill one of its own. Each of
    // the two rejected links fails on one point: ttyNull has a fitting name but leads to no
    // terminal, while "other" leads to the pseudo-terminal under a name that does not fit.
    QTemporaryDir dev;
    QVERIFY(QFile::link(pty.SlavePath(), dev.filePath("ttyV7")));
    QVERIFY(QFile::link("/dev/null", dev.filePath("ttyNull")));
    QVERIFY(QFile::link(pty.SlavePath(), dev.filePath("other")));
    const QStringList names = PortNames::SplitPortNames(PortNames::ListPortNames(dev.path()));
    QVERIFY(names.contains(dev.filePath("ttyV7")));
    QVERIFY(!names.contains(dev.filePath("ttyNull")));
    QVERIFY(!names.contains(dev.filePath("other")));
}

QTEST_GUILESS_MAIN(TestLinkSupervisor)
#include "tst_linksupervisor.moc"
