// The shared tables of the pages: names, the defaults requests and questions, and the typed
// frequency reading.
#include "PacketFixture.h"

#include <QtTest>

using namespace Pages;

// Checks the lists and small functions that the pages have in common. The order of a list matters
// as much as its words, since the pages send a position in it as the value on the wire.
// DefaultsRequest and DefaultsQuestion take the same group number, and DecimalValue turns typed
// digits into a number or into nothing.
class TestPageNames : public QObject {
    Q_OBJECT
private slots:
    void names();
    void defaultsGroups_data();
    void defaultsGroups();
    void decimalValue_data();
    void decimalValue();
};

void TestPageNames::names() {
    QCOMPARE(BandNames().size(), BandCount);
    QCOMPARE(BandName(1), QString("160M"));
    QCOMPARE(BandName(5), QString("40M"));
    QCOMPARE(BandName(12), QString("6M"));
    // A band number outside 1 to 12 gives an empty name instead of reading past the list.
    QVERIFY(BandName(0).isEmpty());
    QVERIFY(BandName(13).isEmpty());
    // The position is the type code: the radio page sends 02 for Icom and reads 0C as Flex, so an
    // entry put in the middle would shift the codes after it.
    QCOMPARE(RadioTypeNames().size(), 13);
    QCOMPARE(RadioTypeNames().at(2), QString("Icom"));
    QCOMPARE(RadioTypeNames().at(3), QString("Kenwood (IF)"));
    QCOMPARE(RadioTypeNames().at(9), QString("Ft-920"));
    QCOMPARE(RadioTypeNames().at(12), QString("Flex on USB"));
    // The aux list keeps (FA) before (IF), unlike the radio types.
    QCOMPARE(AuxRS232Names(),
             QStringList({"Disable", "Kenwood (FA)", "Kenwood (IF)", "Yaesu (FA)", "Yaesu (IF)"}));
    QCOMPARE(BaudRateNames().size(), 7);
    // The baud rate travels as a position as well, so 9600 is sent as 03.
    QCOMPARE(BaudRateNames().at(3), QString("9600"));
    // Here the position equals the antenna number, with 0 for none, so nine entries reach antenna
    // 8.
    QCOMPARE(AntennaStartEntries().size(), 9);
    QCOMPARE(AntennaStartEntries().first(), QString("No Antenna"));
    QCOMPARE(AntennaStartEntries().last(), QString("Antenna 8"));
}

void TestPageNames::defaultsGroups_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("question");
    // The acknowledgement of each group is the dispatcher's (tst_dispatcher).
    QTest::newRow("radio") << 1 << "Set radio configuration to factory defaults?";
    QTest::newRow("assignments") << 2 << "Reset Antenna assignements to factory defaults?";
    QTest::newRow("names") << 3 << "Reset antenna names to factory defaults?";
    QTest::newRow("relays") << 4 << "Reset relay assignements to factory defaults?";
    QTest::newRow("limits") << 5 << "Reset Band Limits to factory defaults?";
    QTest::newRow("segments") << 6 << "Reset Freq Segments to factory defaults?";
}

void TestPageNames::defaultsGroups() {
    QFETCH(int, group);
    QFETCH(QString, question);
    // The plain number is cast to the enum, so the enum's values must stay 1 to 6; the same number
    // is the one payload byte.
    const TRequest request = DefaultsRequest(TDefaultsGroup(group));
    QCOMPARE(request.Cmd, quint8(0x08));
    QCOMPARE(request.Payload, QByteArray(1, char(group)));
    QCOMPARE(DefaultsQuestion(TDefaultsGroup(group)), question);
}

void TestPageNames::decimalValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("value");
    QTest::newRow("plain") << "7300" << true << 7300u;
    QTest::newRow("leading zeros") << "07300" << true << 7300u;
    QTest::newRow("zero") << "0" << true << 0u;
    // A value above 4294967295 stops at that maximum instead of wrapping, so a caller's upper
    // limit check still refuses it.
    QTest::newRow("huge saturates") << "123456789012" << true << 0xFFFFFFFFu;
    QTest::newRow("empty") << "" << false << 0u;
    // A space inside the digits makes the whole text invalid; the 73 before it isn't returned.
    QTest::newRow("space") << "73 0" << false << 0u;
    QTest::newRow("sign") << "-5" << false << 0u;
}

void TestPageNames::decimalValue() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint32, value);
    // The optional keeps a typed "0", which is a value, apart from text that holds no number.
    const std::optional<quint32> result = DecimalValue(text);
    QCOMPARE(result.has_value(), ok);
    if (ok)
        QCOMPARE(*result, value);
}

QTEST_APPLESS_MAIN(TestPageNames)
#include "tst_pagenames.moc"
