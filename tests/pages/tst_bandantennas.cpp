// Band antenna assignments: the 12-byte write and the assignment replies.
#include "BandAntennas.h"
#include "PacketFixture.h"

#include <QtTest>

using namespace Pages;
using namespace BandAntennas;

// Checks both directions of the band table: SaveRequest turns twelve selector positions into
// twelve bytes, and DecodeAntennaData turns a leading byte and twelve values back into positions.
// Each decoded value is held against the entry count of its own selector, so the caller's counts
// shape the result. Positions and counts share one array type, with band 1 at index 0. Declaring
// it as a metatype lets it serve as a test data column.
Q_DECLARE_METATYPE(BandAntennas::TBandPositions)

namespace {
TBandPositions Filled(int value) {
    TBandPositions positions;
    positions.fill(value);
    return positions;
}
// Bands count from 1 and the array from 0, so band 5 writes index 4; a band outside 1 to 12 would
// miss the array. The array is taken by value, which lets calls nest to change several bands.
TBandPositions With(TBandPositions positions, int band, int value) {
    positions[band - 1] = value;
    return positions;
}
} // namespace

class TestBandAntennas : public QObject {
    Q_OBJECT
private slots:
    void save_data();
    void save();
    void reply_data();
    void reply();
};

void TestBandAntennas::save_data() {
    QTest::addColumn<TBandPositions>("selected");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("after start") << Filled(0) << Hex("00 00 00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("antenna 3 on 40 m")
        << With(Filled(0), 5, 3) << Hex("00 00 00 00 03 00 00 00 00 00 00 00");
    // No selection (-1) goes out as FF, its low byte, and position 20 as hex 14.
    QTest::newRow("no selection and segment 8")
        << With(With(Filled(1), 1, -1), 12, 20) << Hex("FF 01 01 01 01 01 01 01 01 01 01 14");
}

void TestBandAntennas::save() {
    QFETCH(TBandPositions, selected);
    QFETCH(QByteArray, payload);
    const TRequest request = SaveRequest(selected);
    QCOMPARE(request.Cmd, quint8(0x09));
    QCOMPARE(request.Payload, payload);
    QCOMPARE(LoadRequest().Cmd, quint8(0x0A));
    QVERIFY(LoadRequest().Payload.isEmpty());
}

void TestBandAntennas::reply_data() {
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<TBandPositions>("counts");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<TBandPositions>("positions");
    const TBandPositions example{1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3};
    // The first byte isn't a position: band 1 is read from the second. With 21 entries in each
    // selector, positions 0 to 20 are in range.
    QTest::newRow("A2 example") << 0xA2 << Hex("00 01 02 03 04 05 06 07 08 00 01 02 03")
                                << Filled(21) << true << example;
    // Thirteen bytes are enough, and what follows them is ignored.
    QTest::newRow("A3 with a trailing byte")
        << 0xA3 << Hex("00 01 02 03 04 05 06 07 08 00 01 02 03 44") << Filled(9) << true << example;
    // The seventh value, 0A, is position 10, but a selector with nine entries ends at 8, so band 7
    // gets no selection and the others keep theirs.
    QTest::newRow("10 on 20 m with start entries")
        << 0xA2 << Hex("00 01 01 01 01 01 01 0A 01 01 01 01 01") << Filled(9) << true
        << With(Filled(1), 7, -1);
    // With 21 entries, 14 (20) is the last position that fits and 15 (21) gives -1. Band 4 has
    // only nine entries, so its 09 gives -1, while band 3 accepts 08.
    QTest::newRow("limits follow each selector")
        << 0xA2 << Hex("00 14 15 08 09 00 00 00 00 00 00 00 00") << With(Filled(21), 4, 9) << true
        << TBandPositions{20, -1, 8, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    // A leading 02 is accepted as well as 00; the values behind it are decoded in the same way.
    QTest::newRow("A1 group 2 with values")
        << 0xA1 << Hex("02 03 03 03 03 03 03 03 03 03 03 03 03") << Filled(9) << true << Filled(3);
    // One byte short of the thirteen needed, so the whole reply is refused rather than decoded for
    // eleven bands.
    QTest::newRow("12 bytes") << 0xA2 << Hex("00 01 02 03 04 05 06 07 08 00 01 02") << Filled(21)
                              << false << Filled(0);
    QTest::newRow("A1 group 2 alone") << 0xA1 << Hex("02") << Filled(9) << false << Filled(0);
}

void TestBandAntennas::reply() {
    QFETCH(int, cmd);
    QFETCH(QByteArray, data);
    QFETCH(TBandPositions, counts);
    QFETCH(bool, valid);
    QFETCH(TBandPositions, positions);
    const TAntennaReply reply = DecodeAntennaData(Packet(quint8(cmd), data), counts);
    QCOMPARE(reply.Valid, valid);
    // A refused reply promises only an empty log; its positions aren't checked, so callers must
    // look at Valid first.
    if (!valid) {
        QVERIFY(reply.Log.isEmpty());
        return;
    }
    QCOMPARE(QList<int>(reply.Positions.begin(), reply.Positions.end()),
             QList<int>(positions.begin(), positions.end()));
    QCOMPARE(reply.Log, QString("Antenna data received"));
}

QTEST_APPLESS_MAIN(TestBandAntennas)
#include "tst_bandantennas.moc"
