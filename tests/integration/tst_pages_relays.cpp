// The Relays page over the simulator: short clicks toggle a relay and Save writes the mask,
// a press held 20 ticks renames the relay into the settings file, leaving a modified source
// asks to save it, the panels follow the list, and bits 12..15 of a mask survive. The hold is
// counted in ticks driven by the test.
#include "tst_pages_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>

class TestPagesRelays : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void shortClickTogglesAndSaveWritesMask();
    void pressLengthDecides_data();
    void pressLengthDecides();
    void leavingModifiedSourceAsks_data();
    void leavingModifiedSourceAsks();
    void unusedBitsOfMaskAreKept();

private:
    // Presses relay panel n, lets ticks ticks pass and releases it.
    void HoldRelay(int relay, int ticks);
    void ChooseListEntry(int row);
    bool Lit(int relay) const {
        return m_rig->W->RelayPanels[relay]->palette().color(QPalette::Window) == Look::LightGreen;
    }
    QString Lights() const;
    // Ends a change still pending from an earlier test: Load replaces it with the device's mask.
    void Unmodify();

    std::unique_ptr<TPagesRig> m_rig;
};

namespace {

QString FrameTexts(const QList<TSeenFrame>& frames) {
    QStringList texts;
    for (const TSeenFrame& frame : frames)
        texts << FrameText(frame.Address, frame.Cmd, frame.Payload);
    return texts.join(QLatin1Char(' '));
}

QByteArray MaskBytes(int source, quint16 mask) {
    QByteArray bytes;
    bytes.append(char(source));
    bytes.append(char(mask >> 8));
    bytes.append(char(mask & 0xFF));
    return bytes;
}

// Which of relays 1..12 a mask lights, as "1 8 9".
QString LightsOf(quint16 mask) {
    QStringList lit;
    for (int relay = 1; relay <= 12; ++relay)
        if (mask & (1u << (relay - 1)))
            lit << QString::number(relay);
    return lit.join(QLatin1Char(' '));
}

} // namespace

// One connection serves the whole page; each test starts from what the device holds.
void TestPagesRelays::initTestCase() {
    m_rig = std::make_unique<TPagesRig>();
    // Antenna 1 named "Ant 1" as the list shows it before names arrive, and source 2 with
    // relays 1, 8 and 9 plus the four bits that belong to no relay.
    QVERIFY(m_rig->Connect(
        {{0x4E, QByteArray("\x01") + "Ant 1"}, {0x0E, QByteArray::fromHex("02F181")}}));
    TfmMain& w = *m_rig->W;
    QTabWidget* pages = w.ConfigPages;
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                      pages->tabBar()->tabRect(pages->indexOf(w.shRelays)).center());
    QCOMPARE(pages->currentWidget(), w.shRelays);
}

void TestPagesRelays::cleanupTestCase() {
    m_rig.reset();
}

void TestPagesRelays::HoldRelay(int relay, int ticks) {
    TfmMain& w = *m_rig->W;
    QTest::mousePress(w.RelayPanels[relay], Qt::LeftButton);
    for (int tick = 0; tick < ticks; ++tick) {
        w.Timer1Timer();
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(w.RelayPanels[relay], Qt::LeftButton);
}

void TestPagesRelays::ChooseListEntry(int row) {
    QListWidget* list = m_rig->W->lbAntennas;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

QString TestPagesRelays::Lights() const {
    QStringList lit;
    for (int relay = 1; relay <= 12; ++relay) {
        const QColor colour = m_rig->W->RelayPanels[relay]->palette().color(QPalette::Window);
        if (colour == Look::LightGreen)
            lit << QString::number(relay);
        else if (colour != Look::Silver)
            lit << QStringLiteral("?%1").arg(relay);
    }
    return lit.join(QLatin1Char(' '));
}

void TestPagesRelays::Unmodify() {
    TfmMain& w = *m_rig->W;
    if (!w.Relays.RelaysModified)
        return;
    QTest::mouseClick(w.btnLoadRelays, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Relays.RelaysModified, 10000);
}

void TestPagesRelays::shortClickTogglesAndSaveWritesMask() {
    TfmMain& w = *m_rig->W;
    // Entering the page chose nothing: source 1 is still the one worked on, its mask unknown (0).
    QCOMPARE(w.lbAntennas->currentRow(), -1);
    QCOMPARE(w.Relays.SelectedSource, 1);
    QCOMPARE(w.Relays.RelayMasks[1], quint16(0));
    m_rig->Mark();
    TDialogScript unexpected({Answer::Click("btnCancel")});
    HoldRelay(3, 5);
    QCOMPARE(unexpected.Answered(), 0);
    QCOMPARE(w.Relays.RelayMasks[1], quint16(0x0004));
    QVERIFY(Lit(3));
    QVERIFY(w.Relays.RelaysModified);
    QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()), QString()); // a click alone sends nothing

    m_rig->Mark();
    QTest::mouseClick(w.btnRelaySave, Qt::LeftButton);
    QVERIFY(!w.Relays.RelaysModified);
    QVERIFY(m_rig->WaitForLog(QStringLiteral("Relay data for Ant 1 updated")));
    QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()), QStringLiteral("[R29T0EH010004]"));
    QCOMPARE(m_rig->Dump(QStringLiteral("RELAY 1")), QStringLiteral("0004"));
}

void TestPagesRelays::pressLengthDecides_data() {
    QTest::addColumn<int>("relay");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("newName"); // empty: the press toggles
    QTest::newRow("no tick") << 2 << 0 << "";
    QTest::newRow("19 ticks") << 2 << 19 << "";
    QTest::newRow("20 ticks") << 6 << 20 << "Vertical";
    QTest::newRow("25 ticks") << 5 << 25 << "Beam";
}

void TestPagesRelays::pressLengthDecides() {
    QFETCH(int, relay);
    QFETCH(int, ticks);
    QFETCH(QString, newName);
    TfmMain& w = *m_rig->W;
    const QString caption = w.RelayPanels[relay]->text();
    const quint16 mask = w.Relays.RelayMasks[1];
    const bool wasLit = Lit(relay);
    QStringList asked;
    // A toggle must not open the input dialog; if it does, the script cancels it.
    TDialogScript script({newName.isEmpty()
                              ? Answer::Click("btnCancel", &asked)
                              : Answer::Type({{"edInput", newName}}, "btnOk", &asked)});
    m_rig->Mark();
    HoldRelay(relay, ticks);
    QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()), QString());

    if (newName.isEmpty()) {
        QCOMPARE(script.Answered(), 0);
        QCOMPARE(w.Relays.RelayMasks[1], quint16(mask ^ (1u << (relay - 1))));
        QCOMPARE(Lit(relay), !wasLit);
        QCOMPARE(w.RelayPanels[relay]->text(), caption);
        return;
    }
    QVERIFY(script.Done());
    QVERIFY2(asked.contains(QStringLiteral("Name for relay %1").arg(relay)),
             qPrintable(asked.join('|')));
    QCOMPARE(w.RelayPanels[relay]->text(), newName);
    QCOMPARE(w.Relays.RelayMasks[1], mask);
    QCOMPARE(Lit(relay), wasLit);
    // Written at once into the section of the radio selected, here radio 1.
    QFile file(w.IniFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const int section = lines.indexOf(QStringLiteral("[Radio-1]"));
    const int entry = lines.indexOf(QStringLiteral("Relay-%1=%2").arg(relay).arg(newName));
    QVERIFY2(section >= 0 && entry > section, qPrintable(lines.join('|')));
    for (int i = section + 1; i < entry; ++i)
        QVERIFY2(!lines.at(i).startsWith(QLatin1Char('[')), "the name is not in section Radio-1");
    // Another radio number has names of its own; coming back shows this one again.
    w.cbRadioNumber->setCurrentIndex(2);
    QCOMPARE(w.RelayPanels[relay]->text(), QStringLiteral("Relay %1").arg(relay));
    w.cbRadioNumber->setCurrentIndex(0);
    QCOMPARE(w.RelayPanels[relay]->text(), newName);
}

void TestPagesRelays::leavingModifiedSourceAsks_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestPagesRelays::leavingModifiedSourceAsks() {
    QFETCH(bool, save);
    TfmMain& w = *m_rig->W;
    Unmodify();
    ChooseListEntry(0);
    QVERIFY(m_rig->WaitForLog(
        QStringLiteral("Relay data for Ant 1 received"),
        int(m_rig->Log().count(QStringLiteral("Relay data for Ant 1 received"))) + 1));
    const quint16 before = w.Relays.RelayMasks[1];
    QCOMPARE(m_rig->Dump(QStringLiteral("RELAY 1")),
             QString::fromLatin1(MaskBytes(1, before).mid(1).toHex()).toUpper());
    QCOMPARE(Lights(), LightsOf(before));
    HoldRelay(3, 1);
    const quint16 edited = before ^ 0x0004;
    QCOMPARE(Lights(), LightsOf(edited));

    QStringList asked;
    TDialogScript script({Answer::Click(save ? "BitBtn2" : "BitBtn1", &asked)});
    const QString fourthReceived = QStringLiteral("Relay data for Antenna 4  received");
    const int fourthBefore = int(m_rig->Log().count(fourthReceived));
    m_rig->Mark();
    ChooseListEntry(3);
    QVERIFY(script.Done());
    QCOMPARE(asked, QStringList{"Relay configuration for Ant 1 has changed. Save changes?"});
    QVERIFY(m_rig->WaitForLog(fourthReceived, fourthBefore + 1));
    const QString loads = QStringLiteral("[R29T0FH01] [R29T0FH04]");
    QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()),
             save ? FrameText(0x29, 0x0E, MaskBytes(1, edited)) + QLatin1Char(' ') + loads : loads);
    QCOMPARE(m_rig->Dump(QStringLiteral("RELAY 1")),
             QString::fromLatin1(MaskBytes(1, save ? edited : before).mid(1).toHex()).toUpper());
    // The panels follow the list: source 4 now, relay 4 alone by the device's factory masks.
    QCOMPARE(w.Relays.SelectedSource, 4);
    QCOMPARE(Lights(), QStringLiteral("4"));
    QVERIFY(!w.Relays.RelaysModified);
}

void TestPagesRelays::unusedBitsOfMaskAreKept() {
    TfmMain& w = *m_rig->W;
    Unmodify();
    ChooseListEntry(1);
    QVERIFY(m_rig->WaitForLog(QStringLiteral("Relay data for Antenna 2  received")));
    QCOMPARE(w.Relays.RelayMasks[2], quint16(0xF181));
    QCOMPARE(Lights(), QStringLiteral("1 8 9"));
    HoldRelay(2, 3);
    QCOMPARE(Lights(), QStringLiteral("1 2 8 9"));
    m_rig->Mark();
    QTest::mouseClick(w.btnRelaySave, Qt::LeftButton);
    QVERIFY(m_rig->WaitForLog(QStringLiteral("Relay data for Antenna 2  updated")));
    QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()), QStringLiteral("[R29T0EH02F183]"));
    QCOMPARE(m_rig->Dump(QStringLiteral("RELAY 2")), QStringLiteral("F183"));
}

QTEST_MAIN(TestPagesRelays)
#include "tst_pages_relays.moc"
