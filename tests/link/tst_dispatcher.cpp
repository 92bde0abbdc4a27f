// Routing of received lines and the connect sequence, with ticks counted by the test.
#include "DeviceLink.h"
#include "Dispatcher.h"
#include "LinkSupervisor.h"
#include "PacketCodec.h"
#include "PtyPair.h"

#include <QtTest>

namespace {

// Records every call the dispatcher makes, each with the tick it happened at.
class TRecorder : public TDispatchTarget {
public:
    QStringList calls;
    // The tick driver raises this before it runs the countdown, so a load released by tick 5 is
    // stamped @5. It stays 0 in tests that run no driver.
    int tick = 0;
    // Runs after the call has been appended. A hook that feeds another line to the dispatcher
    // therefore finds the outer call already listed, and the nested calls follow it in the order
    // they happened.
    std::function<void(const QString&)> onCall;

    void Note(const QString& call) {
        calls << call;
        if (onCall)
            onCall(call);
    }
    // Covers the packet's data and nothing else, so the expected lists check which handler got the
    // packet and with what payload, not its address or code.
    static QString Hex(const TNetPacket& p) {
        return QString::fromLatin1(PacketCodec::HexBytes(p.Data));
    }

    void AppendLog(const QString& line) override { Note("log:" + line); }
    void ShowNotice(const QString& text) override { Note("notice:" + text); }
    void SetCIVText(const QString& text) override { Note("civ:" + text); }
    void ShowFirmwareVersion(const QString& text) override { Note("status:" + text); }
    void ParseRadioConfig(const TNetPacket& p) override { Note("radio:" + Hex(p)); }
    void ParseAntennaName(const TNetPacket& p) override { Note("name:" + Hex(p)); }
    void ParseAntennaData(const TNetPacket& p) override { Note("antennas:" + Hex(p)); }
    void ParseRelayData(const TNetPacket& p) override { Note("relays:" + Hex(p)); }
    void ParseBandLimit(const TNetPacket& p) override { Note("limit:" + Hex(p)); }
    void ParseSegment(const TNetPacket& p) override { Note("segment:" + Hex(p)); }
    // The load requests carry the tick in their text, so a comparison of the call list checks the
    // length of the pauses along with the order. The handlers above leave it out because their
    // rows do not depend on time.
    void btnRadioLoadClick() override { Note(QString("load radio @%1").arg(tick)); }
    void btnLoadAntennasClick() override { Note(QString("load antennas @%1").arg(tick)); }
    void btnLoadNamesClick() override { Note(QString("load names @%1").arg(tick)); }
    void btnLoadBandLimitsClick() override { Note(QString("load limits @%1").arg(tick)); }
    void btnLoadSegmentsClick() override { Note(QString("load segments @%1").arg(tick)); }
};

// Builds a line as the device would send it: Line(0x87, "02") gives "[T87R0029H00M02]". The data
// goes in as hex text, unchecked. The default source equals the DeviceAddress that the tests set;
// a line with another source has to be ignored, as the "other address" row shows.
QByteArray Line(int cmd, const QByteArray& dataHex, int source = 0x29) {
    return "[T" + PacketCodec::HexByte(quint8(cmd)) + "R00" + PacketCodec::HexByte(quint8(source)) +
           "H00M" + dataHex + "]";
}

} // namespace

// QtTest runs the private slots as tests and feeds each one from the _data slot of the same name,
// if there is one. The tests build their own link, supervisor and recorder, so no state passes
// from one to the next.
class TestDispatcher : public QObject {
    Q_OBJECT
private slots:
    void routing_data();
    void routing();
    void linkReplyOutsideConnecting_data();
    void linkReplyOutsideConnecting();
    void connectSequence();
    void nestedConnectSequence();
    void portLeftDuringConnectSequence_data();
    void portLeftDuringConnectSequence();
    void nestedCivNotices();
};

void TestDispatcher::routing_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("radio setup") << Line(0xA8, "020C06A400000103")
                                 << QStringList{"radio:020C06A400000103"};
    QTest::newRow("radio updated")
        << Line(0xA9, "") << QStringList{"log:Radio configuration updated"};
    QTest::newRow("assignments") << Line(0xA2, "00") << QStringList{"antennas:00"};
    // One packet causes two calls, and their order counts: the log line comes first, then the same
    // data goes to the antenna parser.
    QTest::newRow("assignments updated")
        << Line(0xA3, "00") << QStringList{"log:Antenna configuration updated", "antennas:00"};
    QTest::newRow("relay A6") << Line(0xA6, "020181") << QStringList{"relays:020181"};
    QTest::newRow("relay A7") << Line(0xA7, "0E0001") << QStringList{"relays:0E0001"};
    QTest::newRow("limit AA") << Line(0xAA, "0107D0") << QStringList{"limit:0107D0"};
    QTest::newRow("limit AB") << Line(0xAB, "051C84") << QStringList{"limit:051C84"};
    QTest::newRow("segment B0") << Line(0xB0, "0236B036F6") << QStringList{"segment:0236B036F6"};
    QTest::newRow("segment B1") << Line(0xB1, "0236B036F6") << QStringList{"segment:0236B036F6"};
    QTest::newRow("name D1") << Line(0xD1, "05") << QStringList{"name:05"};
    QTest::newRow("name D2") << Line(0xD2, "05") << QStringList{"name:05"};
    QTest::newRow("CI-V wait") << Line(0xC8, "")
                               << QStringList{"notice:Turn VFO knob to acquire Icom CI-V address"};
    QTest::newRow("CI-V found") << Line(0xC9, "5E")
                                << QStringList{"notice:Icom CI-V address set to 5E", "civ:5E"};
    // Just the first data byte is the address, so 99 is dropped, and 0A keeps its leading zero in
    // both texts.
    QTest::newRow("CI-V found, leading zero, more data")
        << Line(0xC9, "0A99") << QStringList{"notice:Icom CI-V address set to 0A", "civ:0A"};
    // Without an address there is nothing to announce, so neither the notice nor the field may
    // change.
    QTest::newRow("CI-V found, no data") << Line(0xC9, "") << QStringList{};
    // The data bytes are character codes: 31 2E 31 30 reads "1.10". With no data, as in the next
    // row, the status text is still shown, with nothing after the prefix.
    QTest::newRow("version") << Line(0xCB, "312E3130")
                             << QStringList{"status:ZT-3 Firmware Version:  1.10"};
    QTest::newRow("version, empty")
        << Line(0xCB, "") << QStringList{"status:ZT-3 Firmware Version:  "};
    QTest::newRow("defaults 1") << Line(0xA1, "01")
                                << QStringList{"log:Radio setup set to defaults"};
    // Alone among the defaults replies, this one is also passed to the antenna parser, with its
    // selector byte 02 still in the data.
    QTest::newRow("defaults 2") << Line(0xA1, "02")
                                << QStringList{"log:Antenna data set to defaults", "antennas:02"};
    QTest::newRow("defaults 3") << Line(0xA1, "03")
                                << QStringList{"log:Antenna names set to defaults"};
    QTest::newRow("defaults 4") << Line(0xA1, "04")
                                << QStringList{"log:Relay assignments set to defaults"};
    QTest::newRow("defaults 5") << Line(0xA1, "05")
                                << QStringList{"log:Band limits set to defaults"};
    QTest::newRow("defaults 6") << Line(0xA1, "06")
                                << QStringList{"log:Freq BandLimits set to defaults"};
    // A selector above 06, or none at all as in the next row, leaves no trace, not even a log
    // line.
    QTest::newRow("defaults 7") << Line(0xA1, "07") << QStringList{};
    QTest::newRow("defaults, no data") << Line(0xA1, "") << QStringList{};
    QTest::newRow("unknown code") << Line(0x86, "02") << QStringList{};
    QTest::newRow("poll echo") << Line(0x03, "") << QStringList{};
    QTest::newRow("other address") << Line(0xA9, "", 0x2A) << QStringList{};
    QTest::newRow("empty line") << QByteArray() << QStringList{};
}

void TestDispatcher::routing() {
    QFETCH(QByteArray, line);
    QFETCH(QStringList, calls);
    TDeviceLink link;
    link.DeviceAddress = 0x29;
    TLinkSupervisor sup(link);
    TRecorder target;
    TDispatcher dispatcher(link, sup, target);
    dispatcher.ParseData(line);
    // Compares the whole list, so an extra call or a changed order fails as surely as a missing
    // one. The rows that expect an empty list rely on this.
    QCOMPARE(target.calls, calls);
}

void TestDispatcher::linkReplyOutsideConnecting_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<int>("timeoutAfter");
    QTest::newRow("connected again")
        << int(lsDisconnected) << QByteArray("02") << int(lsConnected) << 300;
    QTest::newRow("timeout restarted")
        << int(lsConnected) << QByteArray("02") << int(lsConnected) << 300;
    QTest::newRow("first byte not 2")
        << int(lsConnected) << QByteArray("01") << int(lsConnected) << 7;
    QTest::newRow("no data") << int(lsDisconnected) << QByteArray() << int(lsDisconnected) << 7;
}

void TestDispatcher::linkReplyOutsideConnecting() {
    QFETCH(int, state);
    QFETCH(QByteArray, data);
    QFETCH(int, stateAfter);
    QFETCH(int, timeoutAfter);
    TDeviceLink link;
    link.DeviceAddress = 0x29;
    TLinkSupervisor sup(link);
    sup.LinkState = TLinkState(state);
    // A value different from 300 makes a restart visible: the timeout reads 300 afterwards if the
    // reply was accepted and is still 7 if it was ignored.
    sup.LinkTimeout = 7;
    TRecorder target;
    TDispatcher dispatcher(link, sup, target);
    dispatcher.ParseData(Line(0x87, data));
    QCOMPARE(int(sup.LinkState), stateAfter);
    QCOMPARE(sup.LinkTimeout, timeoutAfter);
    QVERIFY(target.calls.isEmpty()); // no pages loaded
}

namespace {

// Drives the wait countdown the way the 50 ms tick does, counting ticks as it goes.
struct TTickDriver {
    // Ticks fire only while events are being processed, so the dispatcher's pauses have to keep
    // the event loop turning for the countdown to move. The lambda keeps references to link and
    // target and a pointer to this object, so both must outlive the driver and the driver must
    // stay where it was built.
    TTickDriver(TDeviceLink& link, TRecorder& target) {
        QObject::connect(&timer, &QTimer::timeout, [&link, &target, this] {
            ++target.tick;
            link.CountdownTick();
            // The hook runs after the countdown step, so at tick n it sees the state that this
            // tick has left behind.
            if (onTick)
                onTick(target.tick);
        });
        // One millisecond instead of 50 shortens the run. The tests count ticks, not time, so the
        // expected numbers stay the same.
        timer.start(1);
    }
    QTimer timer;
    std::function<void(int)> onTick;
};

// A link to radio 1 that is connecting, with ticks running.
struct TConnecting {
    // The state is set directly and no port is opened, so the sequence can be followed without a
    // device.
    TConnecting() {
        link.DeviceAddress = 0x29;
        sup.LinkState = lsConnecting;
    }
    TDeviceLink link;
    TLinkSupervisor sup{link};
    TRecorder target;
    TDispatcher dispatcher{link, sup, target};
    // Declared last so that it is destroyed first: the timer is gone before the link and the
    // recorder that its lambda refers to.
    TTickDriver ticks{link, target};
};

} // namespace

void TestDispatcher::connectSequence() {
    TConnecting c;
    TLinkSupervisor& sup = c.sup;
    TRecorder& target = c.target;
    QStringList statesAtLoads;
    // Notes the link state at the moment of each load, to show that the link counts as connected
    // after the fifth load and not earlier.
    target.onCall = [&](const QString&) { statesAtLoads << QString::number(sup.LinkState); };
    // Returns when the whole sequence is over, so the checks can follow directly. Five ticks pass
    // before each load, the first one included: 5, 10, 15, 20, 25.
    c.dispatcher.ParseData(Line(0x87, "02"));
    QCOMPARE(target.calls, (QStringList{"load radio @5", "load antennas @10", "load names @15",
                                        "load limits @20", "load segments @25"}));
    QCOMPARE(statesAtLoads, QStringList(5, QString::number(lsConnecting)));
    QCOMPARE(sup.LinkState, lsConnected);
    QCOMPARE(sup.LinkTimeout, 300);
}

// A second link reply that arrives during the first pause, while the link is still connecting,
// runs a whole sequence of its own; the outer wait then ends with the shared countdown.
void TestDispatcher::nestedConnectSequence() {
    TConnecting c;
    TLinkSupervisor& sup = c.sup;
    TRecorder& target = c.target;
    TDispatcher& dispatcher = c.dispatcher;
    int injectedAt = 0;
    c.ticks.onTick = [&](int tick) {
        // The reply arrives as its own event, the way a receive event does, not inside the tick.
        if (tick == 2)
            QTimer::singleShot(0, [&] {
                // The tick is recorded, not assumed to be 2, because the timer may fire again
                // before this event gets its turn. The expected ticks are counted from it.
                injectedAt = target.tick;
                dispatcher.ParseData(Line(0x87, "02"));
            });
    };
    dispatcher.ParseData(Line(0x87, "02"));
    QVERIFY(injectedAt >= 2);
    const int i = injectedAt;
    const auto at = [](const char* what, int tick) {
        return QString("load %1 @%2").arg(what).arg(tick);
    };
    // With i = 2 the nested sequence loads at 7, 12, 17, 22 and 27. The outer one is stuck beneath
    // it until then, finds the shared countdown already run out and sends its first load at 27
    // too, then goes on at 32, 37, 42 and 47. That the link is connected by then does not stop it.
    QCOMPARE(target.calls,
             (QStringList{at("radio", i + 5), at("antennas", i + 10), at("names", i + 15),
                          at("limits", i + 20), at("segments", i + 25), at("radio", i + 25),
                          at("antennas", i + 30), at("names", i + 35), at("limits", i + 40),
                          at("segments", i + 45)}));
    QCOMPARE(sup.LinkState, lsConnected);
}

void TestDispatcher::portLeftDuringConnectSequence_data() {
    QTest::addColumn<int>("leftAtTick");
    QTest::addColumn<bool>("anotherPort");
    QTest::addColumn<QStringList>("loads"); // sent before the port was left
    QTest::newRow("Disable in the first pause") << 2 << false << QStringList{};
    QTest::newRow("another port in the first pause") << 2 << true << QStringList{};
    // Tick 12 lies between the second load at 10 and the third at 15, so two loads are out by
    // then. Tick 2 comes before the first load.
    QTest::newRow("Disable in the third pause")
        << 12 << false << QStringList{"load radio @5", "load antennas @10"};
}

// The user leaves the port ("Disable", or another port opened) while the sequence pauses: it
// sends nothing more and does not mark the link connected.
void TestDispatcher::portLeftDuringConnectSequence() {
    QFETCH(int, leftAtTick);
    QFETCH(bool, anotherPort);
    QFETCH(QStringList, loads);
    TConnecting c;
    TPtyPair other;
    c.ticks.onTick = [&](int tick) {
        if (tick != leftAtTick)
            return;
        QTimer::singleShot(0, [&] {
            // What a click on the port list does.
            c.sup.LinkState = lsDisconnected;
            c.sup.ClosePort();
            // Connect puts the state back to lsConnecting, the same value the paused sequence
            // started with. This case therefore fails if the sequence looks at LinkState alone to
            // learn whether its port is still the one in use.
            if (anotherPort)
                QVERIFY(c.sup.Connect(other.SlavePath(), 0));
        });
    };
    c.dispatcher.ParseData(Line(0x87, "02"));
    QCOMPARE(c.target.calls, loads);
    QCOMPARE(c.sup.LinkState, anotherPort ? lsConnecting : lsDisconnected);
}

// A second CI-V notice handled while the first is open: once the dialog closes, the field shows
// the address of the notice shown last, not the older one of the outer notice.
void TestDispatcher::nestedCivNotices() {
    TDeviceLink link;
    link.DeviceAddress = 0x29;
    TLinkSupervisor sup(link);
    TRecorder target;
    TDispatcher dispatcher(link, sup, target);
    bool nested = false;
    target.onCall = [&](const QString& call) {
        if (call.startsWith("notice:") && !nested) {
            // Set before the nested line is parsed; otherwise the notice for 34 would enter this
            // branch again without end. It stays set, so the later notice for 5E is handled
            // plainly.
            nested = true;
            dispatcher.ParseData(Line(0xC9, "34"));
        }
    };
    dispatcher.ParseData(Line(0xC9, "12"));
    // The outer call resumes after "civ:34" and must not add "civ:12".
    QCOMPARE(target.calls, (QStringList{"notice:Icom CI-V address set to 12",
                                        "notice:Icom CI-V address set to 34", "civ:34"}));
    // Notices one after the other each set the field.
    dispatcher.ParseData(Line(0xC9, "5E"));
    QCOMPARE(target.calls.mid(3), (QStringList{"notice:Icom CI-V address set to 5E", "civ:5E"}));
}

// Runs the tests under a QCoreApplication, which gives the timers their event loop without needing
// a display.
QTEST_GUILESS_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
