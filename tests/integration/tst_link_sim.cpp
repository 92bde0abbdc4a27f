// The packet link against the device simulator over a real pseudo-terminal.
#include "DeviceLink.h"
#include "PacketCodec.h"
#include "SimProcess.h"

#include <QtTest>

// Each test starts its own simulator process, points a TDeviceLink at that process's
// pseudo-terminal and sends requests to address 0x29. OnLine hands every received line to
// PacketCodec::DecodeLine, and only lines that decode count as replies. The QTRY checks keep the
// event loop running, so replies can arrive while a test waits.
class TestLinkSim : public QObject {
    Q_OBJECT
private slots:
    void pollAndReply();
    void lineDuringNestedWaitIsDecodedBeforeItEnds();
    void badInputOnTheLineIsIgnored();
};

void TestLinkSim::pollAndReply() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link", "--crlf", "--split"}));
    TDeviceLink link;
    link.DeviceAddress = 0x29;
    link.Serial.SetDevice(sim.Pty());
    QVERIFY(link.Serial.Open());
    QList<TNetPacket> packets;
    link.OnLine = [&](const QByteArray& line) {
        TNetPacket packet;
        if (PacketCodec::DecodeLine(line, link.DeviceAddress, packet))
            packets << packet;
    };
    link.SendPacket(0x29, 0x03);
    // One poll brings two replies, 0x87 and then 0xCB, so both must be in before packets is
    // indexed.
    QTRY_VERIFY_WITH_TIMEOUT(packets.size() >= 2, 5000);
    QCOMPARE(sim.Received().value(0), QString("[R29T03H]"));
    QCOMPARE(int(packets[0].Cmd), 0x87);
    QCOMPARE(packets[0].Data, QByteArray("\x02"));
    QCOMPARE(int(packets[1].Cmd), 0xCB);
}

// A handler that waits, as the connect sequence does, still sees the lines that arrive during
// its wait: receive events run nested inside it.
void TestLinkSim::lineDuringNestedWaitIsDecodedBeforeItEnds() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TDeviceLink link;
    link.DeviceAddress = 0x29;
    link.Serial.SetDevice(sim.Pty());
    QVERIFY(link.Serial.Open());
    QTimer ticks;
    int tick = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        ++tick;
        // Nothing else here advances the link's countdown; at 50 ms a tick, the 20-tick wait below
        // lasts about a second.
        link.CountdownTick();
    });
    ticks.start(50);
    int radioReplyAtTick = -1, waitEndedAtTick = -1;
    link.OnLine = [&](const QByteArray& line) {
        TNetPacket packet;
        if (!PacketCodec::DecodeLine(line, link.DeviceAddress, packet))
            return;
        // The second condition keeps a later 0x87 from starting another wait and overwriting the
        // recorded end.
        if (packet.Cmd == 0x87 && waitEndedAtTick < 0) {
            link.SendPacket(0x29, 0x20); // load the radio setup, then wait
            link.WaitTicks(20);
            waitEndedAtTick = tick;
        } else if (packet.Cmd == 0xA8) {
            radioReplyAtTick = tick;
        }
    };
    link.SendPacket(0x29, 0x03);
    QTRY_VERIFY_WITH_TIMEOUT(waitEndedAtTick >= 0, 10000);
    // Checked first because the initial -1 would pass the comparison below even if no 0xA8 had
    // come.
    QVERIFY(radioReplyAtTick >= 0);
    QVERIFY(radioReplyAtTick < waitEndedAtTick);
}

void TestLinkSim::badInputOnTheLineIsIgnored() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link", "--garbage"}));
    TDeviceLink link;
    link.DeviceAddress = 0x29;
    link.Serial.SetDevice(sim.Pty());
    QVERIFY(link.Serial.Open());
    QList<int> codes;
    link.OnLine = [&](const QByteArray& line) {
        TNetPacket packet;
        if (PacketCodec::DecodeLine(line, link.DeviceAddress, packet))
            codes << packet.Cmd;
    };
    // Endless noise without a carriage return, then a good exchange.
    sim.Command("send " + QByteArray(40000, 'A').toHex(' ').toUpper());
    // The carriage return ends the noise, so the reply to the next request starts a line of its
    // own.
    sim.Command("send 0D");
    link.SendPacket(0x29, 0x20);
    QTRY_VERIFY_WITH_TIMEOUT(codes.contains(0xA8), 5000);
    QVERIFY(link.Receiver().RxLine().size() <= TRxAssembler::kLongestLine);
}

QTEST_GUILESS_MAIN(TestLinkSim)
#include "tst_link_sim.moc"
