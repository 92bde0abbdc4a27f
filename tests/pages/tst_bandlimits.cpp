// Band limits: the limit record from the dialog's text, its errors, and the limit replies.
#include "BandLimits.h"
#include "PacketFixture.h"

#include <QtTest>

using namespace Pages;
using namespace BandLimits;

// Checks the upper limit of a band on its way out and back. EditRequest takes typed text and ends
// in one of three ways: a request to send, an error for a dialog, or a general error for text that
// isn't a number. DecodeLimit reads the same three-byte record, band and then frequency in kHz
// with the high byte first, and gives display text and a log line.
class TestBandLimits : public QObject {
    Q_OBJECT
private slots:
    void edit_data();
    void edit();
    void reply_data();
    void reply();
};

void TestBandLimits::edit_data() {
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<TEditOutcome>("outcome");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("record");
    // The frequency travels in two bytes, which hold no more than 65535.
    const QString tooHigh = "Frequency must be 65535 kHz or less";
    // 7300 is 28 * 256 + 132, hence 1C 84 behind band number 05.
    QTest::newRow("7300 on 40 m") << 5 << "7300" << eoSend << "" << Hex("05 1C 84");
    QTest::newRow("leading zero") << 5 << "07300" << eoSend << "" << Hex("05 1C 84");
    // Zero is an ordinary limit, sent as 00 00 and not taken for a missing value.
    QTest::newRow("zero") << 1 << "0" << eoSend << "" << Hex("01 00 00");
    QTest::newRow("65535 on 6 m") << 12 << "65535" << eoSend << "" << Hex("0C FF FF");
    QTest::newRow("65536") << 12 << "65536" << eoErrorDialog << tooHigh << QByteArray();
    // A number too long for 32 bits is still reported as too high, not as an invalid integer, and
    // must not wrap round to a smaller value.
    QTest::newRow("beyond 32 bits")
        << 2 << "99999999999" << eoErrorDialog << tooHigh << QByteArray();
    // Text that isn't a number has an outcome of its own, and the message quotes the answer as
    // typed, even when it is empty.
    QTest::newRow("empty") << 5 << "" << eoGeneralError << "\"\" is an invalid integer"
                           << QByteArray();
    QTest::newRow("not a number") << 5 << "73a" << eoGeneralError << "\"73a\" is an invalid integer"
                                  << QByteArray();
}

void TestBandLimits::edit() {
    QFETCH(int, band);
    QFETCH(QString, answer);
    QFETCH(TEditOutcome, outcome);
    QFETCH(QString, error);
    QFETCH(QByteArray, record);
    const TEditResult result = EditRequest(band, answer);
    QCOMPARE(result.Outcome, outcome);
    QCOMPARE(result.Error, error);
    // The request means something only when the outcome is eoSend; after an error its content is
    // left open.
    if (outcome == eoSend) {
        QCOMPARE(result.Request.Cmd, quint8(0x1C));
        QCOMPARE(result.Request.Payload, record);
    }
    QCOMPARE(LoadRequest().Cmd, quint8(0x1B));
    QCOMPARE(LoadRequest().Payload, Hex("00"));
}

void TestBandLimits::reply_data() {
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("log");
    // AB is logged as updated and AA as received. The band in the log comes by name: number 5 is
    // 40M.
    QTest::newRow("AB 40 m") << 0xAB << Hex("05 1C 84") << true << 5 << "7300"
                             << "Upper limit for 40M updated";
    QTest::newRow("AA 160 m") << 0xAA << Hex("01 07 D0") << true << 1 << "2000"
                              << "Upper limit for 160M received";
    // Bytes after the third are ignored, and a limit of zero is shown as "0", which keeps it apart
    // from the empty text of a refused reply.
    QTest::newRow("AA 6 m, extra byte") << 0xAA << Hex("0C 00 00 99") << true << 12 << "0"
                                        << "Upper limit for 6M received";
    // Three bytes are the minimum; a band with half a frequency is refused.
    QTest::newRow("2 bytes") << 0xAA << Hex("05 1C") << false << 0 << ""
                             << "";
    // Bands run from 1 to 12, so 0 and 13 are refused, though their frequency bytes are sound.
    QTest::newRow("band 0") << 0xAB << Hex("00 1C 84") << false << 0 << ""
                            << "";
    QTest::newRow("band 13") << 0xAA << Hex("0D 1C 84") << false << 0 << ""
                             << "";
}

void TestBandLimits::reply() {
    QFETCH(int, cmd);
    QFETCH(QByteArray, data);
    QFETCH(bool, valid);
    QFETCH(int, band);
    QFETCH(QString, text);
    QFETCH(QString, log);
    const TLimitReply reply = DecodeLimit(Packet(quint8(cmd), data));
    QCOMPARE(reply.Valid, valid);
    // Log and text are compared for refused replies too and must be empty then; only the band is
    // left unchecked.
    QCOMPARE(reply.Log, log);
    QCOMPARE(reply.Text, text);
    if (valid)
        QCOMPARE(reply.Band, band);
}

QTEST_APPLESS_MAIN(TestBandLimits)
#include "tst_bandlimits.moc"
