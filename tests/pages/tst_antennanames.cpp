// Antenna names: RelaySources, the selection kept across a refill, the padded write and the
// name replies with their log lines.
#include "AntennaNames.h"
#include "PacketFixture.h"

#include <QtTest>

using namespace Pages;
using namespace AntennaNames;

// Checks the antenna name rules as plain value transformations, with no application object or
// event loop. Each function ending in _data fills rows that Qt Test feeds one at a time to the
// slot named without that ending. The name table belongs to the test: DefaultRelaySources builds
// it, a reply goes through DecodeName and then ApplyName to alter it, and ResetRelaySources puts
// it back. Requests are compared byte for byte, so command codes, padding and number ranges are
// fixed by these rows.
class TestAntennaNames : public QObject {
    Q_OBJECT
private slots:
    void relaySources();
    void refreshedSelection_data();
    void refreshedSelection();
    void write_data();
    void write();
    void reply_data();
    void reply();
};

void TestAntennaNames::relaySources() {
    // The index is the source number: 0 is no antenna, 1 to 12 are antennas and 13 to 20 are
    // segments, so segment n sits at 12 + n.
    TRelaySources sources = DefaultRelaySources();
    QCOMPARE(sources.size(), RelaySourceEntries);
    QCOMPARE(sources.at(0), QString("No Antenna"));
    QCOMPARE(sources.at(1), QString("Ant 1"));
    QCOMPARE(sources.at(12), QString("Ant 12"));
    QCOMPARE(sources.at(13), QString("Segment 1"));
    QCOMPARE(sources.at(20), QString("Segment 8"));

    // The literal is split because a hex escape takes in every hex digit that follows; written in
    // one piece, B, e and a would join the 05. The first byte is the antenna number, the rest its
    // name.
    TNameReply reply = DecodeName(Packet(0xD1, QByteArray("\x05"
                                                          "Beam")));
    ApplyName(sources, reply);
    QCOMPARE(sources.at(5), QString("Beam"));
    ResetRelaySources(sources);
    QCOMPARE(sources, DefaultRelaySources());
    QCOMPARE(LoadRequest().Cmd, quint8(0x4D));
    QCOMPARE(LoadRequest().Payload, Hex("00"));
}

void TestAntennaNames::refreshedSelection_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("none") << -1 << -1;
    QTest::newRow("no antenna") << 0 << 0;
    QTest::newRow("antenna 8") << 8 << 8;
    // The cut lies between 8 and 9: positions 0 to 8 survive a refill, higher ones fall back to
    // -1, which is no selection.
    QTest::newRow("antenna 9") << 9 << -1;
    QTest::newRow("antenna 10") << 10 << -1;
    QTest::newRow("segment 8") << 20 << -1;
}

void TestAntennaNames::refreshedSelection() {
    QFETCH(int, before);
    QFETCH(int, after);
    QCOMPARE(RefreshedSelection(before), after);
}

void TestAntennaNames::write_data() {
    QTest::addColumn<int>("antenna");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("payload");
    // The payload has eleven bytes here: the antenna number, six letters and four spaces (20) that
    // fill the name to ten.
    QTest::newRow("dipole") << 3 << "Dipole"
                            << "Dipole    " << Hex("03 44 69 70 6F 6C 65 20 20 20 20");
    QTest::newRow("ten characters") << 12 << "ABCDEFGHIJ"
                                    << "ABCDEFGHIJ" << Hex("0C 41 42 43 44 45 46 47 48 49 4A");
    // An empty answer is a valid name and goes out as ten spaces, not as a shorter payload.
    QTest::newRow("empty") << 1 << ""
                           << "          " << Hex("01 20 20 20 20 20 20 20 20 20 20");
}

void TestAntennaNames::write() {
    QFETCH(int, antenna);
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    QFETCH(QByteArray, payload);
    QCOMPARE(PadName(answer), shown);
    // The request gets the unpadded answer, so WriteRequest has to yield the padded bytes without
    // its caller's help.
    const TRequest request = WriteRequest(antenna, answer);
    QCOMPARE(request.Cmd, quint8(0x4E));
    QCOMPARE(request.Payload, payload);
}

void TestAntennaNames::reply_data() {
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("antenna");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("D1 name") << 0xD1
                             << QByteArray("\x05"
                                           "Beam Yagi1")
                             << true << 5 << "Beam Yagi1" << QStringList{"Antenna name #5 rcvd"};
    // D2 reports a change and logs two lines, updated before rcvd; D1 logs only the second. The
    // order counts, since the lists are compared as a whole.
    QTest::newRow("D2 name") << 0xD2
                             << QByteArray("\x05"
                                           "Beam Yagi1")
                             << true << 5 << "Beam Yagi1"
                             << QStringList{"Antenna name #5 updated", "Antenna name #5 rcvd"};
    // The decoder doesn't trim, so a name padded by the write comes back with its four spaces. The
    // split after the number is needed here too, as D is a hex digit.
    QTest::newRow("trailing spaces kept")
        << 0xD1
        << QByteArray("\x0C"
                      "Dipole    ")
        << true << 12 << "Dipole    " << QStringList{"Antenna name #12 rcvd"};
    // One byte is enough for a valid reply; the name is then empty, and applying it blanks entry
    // 3.
    QTest::newRow("number alone") << 0xD1 << Hex("03") << true << 3 << ""
                                  << QStringList{"Antenna name #3 rcvd"};
    // Only 1 to 12 are accepted, so a reply can't rename the "No Antenna" entry at 0 or a segment
    // from 13 up.
    QTest::newRow("antenna 0") << 0xD1 << Hex("00 41") << false << 0 << "" << QStringList();
    QTest::newRow("antenna 13") << 0xD2 << Hex("0D 41") << false << 0 << "" << QStringList();
    QTest::newRow("empty") << 0xD1 << QByteArray() << false << 0 << "" << QStringList();
}

void TestAntennaNames::reply() {
    QFETCH(int, cmd);
    QFETCH(QByteArray, data);
    QFETCH(bool, valid);
    QFETCH(int, antenna);
    QFETCH(QString, name);
    QFETCH(QStringList, log);
    const TNameReply reply = DecodeName(Packet(quint8(cmd), data));
    QCOMPARE(reply.Valid, valid);
    QCOMPARE(reply.Log, log);
    TRelaySources sources = DefaultRelaySources();
    // Applied before the validity check on purpose: a rejected reply must leave the table as it
    // was.
    ApplyName(sources, reply);
    if (!valid) {
        QCOMPARE(sources, DefaultRelaySources());
        return;
    }
    QCOMPARE(reply.Antenna, antenna);
    QCOMPARE(reply.Name, name);
    QCOMPARE(sources.at(antenna), name);
    QCOMPARE(sources.size(), RelaySourceEntries);
}

QTEST_APPLESS_MAIN(TestAntennaNames)
#include "tst_antennanames.moc"
