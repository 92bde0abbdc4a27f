// Relay assignments: toggling and saving masks, the hold count that makes a rename, leaving a
// modified source, the relay replies and which panels light up.
#include "PacketFixture.h"
#include "RelayAssignments.h"

#include <QtTest>

using namespace Pages;
using namespace RelayAssignments;

namespace {
// Drives the relay page by its calls alone, without widgets or a timer. Press starts a countdown,
// Tick lowers it, and Release then toggles a relay, asks for a rename or ignores the click.
// Toggling changes the mask of the selected source and marks the page modified; Save and an
// accepted relay reply clear that mark, and ChooseSource asks about it before it moves on. Sources
// count from 1 to 20 with 0 for none, while list positions start one lower.
TRequest Req(quint8 cmd, const char* hex) {
    return TRequest{cmd, Hex(hex)};
}

// Turns requests into short text such as "E:01 00 04", the command in hex without a leading zero
// and then the payload, so a failed comparison shows both lists in readable form.
QStringList Describe(const QVector<TRequest>& requests) {
    QStringList list;
    for (const TRequest& r : requests)
        list << QString::number(r.Cmd, 16).toUpper() + ":" +
                    QString(r.Payload.toHex(' ').toUpper());
    return list;
}

// Relay 1 is the leftmost character, the reverse of the way its bit stands in the mask.
QString Lit(const TRelayLights& lights) {
    QString text;
    for (bool on : lights)
        text += on ? '1' : '0';
    return text;
}
} // namespace

class TestRelayAssignments : public QObject {
    Q_OBJECT
private slots:
    void toggleAndSave_data();
    void toggleAndSave();
    void holdDecides_data();
    void holdDecides();
    void clicksIgnored();
    void noSourceSelected();
    void chooseSource_data();
    void chooseSource();
    void reply_data();
    void reply();
    void receivedHighBitsWrittenBack();
    void showRelayMasks_data();
    void showRelayMasks();
    void names();
};

void TestRelayAssignments::toggleAndSave_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<QList<int>>("relays");
    QTest::addColumn<quint16>("mask");
    QTest::addColumn<bool>("lastLit");
    QTest::addColumn<QByteArray>("payload");
    // Relay n is bit n - 1, so relay 3 is 0004. The payload is the source number and then the
    // mask, high byte first.
    QTest::newRow("relay 3, source 1")
        << 1 << QList<int>{3} << quint16(0x0004) << true << Hex("01 00 04");
    // The last relay is bit 11, which falls in the high byte: 08 00. Segment 1 is source 13, hence
    // 0D.
    QTest::newRow("relay 12, segment 1")
        << 13 << QList<int>{12} << quint16(0x0800) << true << Hex("0D 08 00");
    // The mask goes 0001, 0101, 0100: the second click on relay 1 takes out its own bit and leaves
    // relay 9 alone.
    QTest::newRow("relay 1 twice")
        << 20 << QList<int>{1, 9, 1} << quint16(0x0100) << false << Hex("14 01 00");
}

void TestRelayAssignments::toggleAndSave() {
    QFETCH(int, source);
    QFETCH(QList<int>, relays);
    QFETCH(quint16, mask);
    QFETCH(bool, lastLit);
    QFETCH(QByteArray, payload);
    TRelayPage page;
    page.SelectedSource = source;
    // Declared outside the loop because the light is checked for the last click only.
    TRelayClick click;
    for (int relay : relays) {
        page.Press();
        click = page.Release(relay);
        QCOMPARE(click.Kind, rcToggled);
    }
    QCOMPARE(click.Lit, lastLit);
    QCOMPARE(page.RelayMasks[source], mask);
    QVERIFY(page.RelaysModified);
    // Save clears the modified mark as soon as it hands over the request; it doesn't wait for a
    // reply.
    const std::optional<TRequest> save = page.Save();
    QVERIFY(save.has_value());
    QCOMPARE(save->Cmd, quint8(0x0E));
    QCOMPARE(save->Payload, payload);
    QVERIFY(!page.RelaysModified);
}

void TestRelayAssignments::holdDecides_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("kind");
    QTest::newRow("no tick") << 0 << int(rcToggled);
    // The countdown starts at 20, so 19 ticks leave 1 and still toggle; the twentieth brings it to
    // 0 and makes the release a rename.
    QTest::newRow("19 ticks") << 19 << int(rcToggled);
    QTest::newRow("20 ticks") << 20 << int(rcRename);
    QTest::newRow("25 ticks") << 25 << int(rcRename);
}

void TestRelayAssignments::holdDecides() {
    QFETCH(int, ticks);
    QFETCH(int, kind);
    // A new page has source 1 selected, which is why the toggle is looked up in RelayMasks[1];
    // relay 5 gives 0010.
    TRelayPage page;
    page.Press();
    QCOMPARE(page.RelayHoldTicks, 20);
    for (int i = 0; i < ticks; ++i)
        page.Tick();
    // The countdown stops at 0: 25 ticks don't take it below, so a longer hold stays a rename.
    QCOMPARE(page.RelayHoldTicks, qMax(0, 20 - ticks));
    const TRelayClick click = page.Release(5);
    QCOMPARE(int(click.Kind), kind);
    // A rename touches no mask and leaves the page unmodified.
    QCOMPARE(page.RelayMasks[1], quint16(kind == rcToggled ? 0x0010 : 0));
    QCOMPARE(page.RelaysModified, kind == rcToggled);
}

void TestRelayAssignments::clicksIgnored() {
    TRelayPage page;
    // While the page is loading, a release changes nothing, even for a relay number in range.
    page.RelaysLoading = true;
    page.Press();
    QCOMPARE(page.Release(3).Kind, rcIgnored);
    page.RelaysLoading = false;
    // Relays run from 1 to 12; 0 and 13 must not reach the mask, where they would have no bit of
    // their own.
    QCOMPARE(page.Release(0).Kind, rcIgnored);
    QCOMPARE(page.Release(13).Kind, rcIgnored);
    QCOMPARE(page.RelayMasks[1], quint16(0));
    QVERIFY(!page.RelaysModified);
}

void TestRelayAssignments::noSourceSelected() {
    TRelayPage page;
    page.SelectedSource = 0; // a list click that left no entry chosen
    page.Press();
    QCOMPARE(page.Release(3).Kind, rcIgnored);
    QVERIFY(!page.RelaysModified);
    // Looks at every mask, entry 0 included, so a click without a source can't leave a bit there
    // unnoticed.
    for (quint16 mask : page.RelayMasks)
        QCOMPARE(mask, quint16(0));
    // Without a source there is nothing to save, but a load request is still built, with 00 as the
    // source.
    QVERIFY(!page.Save().has_value());
    QCOMPARE(page.LoadRequest(), Req(0x0F, "00"));
    // Renaming still works.
    page.Press();
    // Twenty ticks run the countdown out, and a rename needs no source because names belong to the
    // relay, not to a mask.
    for (int i = 0; i < 20; ++i)
        page.Tick();
    QCOMPARE(page.Release(3).Kind, rcRename);
}

void TestRelayAssignments::chooseSource_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("selected");
    const QString question = "Relay configuration for Ant 1 has changed. Save changes?";
    // List position 3 is source 4. An unmodified page asks nothing and only requests the new
    // source's mask.
    QTest::newRow("unmodified") << false << true << 3 << "" << QStringList{"F:04"} << 4;
    // After a No the old source is requested first, so that its reply can replace the local
    // change, and then the new one.
    QTest::newRow("modified, No") << true << false << 3 << question << QStringList{"F:01", "F:04"}
                                  << 4;
    // After a Yes the write comes before both reads; in the other order source 1 would be read
    // with its old mask.
    QTest::newRow("modified, Yes")
        << true << true << 3 << question << QStringList{"E:01 00 04", "F:01", "F:04"} << 4;
    // Position -1 becomes source 0, and the load request goes out for it all the same.
    QTest::newRow("no entry chosen") << false << false << -1 << "" << QStringList{"F:00"} << 0;
    QTest::newRow("last entry") << false << false << 19 << "" << QStringList{"F:14"} << 20;
}

void TestRelayAssignments::chooseSource() {
    QFETCH(bool, modified);
    QFETCH(bool, answer);
    QFETCH(int, position);
    QFETCH(QString, question);
    QFETCH(QStringList, sent);
    QFETCH(int, selected);
    const AntennaNames::TRelaySources sources = AntennaNames::DefaultRelaySources();
    TRelayPage page;
    // One click on relay 3 gives source 1 the mask 0004, which is the write expected in the row
    // answered with Yes.
    if (modified) {
        page.Press();
        page.Release(3);
    }
    // Has to come before ChooseSource, which moves the selection and may clear the mark that the
    // question depends on.
    QCOMPARE(page.SaveQuestion(sources), question);
    QStringList asked;
    const QVector<TRequest> requests =
        page.ChooseSource(position, sources, [&](const QString& text) {
            asked << text;
            return answer;
        });
    // The callback runs once when there is a change to save and not at all otherwise, so no
    // needless question appears.
    QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList{question});
    QCOMPARE(Describe(requests), sent);
    QCOMPARE(page.SelectedSource, selected);
    // After a No the mark stays set; a relay reply clears it later.
    QCOMPARE(page.RelaysModified, modified && !answer);
}

void TestRelayAssignments::reply_data() {
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("source");
    QTest::addColumn<quint16>("mask");
    QTest::addColumn<QString>("log");
    // 01 is the high byte and 81 the low one, giving 0181. A6 is logged as received, A7 as
    // updated.
    QTest::newRow("A6 source 2") << 0xA6 << Hex("02 01 81") << true << 2 << quint16(0x0181)
                                 << "Relay data for Ant 2 received";
    QTest::newRow("A7 segment 2") << 0xA7 << Hex("0E 00 01") << true << 14 << quint16(0x0001)
                                  << "Relay data for Segment 2 updated";
    // F0 0F is stored whole, with the four bits above relay 12, and the 77 behind the mask is
    // ignored. The log uses the current name of source 3.
    QTest::newRow("renamed antenna, high bits kept")
        << 0xA6 << Hex("03 F0 0F 77") << true << 3 << quint16(0xF00F)
        << "Relay data for Dipole received";
    // Sources outside 1 to 20 and replies shorter than three bytes are refused, since they name no
    // mask or only half of one.
    QTest::newRow("source 0") << 0xA6 << Hex("00 01 81") << false << 0 << quint16(0) << "";
    QTest::newRow("source 21") << 0xA7 << Hex("15 01 81") << false << 0 << quint16(0) << "";
    QTest::newRow("2 bytes") << 0xA6 << Hex("02 01") << false << 0 << quint16(0) << "";
}

void TestRelayAssignments::reply() {
    QFETCH(int, cmd);
    QFETCH(QByteArray, data);
    QFETCH(bool, valid);
    QFETCH(int, source);
    QFETCH(quint16, mask);
    QFETCH(QString, log);
    AntennaNames::TRelaySources sources = AntennaNames::DefaultRelaySources();
    sources[3] = "Dipole";
    TRelayPage page;
    page.Press();
    page.Release(1); // source 1 modified, mask 0x0001
    const TRelayReply reply = page.ParseRelayData(Packet(quint8(cmd), data), sources);
    QCOMPARE(reply.Valid, valid);
    QCOMPARE(reply.Log, log);
    // A refused reply must not cost the user's change: the mark and the mask of source 1 stay, and
    // no other mask is touched.
    if (!valid) {
        QVERIFY(page.RelaysModified);
        QCOMPARE(page.RelayMasks[1], quint16(0x0001));
        for (int k = 2; k <= SourceCount; ++k)
            QCOMPARE(page.RelayMasks[k], quint16(0));
        return;
    }
    QCOMPARE(reply.Source, source);
    QCOMPARE(page.RelayMasks[source], mask);
    // Any relay reply clears the modified mark, whichever source it names.
    QVERIFY(!page.RelaysModified);
}

void TestRelayAssignments::receivedHighBitsWrittenBack() {
    const AntennaNames::TRelaySources sources = AntennaNames::DefaultRelaySources();
    TRelayPage page;
    page.SelectedSource = 4;
    // The stored F000 has no relay of its own, yet toggling relay 2 must carry it along: F000 with
    // bit 1 gives F002.
    page.ParseRelayData(Packet(0xA6, Hex("04 F0 00")), sources);
    page.Press();
    page.Release(2);
    QCOMPARE(page.Save()->Payload, Hex("04 F0 02"));
}

void TestRelayAssignments::showRelayMasks_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("lit"); // relays 1..12, or "-" for no change
    // 0181 has bits 0, 7 and 8 set, so relays 1, 8 and 9 light up.
    QTest::newRow("source 2") << 1 << "100000011000";
    // A source without data gives twelve dark lights, which is a result and not the same as no
    // change.
    QTest::newRow("source 1") << 0 << "000000000000";
    // The mask is FFFF, but only the twelve bits that have a relay become lights.
    QTest::newRow("segment 8") << 19 << "111111111111";
    // A position outside the twenty entries gives no lights at all, so the caller leaves the
    // panels as they are.
    QTest::newRow("no entry") << -1 << "-";
    QTest::newRow("beyond the list") << 20 << "-";
}

void TestRelayAssignments::showRelayMasks() {
    QFETCH(int, position);
    QFETCH(QString, lit);
    const AntennaNames::TRelaySources sources = AntennaNames::DefaultRelaySources();
    TRelayPage page;
    // Fills source 2 and source 20 (hex 14) and leaves the others at zero; the rows then ask by
    // list position, one below the source number.
    page.ParseRelayData(Packet(0xA6, Hex("02 01 81")), sources);
    page.ParseRelayData(Packet(0xA6, Hex("14 FF FF")), sources);
    const std::optional<TRelayLights> lights = page.ShowRelayMasks(position);
    QCOMPARE(lights ? Lit(*lights) : QString("-"), lit);
}

void TestRelayAssignments::names() {
    QCOMPARE(NameSection(1), QString("Radio-1"));
    QCOMPARE(NameSection(3), QString("Radio-3"));
    QCOMPARE(NameKey(12), QString("Relay-12"));
    QCOMPARE(DefaultName(7), QString("Relay 7"));
    QCOMPARE(RenamePrompt(5), QString("Name for relay 5"));
    // Radio 3 with one stored name: the others fall back to their defaults.
    const QStringList captions =
        RelayNames(3, [](const QString& section, const QString& key, const QString& fallback) {
            // Plays the settings store: it knows one name and otherwise returns the fallback it is
            // handed, so the default captions have to come from RelayNames.
            return section == "Radio-3" && key == "Relay-5" ? QString("Beam") : fallback;
        });
    QCOMPARE(captions.size(), 12);
    QCOMPARE(captions.at(0), QString("Relay 1"));
    QCOMPARE(captions.at(4), QString("Beam"));
    QCOMPARE(captions.at(11), QString("Relay 12"));
    const QStringList entries = SourceListEntries(AntennaNames::DefaultRelaySources());
    // The list leaves out "No Antenna", so its first entry is source 1; this is why ChooseSource
    // adds one to a position.
    QCOMPARE(entries.size(), 20);
    QCOMPARE(entries.first(), QString("Ant 1"));
    QCOMPARE(entries.at(12), QString("Segment 1"));
    QCOMPARE(entries.last(), QString("Segment 8"));
}

QTEST_APPLESS_MAIN(TestRelayAssignments)
#include "tst_relayassignments.moc"
