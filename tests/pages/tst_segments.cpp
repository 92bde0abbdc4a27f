// Frequency segments: the segment record from the dialog's texts, its checks in order, and the
// segment replies.
#include "PacketFixture.h"
#include "Segments.h"

#include <QtTest>

using namespace Pages;
using namespace Segments;

// Checks two conversions of frequency segments: dialog texts into a command 0x23 record, and
// device replies into texts and a log line. Each _data function fills a table, and the function of
// the same name runs once per row on free functions, so no row depends on another. The record and
// the reply share one layout of five bytes: the segment number, then start and stop in kHz, high
// byte first. The edit rows also fix which message wins when several faults meet in one input.
class TestSegments : public QObject {
    Q_OBJECT
private slots:
    void edit_data();
    void edit();
    void reply_data();
    void reply();
};

void TestSegments::edit_data() {
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("record");
    const QString startBlank = "Improper start frequency (Cannot be blank)";
    const QString stopBlank = "Improper stop frequency (Cannot be blank)";
    const QString tooHigh = "Frequency must be 65535 kHz or less";
    const QString backwards = "End frequency must be higher than start frequency";
    // 14000 is 0x36B0 and 14070 is 0x36F6, so the record reads 02, 36 B0, 36 F6. An empty error
    // text marks a row whose request must be sent.
    QTest::newRow("segment 2") << 2 << "14000"
                               << "14070"
                               << "" << Hex("02 36 B0 36 F6");
    // Equal ends are accepted although the message speaks of higher: the order check refuses a
    // stop below the start, not one equal to it.
    QTest::newRow("end equals start") << 8 << "14000"
                                      << "14000"
                                      << "" << Hex("08 36 B0 36 B0");
    QTest::newRow("full range") << 1 << "0"
                                << "65535"
                                << "" << Hex("01 00 00 FF FF");
    QTest::newRow("end below start") << 2 << "14070"
                                     << "14000" << backwards << QByteArray();
    QTest::newRow("both blank") << 2 << ""
                                << "" << startBlank << QByteArray();
    // The blank start is reported before the range of the stop is looked at, so 70000 goes
    // unmentioned.
    QTest::newRow("start blank, end too high") << 2 << ""
                                               << "70000" << startBlank << QByteArray();
    QTest::newRow("stop blank") << 2 << "14000"
                                << "" << stopBlank << QByteArray();
    // Both blank checks come before either range check. A start of 70000 is out of range, yet the
    // blank stop is what the user is told about.
    QTest::newRow("start too high, stop blank") << 2 << "70000"
                                                << "" << stopBlank << QByteArray();
    QTest::newRow("stop too high") << 2 << "100"
                                   << "65536" << tooHigh << QByteArray();
    // The range check comes before the order check: 100 is below 70000, but the message is about
    // the 65535 limit, the largest value two bytes can hold.
    QTest::newRow("start too high, end below") << 2 << "70000"
                                               << "100" << tooHigh << QByteArray();
}

void TestSegments::edit() {
    QFETCH(int, segment);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QString, error);
    QFETCH(QByteArray, record);
    const TEditResult result = EditRequest(segment, start, stop);
    QCOMPARE(result.Error, error);
    if (error.isEmpty()) {
        QCOMPARE(result.Outcome, eoSend);
        QCOMPARE(result.Request.Cmd, quint8(0x23));
        QCOMPARE(result.Request.Payload, record);
    } else {
        QCOMPARE(result.Outcome, eoErrorDialog);
    }
    // The load request takes no argument, so it must be the same whatever the row edited.
    QCOMPARE(LoadRequest().Cmd, quint8(0x22));
    QCOMPARE(LoadRequest().Payload, Hex("00"));
}

void TestSegments::reply_data() {
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("log");
    QTest::newRow("B1 segment 2") << 0xB1 << Hex("02 36 B0 36 F6") << true << 2 << "14000"
                                  << "14070"
                                  << "Freq segment #2 updated";
    // Bytes after the fifth are ignored: 08, 00 01, FF FF gives segment 8 from 1 to 65535, and the
    // last 00 has no effect. A reply to 0xB0 is logged as received, one to 0xB1 as updated.
    QTest::newRow("B0 segment 8, extra byte")
        << 0xB0 << Hex("08 00 01 FF FF 00") << true << 8 << "1"
        << "65535"
        << "Freq segment #8 rcvd";
    // Segment numbers run from 1 to 8. Outside that range the reply is invalid and its texts and
    // log stay empty, even though the frequencies would decode.
    QTest::newRow("segment 9") << 0xB0 << Hex("09 36 B0 36 F6") << false << 0 << ""
                               << ""
                               << "";
    QTest::newRow("segment 0") << 0xB1 << Hex("00 36 B0 36 F6") << false << 0 << ""
                               << ""
                               << "";
    QTest::newRow("4 bytes") << 0xB0 << Hex("02 36 B0 36") << false << 0 << ""
                             << ""
                             << "";
}

void TestSegments::reply() {
    QFETCH(int, cmd);
    QFETCH(QByteArray, data);
    QFETCH(bool, valid);
    QFETCH(int, segment);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QString, log);
    const TSegmentReply reply = DecodeSegment(Packet(quint8(cmd), data));
    QCOMPARE(reply.Valid, valid);
    QCOMPARE(reply.Log, log);
    QCOMPARE(reply.StartText, start);
    QCOMPARE(reply.StopText, stop);
    // The number is compared for valid replies alone; the 0 in the other rows is a filler.
    if (valid)
        QCOMPARE(reply.Segment, segment);
}

QTEST_APPLESS_MAIN(TestSegments)
#include "tst_segments.moc"
