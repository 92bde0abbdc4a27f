// The radio page: the 9-byte write with its CI-V check and the 0xA8 reply.
#include "PacketFixture.h"
#include "RadioSetup.h"

#include <QtTest>

using namespace Pages;
using namespace RadioSetup;

// Checks the radio page in both directions. BuildSave turns the state of the controls into a
// nine-byte record, or refuses when an Icom has an address that isn't two hex digits. DecodeConfig
// reads a reply whose layout differs from the write: it carries no radio number, so the fields
// after the leading 02 start one byte earlier. It also needs the type now shown on the page, which
// decides about the address when the reply's own type is unknown.
class TestRadioSetup : public QObject {
    Q_OBJECT
private slots:
    void save_data();
    void save();
    void load();
    void reply_data();
    void reply();
};

void TestRadioSetup::save_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("civ");
    QTest::addColumn<bool>("polling");
    QTest::addColumn<bool>("timeout");
    QTest::addColumn<bool>("autoBand");
    QTest::addColumn<int>("aux");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("clearCiv");
    QTest::addColumn<QByteArray>("payload");

    // After the leading 02 come the radio at position 1 sent as 02, type 2, baud position 3,
    // address 5E, then polling, timeout and auto band change as 01 00 01, and aux position 4. Only
    // the radio number is raised by one.
    QTest::newRow("icom worked example") << 1 << 2 << 3 << "5E" << true << false << true << 4
                                         << false << false << Hex("02 02 02 03 5E 01 00 01 04");
    // Lower case digits are accepted and give the same byte, 5E.
    QTest::newRow("icom lower case") << 0 << 2 << 0 << "5e" << false << true << false << 0 << false
                                     << false << Hex("02 01 02 00 5E 00 01 00 00");
    QTest::newRow("icom auto-detect") << 3 << 2 << 6 << "FF" << false << false << false << 1
                                      << false << false << Hex("02 04 02 06 FF 00 00 00 01");
    // Type 3 isn't Icom, so "zz" is no error: the address byte becomes 00 and ClearCiv is set.
    QTest::newRow("kenwood ignores civ") << 0 << 3 << 0 << "zz" << false << false << false << 0
                                         << false << true << Hex("02 01 03 00 00 00 00 00 00");
    // A missing selection is -1: raised by one it gives radio 00, while type, baud and aux go out
    // as FF. No type also means no Icom, so the 5E isn't sent.
    QTest::newRow("nothing selected") << -1 << -1 << -1 << "5E" << false << false << false << -1
                                      << false << true << Hex("02 00 FF FF 00 00 00 00 FF");
    // An Icom address needs exactly two characters from 0-9 and A-F; one, three, a G or none at
    // all refuse the save, and no payload is built.
    QTest::newRow("icom one char")
        << 0 << 2 << 0 << "5" << false << false << false << 0 << true << false << QByteArray();
    QTest::newRow("icom three chars")
        << 0 << 2 << 0 << "5E0" << false << false << false << 0 << true << false << QByteArray();
    QTest::newRow("icom beyond F")
        << 0 << 2 << 0 << "5G" << false << false << false << 0 << true << false << QByteArray();
    QTest::newRow("icom empty") << 0 << 2 << 0 << "" << false << false << false << 0 << true
                                << false << QByteArray();
}

void TestRadioSetup::save() {
    QFETCH(int, number);
    QFETCH(int, type);
    QFETCH(int, baud);
    QFETCH(QString, civ);
    QFETCH(bool, polling);
    QFETCH(bool, timeout);
    QFETCH(bool, autoBand);
    QFETCH(int, aux);
    QFETCH(bool, refused);
    QFETCH(bool, clearCiv);
    QFETCH(QByteArray, payload);

    TRadioControls controls;
    controls.RadioNumber = number;
    controls.RadioType = type;
    controls.BaudRate = baud;
    controls.CIV = civ;
    controls.Polling = polling;
    controls.Timeout = timeout;
    controls.AutoBandChange = autoBand;
    controls.AuxRS232 = aux;
    const TRadioSave saved = BuildSave(controls);
    // A refusal carries the dialog text and must not ask for the address to be cleared.
    if (refused) {
        QCOMPARE(saved.Result.Outcome, eoErrorDialog);
        QCOMPARE(saved.Result.Error, QString("Icom CI-V address must be 2 characters (0-9, A-F)"));
        QVERIFY(!saved.ClearCiv);
        return;
    }
    QCOMPARE(saved.Result.Outcome, eoSend);
    QCOMPARE(saved.ClearCiv, clearCiv);
    QCOMPARE(saved.Result.Request.Cmd, quint8(0x21));
    QCOMPARE(saved.Result.Request.Payload, payload);
}

void TestRadioSetup::load() {
    QCOMPARE(LoadRequest().Cmd, quint8(0x20));
    QVERIFY(LoadRequest().Payload.isEmpty());
}

void TestRadioSetup::reply_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("currentType");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("civ");
    QTest::addColumn<QString>("boxes"); // polling, timeout, auto band change as 0/1
    QTest::addColumn<int>("aux");

    // The type in the reply wins over the one shown: 0C is a Flex, so A4 isn't shown as an address
    // although an Icom was selected before.
    QTest::newRow("flex") << Hex("02 0C 06 A4 00 00 01 03 00") << 2 << true << 12 << 6 << ""
                          << "001" << 3;
    // Seven baud rates end at position 6 and five aux entries at 4, so 07 and 05 become -1. A
    // single bad field doesn't void the reply; type, address and boxes still count.
    QTest::newRow("icom, baud and aux out of range")
        << Hex("02 02 07 70 01 01 01 05 00") << 0 << true << 2 << -1 << "70"
        << "111" << -1;
    // 0D is past the last type, so the type shown before decides: it was Icom and the address
    // appears, with its leading zero. The ninth byte is FF here and 00 in the next row, without
    // effect on the result.
    QTest::newRow("type out of range keeps icom shown")
        << Hex("02 0D 00 0A 00 00 00 00") + Hex("FF") << 2 << true << -1 << 0 << "0A"
        << "000" << 0;
    QTest::newRow("type out of range, not icom")
        << Hex("02 0D 00 0A 00 00 00 00 00") << 5 << true << -1 << 0 << ""
        << "000" << 0;
    // Any value but 00 ticks a box, as 80, FF and 02 show, and bytes beyond the ninth are ignored.
    QTest::newRow("non-zero ticks")
        << Hex("02 00 00 00 80 FF 02 04 00 11 22") << 0 << true << 0 << 0 << ""
        << "111" << 4;
    // Nine bytes are required, so a reply one short is refused as a whole.
    QTest::newRow("8 bytes") << Hex("02 02 03 5E 01 00 01 04") << 0 << false << -1 << -1 << ""
                             << "000" << -1;
    // The length is right here, but the record has to begin with 02.
    QTest::newRow("wrong first byte")
        << Hex("01 02 03 5E 01 00 01 04 00") << 0 << false << -1 << -1 << ""
        << "000" << -1;
}

void TestRadioSetup::reply() {
    QFETCH(QByteArray, data);
    QFETCH(int, currentType);
    QFETCH(bool, valid);
    QFETCH(int, type);
    QFETCH(int, baud);
    QFETCH(QString, civ);
    QFETCH(QString, boxes);
    QFETCH(int, aux);

    const TRadioReply reply = DecodeConfig(Packet(0xA8, data), currentType);
    QCOMPARE(reply.Valid, valid);
    if (!valid) {
        QVERIFY(reply.Log.isEmpty());
        return;
    }
    QCOMPARE(reply.RadioType, type);
    QCOMPARE(reply.BaudRate, baud);
    QCOMPARE(reply.Civ, civ);
    // Joins the three boxes as digits in the order of the column, so "001" means only auto band
    // change is ticked.
    const QString got = QString("%1%2%3")
                            .arg(int(reply.Polling))
                            .arg(int(reply.Timeout))
                            .arg(int(reply.AutoBandChange));
    QCOMPARE(got, boxes);
    QCOMPARE(reply.AuxRS232, aux);
    QCOMPARE(reply.Log, QString("Radio configuration received"));
}

QTEST_APPLESS_MAIN(TestRadioSetup)
#include "tst_radiosetup.moc"
