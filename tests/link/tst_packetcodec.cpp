// Frames the tool sends and lines it accepts, byte for byte.
#include "PacketCodec.h"

#include <QtTest>

// Table-driven tests pin the text form of packets in both directions. The encode rows give
// address, command and payload and compare the whole frame, while the decode rows feed a received
// line to the decoder for address 0x29 and check the verdict and, for an accepted line, the packet
// fields. QTest runs each test once per row of its _data method, and QFETCH finds a column by
// name, so name and type must match those given to addColumn.
class TestPacketCodec : public QObject {
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
};

void TestPacketCodec::encode_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("poll") << 0x29 << 0x03 << QByteArray() << QByteArray("[R29T03H]\r");
    // Built by count, since a "\0" literal passed without a length would give an empty payload.
    QTest::newRow("names load") << 0x29 << 0x4D << QByteArray(1, '\0')
                                << QByteArray("[R29T4DH00]\r");
    QTest::newRow("leading zero, upper case")
        << 0x0A << 0x0F << QByteArray("\x0b\xff", 2) << QByteArray("[R0AT0FH0BFF]\r");
    // 7300 is 0x1C84, sent high byte first behind the byte 0x05.
    QTest::newRow("band limit 7300 on 40 m")
        << 0x29 << 0x1C << QByteArray("\x05\x1c\x84", 3) << QByteArray("[R29T1CH051C84]\r");
}

void TestPacketCodec::encode() {
    QFETCH(int, address);
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    QCOMPARE(PacketCodec::EncodeFrame(quint8(address), quint8(command), payload), frame);
}

void TestPacketCodec::decode_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("data");
    // Exactly 13 characters, the shortest line accepted; the rows built on it differ only in their
    // data.
    const QByteArray head = "[TA6R0029H00M"; // code 0xA6 from 0x29
    QTest::newRow("link reply") << QByteArray("[T87R0029H00M02]") << true << 0x87
                                << QByteArray("\x02");
    // A pair counts once its first digit is valid: "0A" gives 0x0A, and "1]" gives 0x10 because
    // the bad second digit reads as 0. A lone digit at the end, or a bad first digit such as G or
    // a lower-case f, ends the data but does not refuse the line.
    QTest::newRow("odd digit before ]") << head + "0A1]" << true << 0xA6 << QByteArray("\x0a\x10");
    QTest::newRow("odd digit at end") << head + "0A1" << true << 0xA6 << QByteArray("\x0a");
    QTest::newRow("lower-case data") << head + "ff0a]" << true << 0xA6 << QByteArray();
    QTest::newRow("stops at first bad pair")
        << head + "01G2]" << true << 0xA6 << QByteArray("\x01");
    QTest::newRow("no data, 13 chars") << head << true << 0xA6 << QByteArray();
    QTest::newRow("any first char")
        << QByteArray("xT87R0029H00M02") << true << 0x87 << QByteArray("\x02");
    QTest::newRow("other address") << QByteArray("[T87R002AH00M02]") << false << 0 << QByteArray();
    QTest::newRow("12 chars") << QByteArray("[T87R0029H00") << false << 0 << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << 0 << QByteArray();
    QTest::newRow("no T") << QByteArray("[X87R0029H00M02]") << false << 0 << QByteArray();
    QTest::newRow("no R") << QByteArray("[T87X0029H00M02]") << false << 0 << QByteArray();
    QTest::newRow("no H") << QByteArray("[T87R0029X00M02]") << false << 0 << QByteArray();
    QTest::newRow("no M") << QByteArray("[T87R0029H00X02]") << false << 0 << QByteArray();
    // Lower-case a is no digit here and reads as 0, so "a7" becomes 0x07.
    QTest::newRow("lower-case code reads 0")
        << QByteArray("[Ta7R0029H00M01]") << true << 0x07 << QByteArray("\x01");
}

void TestPacketCodec::decode() {
    QFETCH(QByteArray, line);
    QFETCH(bool, accepted);
    QFETCH(int, cmd);
    QFETCH(QByteArray, data);
    TNetPacket packet;
    // Stale content shows whether decoding replaces Data; rows that expect empty data would fail
    // if it were left or appended to.
    packet.Data = "left over";
    QCOMPARE(PacketCodec::DecodeLine(line, 0x29, packet), accepted);
    if (accepted) {
        QCOMPARE(int(packet.Cmd), cmd);
        QCOMPARE(int(packet.Source), 0x29);
        QCOMPARE(packet.Data, data);
    }
}

QTEST_APPLESS_MAIN(TestPacketCodec)
#include "tst_packetcodec.moc"
