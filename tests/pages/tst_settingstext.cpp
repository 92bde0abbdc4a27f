// The settings file and the change plan: the file's checks with their lines and the window's
// messages, the device's replies in the file's form, and the requests a change sends.
#include "DeviceSettings.h"
#include "PacketFixture.h"
#include "SettingsText.h"

#include <QtTest>

using namespace DeviceSettings;

namespace {

// Follows settings from device replies to text and back to requests. FactoryDevice() feeds raw
// reply packets into a device state, SettingsText turns its values into a file or reads a file
// into values and refusals, and Plan() compares those values with the device and builds the
// requests for what differs. The tests chain these steps and compare exact messages, line numbers
// and bytes, so a change in one step shows up in the next. Each test builds its own device state,
// and none is shared.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values)
        bytes.append(char(value));
    return bytes;
}

// A device state as the simulator's factory values leave it, filled through the reply readers.
TDeviceState FactoryDevice() {
    TDeviceState device;
    // The third byte, 03, is the baud rate that reads back as 9600. The second, 00, is the radio
    // type, read back as Undefined.
    device.ApplyRadioConfig(Packet(0xA8, Hex("020003000000000000")));
    // A name travels as its number followed by ten Latin-1 characters. "Antenna 1" has nine and
    // gets one blank; "Antenna 12" fills the field exactly.
    for (int n = 1; n <= 12; ++n)
        device.ApplyAntennaName(
            Packet(0xD1, QByteArray(1, char(n)) +
                             QStringLiteral("Antenna %1").arg(n).leftJustified(10).toLatin1()));
    device.ApplyAntennaData(Packet(0xA2, QByteArray(13, '\0')));
    // Sources 1 to 12 are the antennas and 13 to 20 are segments 1 to 8. Each antenna gets the
    // relay of its own number, so antenna 3 has mask 1 << 2 = 0x0004, and the segments get no
    // relay.
    for (int source = 1; source <= 20; ++source) {
        const quint16 mask = source <= 12 ? quint16(1u << (source - 1)) : 0;
        // The mask goes high byte first. Bytes() narrows each int to one char, so the mask has to
        // be split here; passed whole, its high byte would be lost.
        device.ApplyRelayData(Packet(0xA6, Bytes({source, mask >> 8, mask & 0xFF})));
    }
    // Upper limits in kHz in band order, 160M first and 6M last. The rows further down count on
    // these places: 40M is band 5 with 7300 and 20M is band 7 with 14350.
    const int limits[] = {2000,  4000,  4000,  5450,  7300,  10150,
                          14350, 18168, 21450, 24990, 29700, 54000};
    for (int band = 1; band <= 12; ++band)
        device.ApplyBandLimit(
            Packet(0xAA, Bytes({band, limits[band - 1] >> 8, limits[band - 1] & 0xFF})));
    // 0x0708 is 1800 and 0x0730 is 1840, so all eight segments start out as "1800 - 1840".
    for (int segment = 1; segment <= 8; ++segment)
        device.ApplySegment(Packet(0xB0, Bytes({segment, 0x07, 0x08, 0x07, 0x30})));
    return device;
}

SettingsText::TParsed ParseLines(const QStringList& lines) {
    return SettingsText::Parse(lines.join(QLatin1Char('\n')));
}

} // namespace

class TestSettingsText : public QObject {
    Q_OBJECT
private slots:
    void FactoryDeviceIsComplete() {
        const TDeviceState device = FactoryDevice();
        // Every later test relies on this: the six kinds of reply applied by the fixture must be
        // enough to give each setting a value.
        QVERIFY(device.Complete());
        QCOMPARE(device.Values.value(TKey{sgRadio, rfBaud}), QStringLiteral("9600"));
        QCOMPARE(device.Values.value(TKey{sgRelays, 3}), QStringLiteral("3"));
        // Key 13 is segment 1. An empty relay mask has to read as the word none, not as an empty
        // text.
        QCOMPARE(device.Values.value(TKey{sgRelays, 13}), QStringLiteral("none"));
        QCOMPARE(device.Values.value(TKey{sgSegments, 2}), QStringLiteral("1800 - 1840"));
    }

    // What read writes, read back, plans no request at all.
    void FormatThenParseChangesNothing() {
        const TDeviceState device = FactoryDevice();
        const SettingsText::TParsed parsed =
            SettingsText::Parse(SettingsText::Format(device.Values, {QStringLiteral("header")}));
        QVERIFY(parsed.Refusals.isEmpty());
        // Comparing with AllKeys() makes sure that no entry got lost on the way. Differences() and
        // Plan() alone could come out empty for a file that simply lacks entries.
        QCOMPARE(parsed.Values.size(), AllKeys().size());
        QVERIFY(Differences(device.Values, parsed.Values).isEmpty());
        QVERIFY(Plan(device, parsed.Values, 1).Requests.isEmpty());
    }

    void Refusals_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("limit too high") << QStringList{"[band limits]", "40M = 70000"} << 2
                                        << "band limits 40M: Frequency must be 65535 kHz or less";
        QTest::newRow("limit not a number")
            << QStringList{"# c", "[band limits]", "", "10M = 29.7"} << 4
            << "band limits 10M: \"29.7\" is an invalid integer";
        // A blank limit has no message of its own: it falls under the integer check and is quoted
        // as an empty text.
        QTest::newRow("limit blank") << QStringList{"[band limits]", "6M ="} << 2
                                     << "band limits 6M: \"\" is an invalid integer";
        QTest::newRow("segment reversed")
            << QStringList{"[segments]", "3 = 7300 - 7000"} << 2
            << "segments 3: End frequency must be higher than start frequency";
        // A dash with nothing before it still counts as the form start - end, so the blank start
        // gets the dialog's message instead of the one about the form.
        QTest::newRow("segment without start")
            << QStringList{"[segments]", "3 = - 7000"} << 2
            << "segments 3: Improper start frequency (Cannot be blank)";
        QTest::newRow("segment without stop")
            << QStringList{"[segments]", "3 = 7000 -"} << 2
            << "segments 3: Improper stop frequency (Cannot be blank)";
        // The dialog's fields take digits only; a file is told what is wrong with it.
        QTest::newRow("segment of one number")
            << QStringList{"[segments]", "3 = 7000"} << 2
            << "segments 3: \"7000\": start - end expected (two numbers in kHz)";
        QTest::newRow("segment in words")
            << QStringList{"[segments]", "3 = 3500 to 3600"} << 2
            << "segments 3: \"3500 to 3600\": start - end expected (two numbers in kHz)";
        QTest::newRow("segment of three numbers")
            << QStringList{"[segments]", "3 = 3500 - 3600 - 3700"} << 2
            << "segments 3: \"3500 - 3600 - 3700\": start - end expected (two numbers in kHz)";
        // The form is right here, so each side is checked by itself and the first bad one is
        // named. Only one refusal comes out although b is no number either.
        QTest::newRow("segment of letters") << QStringList{"[segments]", "3 = a - b"} << 2
                                            << "segments 3: start \"a\" is not a number";
        QTest::newRow("segment end not a number")
            << QStringList{"[segments]", "3 = 3500 - 3600 kHz"} << 2
            << "segments 3: end \"3600 kHz\" is not a number";
        QTest::newRow("segment too high") << QStringList{"[segments]", "8 = 28000 - 70000"} << 2
                                          << "segments 8: Frequency must be 65535 kHz or less";
        // The type set on the line above makes the address matter. G is not a hexadecimal digit,
        // and the refusal points at the line of the address, not at that of the type.
        QTest::newRow("civ of an icom")
            << QStringList{"[radio]", "type = Icom", "civ = 5G"} << 3
            << "radio civ: Icom CI-V address must be 2 characters (0-9, A-F)";
        // The quotes do not count towards the length: the text between them has eleven characters,
        // one more than the name field holds.
        QTest::newRow("name too long") << QStringList{"[antenna names]", "1 = \"Eleven char\""} << 2
                                       << "antenna names 1: 10 characters maximum";
        QTest::newRow("relay 13") << QStringList{"[relays]", "antenna 2 = 1 13"} << 2
                                  << "relays antenna 2: relay numbers must be 1 to 12";
        QTest::newRow("band antenna 13")
            << QStringList{"[band antennas]", "20M = 13"} << 2
            << "band antennas 20M: must be none, 1 to 12 or segment 1 to 8";
        // The type must match a listed name as a whole, so a model number after Icom is refused.
        // Taking the list from RadioTypeNames() keeps the expected text in step with the names
        // offered.
        QTest::newRow("radio type")
            << QStringList{"[radio]", "type = Icom 7300"} << 2
            << "radio type: must be one of: " + Pages::RadioTypeNames().join(", ");
        QTest::newRow("switch") << QStringList{"[radio]", "polling = yes"} << 2
                                << "radio polling: must be on or off";
        // The header is refused once. Its entry must not add a refusal of its own, as the test
        // allows exactly one per row.
        QTest::newRow("unknown section")
            << QStringList{"[memories]", "1 = 7000"} << 1 << "unknown section [memories]";
        QTest::newRow("unknown entry") << QStringList{"[band limits]", "2M = 148000"} << 2
                                       << "unknown entry \"2M\" in [band limits]";
        // Entry names ignore case, so 40m repeats 40M. The later line carries the refusal and
        // names the earlier one.
        QTest::newRow("twice") << QStringList{"[band limits]", "40M = 7200", "40m = 7300"} << 3
                               << "band limits 40M: given twice (first on line 2)";
        QTest::newRow("outside a section")
            << QStringList{"40M = 7200"} << 1 << "entry outside of a section";
    }
    void Refusals() {
        QFETCH(QStringList, lines);
        QFETCH(int, line);
        QFETCH(QString, message);
        const SettingsText::TParsed parsed = ParseLines(lines);
        // Exactly one refusal per row: a check that went on after the first fault of an entry and
        // reported a second would fail here.
        QCOMPARE(parsed.Refusals.size(), 1);
        QCOMPARE(parsed.Refusals.first().Line, line);
        QCOMPARE(parsed.Refusals.first().Message, message);
    }

    void EveryRefusalIsReported() {
        const SettingsText::TParsed parsed =
            ParseLines({"[band limits]", "40M = 99999", "20M = 14350", "[segments]", "1 = 2 - 1",
                        "[radio]", "baud = 300"});
        QCOMPARE(parsed.Refusals.size(), 3);
        QCOMPARE(parsed.Refusals.at(0).Line, 2);
        QCOMPARE(parsed.Refusals.at(1).Line, 5);
        QCOMPARE(parsed.Refusals.at(2).Line, 7);
    }

    // Each changed entry goes out as its page sends it; nothing else does.
    void PlanSendsOnlyChangedEntries_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("requests"); // command and payload, as hex
        // 7200 is 0x1C20 and 40M is band 5. The 20M line repeats the device's 14350, so it sends
        // nothing.
        QTest::newRow("band limit") << QStringList{"[band limits]", "40M = 7200", "20M = 14350"}
                                    << QStringList{"1C 05 1C 20"};
        QTest::newRow("segment") << QStringList{"[segments]", "4 = 10100 - 10150"}
                                 << QStringList{"23 04 27 74 27 A6"};
        // The device stores ten characters, so the four of Yagi are followed by six blanks (0x20).
        QTest::newRow("name padded") << QStringList{"[antenna names]", "3 = \"Yagi\""}
                                     << QStringList{"4E 03 59 61 67 69 20 20 20 20 20 20"};
        // Segment 2 is source 12 + 2 = 14 = 0x0E. Relays 1 and 12 are bits 0 and 11, which gives
        // the mask 0x0801.
        QTest::newRow("relay mask")
            << QStringList{"[relays]", "segment 2 = 1 12"} << QStringList{"0E 0E 08 01"};
        // All twelve bands travel in one record, so three entries give one request and the bands
        // not named keep the device's value. 20M is the seventh byte; segment 1 on 6M is coded as
        // 12 + 1 = 0x0D. 160M = none is what the device has already.
        QTest::newRow("bands as one record")
            << QStringList{"[band antennas]", "20M = 2", "6M = segment 1", "160M = none"}
            << QStringList{"09 00 00 00 00 00 00 02 00 00 00 00 0D"};
        // The second payload byte is the radio number 3 that the test hands to Plan(). Type and
        // address are accepted in lower case, and the baud byte 03 comes from the device because
        // the file does not name it.
        QTest::newRow("radio record with the radio number")
            << QStringList{"[radio]", "type = icom", "civ = 5e", "polling = on"}
            << QStringList{"21 02 03 02 03 5E 01 00 00 00"};
        // The factory type is Undefined, for which the address has no use, so a different one must
        // not cause a request.
        QTest::newRow("civ of another radio is not compared")
            << QStringList{"[radio]", "civ = 44"} << QStringList{};
        // Values are compared by meaning: a leading zero, missing blanks around the dash and
        // another case of the type name are no change.
        QTest::newRow("same values written otherwise")
            << QStringList{"[band limits]", "40M = 07300",   "[segments]", "1 = 1800-1840",
                           "[relays]",      "antenna 4 = 4", "[radio]",    "type = UNDEFINED"}
            << QStringList{};
    }
    void PlanSendsOnlyChangedEntries() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, requests);
        const SettingsText::TParsed parsed = ParseLines(lines);
        // value(0) gives an empty refusal when the list is empty, where first() must not be
        // called, so the message can be formed in the good case too.
        QVERIFY2(parsed.Refusals.isEmpty(), qPrintable(parsed.Refusals.value(0).Message));
        const TPlan plan = Plan(FactoryDevice(), parsed.Values, 3);
        QVERIFY(!plan.RefusedKey);
        QStringList sent;
        // The command byte is put in front of the payload, so one hex string per request covers
        // both, and comparing the lists checks number and order as well.
        for (const TPlannedRequest& request : plan.Requests)
            sent << (QByteArray(1, char(request.Request.Cmd)) + request.Request.Payload)
                        .toHex(' ')
                        .toUpper();
        QCOMPARE(sent, requests);
    }

    // The Relays page keeps bits 12..15 as received; so does a write.
    void RelayHighBitsAreKept() {
        TDeviceState device = FactoryDevice();
        // In 0xA010 the low twelve bits hold 0x010, bit 4, which is relay 5. The upper four bits
        // hold 0xA and must not show in the text.
        device.ApplyRelayData(Packet(0xA6, Hex("05A010")));
        QCOMPARE(device.Values.value(TKey{sgRelays, 5}), QStringLiteral("5"));
        const TPlan plan = Plan(device, ParseLines({"[relays]", "antenna 5 = 5 6"}).Values, 1);
        QCOMPARE(plan.Requests.size(), 1);
        // Relays 5 and 6 make 0x030. The 0xA kept from the device is put back above it: 0xA030.
        QCOMPARE(plan.Requests.first().Request.Payload, Hex("05A030"));
    }

    // A radio that becomes Icom without an address of its own is refused before anything goes.
    void IcomWithoutAddressIsRefusedByPlan() {
        // The line is valid by itself and the parser does not know the device, so the missing
        // address can be noticed only when the plan puts file and device together.
        const TPlan plan = Plan(FactoryDevice(), ParseLines({"[radio]", "type = Icom"}).Values, 1);
        QVERIFY(plan.RefusedKey.has_value());
        QCOMPARE(plan.Refusal, QStringLiteral("Icom CI-V address must be 2 characters (0-9, A-F)"));
        QVERIFY(plan.Requests.isEmpty());
    }

    // read -o over a file of one's own: comments, order and spelling stay, values follow the
    // device, and what the file lacks is added to its section.
    void UpdateKeepsComments() {
        const TDeviceState device = FactoryDevice();
        // The text mixes what an update must leave alone, such as comments, the case of names and
        // an unknown section, with values it must replace. 300 is no valid baud rate, which must
        // not prevent the update.
        const QString mine = "# my station\n"
                             "[Band Limits]\n"
                             "  40m = 7000   \n"
                             "; the 20 m beam\n"
                             "20M=1\n"
                             "\n"
                             "[radio]\n"
                             "baud = 300\n"
                             "[memories]\n"
                             "1 = 7074\n";
        const QString updated = SettingsText::Update(mine, device.Values);
        // The indent and the spelling 40m stay, the blanks after the value go, and 20M=1 gets the
        // usual spacing. 160M is the first band the file lacks; it goes right after the last
        // entry, ahead of the blank line that ends the section.
        QVERIFY(updated.startsWith("# my station\n[Band Limits]\n  40m = 7300\n; the 20 m beam\n"
                                   "20M = 14350\n160M = 2000\n"));
        QVERIFY(updated.contains("\n[radio]\nbaud = 9600\ntype = Undefined\n"));
        QVERIFY(updated.contains("[memories]\n1 = 7074\n"));
        // A section the file lacks altogether is added whole, with its header.
        QVERIFY(updated.contains("\n[segments]\n1 = 1800 - 1840\n"));
        const SettingsText::TParsed parsed = SettingsText::Parse(updated);
        QCOMPARE(parsed.Refusals.size(), 1); // the unknown section stays the user's own
        QCOMPARE(parsed.Values.size(), AllKeys().size());
        QVERIFY(Differences(device.Values, parsed.Values).isEmpty());
    }

    // Values that never passed the file's checks are refused by the plan itself.
    void PlanRefusesUncheckedValues() {
        TValues wanted;
        // This entry is valid and differs from the device's 2000 for band 1, so it would give a
        // request on its own. The refused segment must hold it back too: a plan is carried out
        // whole or not at all.
        wanted[TKey{sgBandLimits, 1}] = QStringLiteral("7300");
        wanted[TKey{sgSegments, 2}] = QStringLiteral("3600 - 3500");
        const TPlan plan = Plan(FactoryDevice(), wanted, 1);
        QVERIFY(plan.RefusedKey.has_value());
        QVERIFY(*plan.RefusedKey == (TKey{sgSegments, 2}));
        QCOMPARE(plan.Refusal, QStringLiteral("End frequency must be higher than start frequency"));
        QVERIFY(plan.Requests.isEmpty());
    }

    // unset stands for a value the device holds and the window does not list: kept there,
    // refused over any valid value, where it would go out as 0xFF.
    void UnsetOnlyWhereTheDeviceHoldsNone_data() {
        QTest::addColumn<QByteArray>("radioConfig"); // the device's 0xA8 payload, as hex
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::addColumn<int>("requests");
        const QByteArray factory = "020003000000000000";
        // Differs from the factory record in the third byte alone: 0x0F is a baud rate the window
        // does not list, so the device's value reads as unset.
        const QByteArray unlistedBaud = "02000F000000000000";
        QTest::newRow("baud over 9600")
            << factory << QStringList{"[radio]", "baud = unset"}
            << "unset is kept only where the device holds a value the window does not list; the "
               "device holds 9600"
            << 0;
        QTest::newRow("type over Undefined")
            << factory << QStringList{"[radio]", "type = UNSET"}
            << "unset is kept only where the device holds a value the window does not list; the "
               "device holds Undefined"
            << 0;
        QTest::newRow("band antenna over none")
            << factory << QStringList{"[band antennas]", "20M = unset"}
            << "unset is kept only where the device holds a value the window does not list; the "
               "device holds none"
            << 0;
        // Both sides read unset, so nothing differs and nothing is sent.
        QTest::newRow("baud kept unset")
            << unlistedBaud << QStringList{"[radio]", "baud = unset"} << QString() << 0;
        // Type and baud rate share one record, so changing the type sends the baud rate along.
        // This is the row that reaches the 0xFF check at the end of the test.
        QTest::newRow("baud kept unset while the type changes")
            << unlistedBaud << QStringList{"[radio]", "baud = unset", "type = Band Data"}
            << QString() << 1;
        // In quotes the word is an ordinary name, so it differs from "Antenna 1" and is sent.
        QTest::newRow("a name may read unset")
            << factory << QStringList{"[antenna names]", "1 = \"unset\""} << QString() << 1;
    }
    void UnsetOnlyWhereTheDeviceHoldsNone() {
        QFETCH(QByteArray, radioConfig);
        QFETCH(QStringList, lines);
        QFETCH(QString, refusal);
        QFETCH(int, requests);
        TDeviceState device = FactoryDevice();
        // Applied over the factory state, so the second record replaces the first. The reader must
        // accept it even with an unlisted baud rate.
        QVERIFY(device.ApplyRadioConfig(Packet(0xA8, Hex(radioConfig))));
        const SettingsText::TParsed parsed = ParseLines(lines);
        // The parser lets unset through in all rows, as it cannot tell what the device holds; the
        // refusal is the plan's work.
        QVERIFY(parsed.Refusals.isEmpty());
        const TPlan plan = Plan(device, parsed.Values, 1);
        QCOMPARE(plan.Refusal, refusal);
        QCOMPARE(plan.RefusedKey.has_value(), !refusal.isEmpty());
        QCOMPARE(int(plan.Requests.size()), requests);
        // A radio record keeps the unlisted baud rate as the window sends an empty selector.
        if (requests && lines.first() == "[radio]")
            QCOMPARE(quint8(plan.Requests.first().Request.Payload.at(3)), quint8(0xFF));
    }

    // read -o over a file with CR LF line ends: every line keeps them, the added ones too.
    void UpdateKeepsLineEnds_data() {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("CR LF") << "# mine\r\n[band limits]\r\n40M = 1\r\n"
                               << "\r\n";
        QTest::newRow("LF") << "# mine\n[band limits]\n40M = 1\n"
                            << "\n";
        // The last line must get a line end before 160M is added; otherwise both entries would run
        // together on one line.
        QTest::newRow("CR LF, no end on the last line") << "# mine\r\n[band limits]\r\n40M = 1"
                                                        << "\r\n";
    }
    void UpdateKeepsLineEnds() {
        QFETCH(QString, mine);
        QFETCH(QString, lineEnd);
        const QString updated = SettingsText::Update(mine, FactoryDevice().Values);
        QVERIFY(updated.startsWith("# mine" + lineEnd + "[band limits]" + lineEnd + "40M = 7300" +
                                   lineEnd + "160M = 2000" + lineEnd));
        // Every LF belongs to a full line end. With CR LF, a single added line with a bare LF
        // would make the first count larger.
        QCOMPARE(updated.count('\n'), updated.count(lineEnd));
        // Catches a stray or doubled CR, which the comparison above would miss: CR CR LF still
        // contains one CR LF.
        QCOMPARE(updated.count('\r'), lineEnd == "\n" ? 0 : updated.count('\n'));
        QVERIFY(Differences(FactoryDevice().Values, SettingsText::Parse(updated).Values).isEmpty());
    }

    void NamesKeepBlanksAndQuotes() {
        TDeviceState device = FactoryDevice();
        // The ten characters are one blank, the four of "Hi" with its quotes, and five blanks of
        // padding. The blank in front belongs to the name; the padding does not.
        device.ApplyAntennaName(Packet(0xD1, Hex("02") + QByteArray(" \"Hi\"     ")));
        const QString text = SettingsText::Format(device.Values, {});
        // The name's own quotes are not escaped. Reading takes off one outer pair and leaves
        // everything between as it is, so the two quotes at the end are one of the name's and one
        // of the file's.
        QVERIFY(text.contains(QStringLiteral("2 = \" \"Hi\"\"\n")));
        const SettingsText::TParsed parsed = SettingsText::Parse(text);
        QCOMPARE(parsed.Values.value(TKey{sgNames, 2}), QStringLiteral(" \"Hi\""));
        QVERIFY(Plan(device, parsed.Values, 1).Requests.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestSettingsText)
#include "tst_settingstext.moc"
