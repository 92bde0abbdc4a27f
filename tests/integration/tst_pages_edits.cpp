// One value edited on each page through its real dialog or controls, the refused entries of
// each page, and "Set to Defaults" behind the confirmation: what reached the simulator, what
// it now holds, and what the page and the log show.
#include "tst_pages_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>

// Drives the real window against the simulated device and also feeds the window messages as the
// device would send them. A typical test calls Mark, prepares a TDialogScript, clicks a control,
// and then compares the requests since the mark, the simulator's dump, the log and the text of a
// control with the data row. One connected rig is shared from initTestCase to cleanupTestCase, so
// the device's settings, the page fields and the log carry over between rows. A row therefore
// reads the state before it acts or sets what it depends on, though a few message rows lean on the
// row before them.
class TestPagesEdits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void editReachesDeviceAndPage_data();
    void editReachesDeviceAndPage();
    void refusedEntrySendsNothing_data();
    void refusedEntrySendsNothing();
    void cancelSendsNothing_data();
    void cancelSendsNothing();
    void defaultsBehindConfirmation_data();
    void defaultsBehindConfirmation();
    void deviceMessagesShowOnPage_data();
    void deviceMessagesShowOnPage();
    void civNotices_data();
    void civNotices();

private:
    void ShowPage(QWidget* page);
    void ChooseRadio(const QString& type, const QString& civ);
    // An unknown name gives null, which Shown turns into its marker text, so a comparison with an
    // expected value fails instead of crashing.
    QWidget* Control(const QString& name) { return m_rig->W->findChild<QWidget*>(name); }
    void ClickField(const QString& name);

    std::unique_ptr<TPagesRig> m_rig;
};

namespace {

// The device keeps names as ten characters filled with spaces: "Dipole" gets four of them, which
// is 4469706F6C65 followed by 20202020. A longer name is not cut.
QString Padded(const QString& name) {
    return name.leftJustified(10, QLatin1Char(' '));
}

// The casts accept null, so a missing control and one of another kind both end at the marker text.
// Check boxes are not handled here; the one test that needs them reads them itself.
QString Shown(QWidget* control) {
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    return QStringLiteral("<unknown control>");
}

// The frames as one text, so that a failed comparison shows them.
QString FrameTexts(const QList<TSeenFrame>& frames) {
    // With no frames the result is an empty string, which is what the tests compare with to prove
    // that nothing was sent.
    QStringList texts;
    for (const TSeenFrame& frame : frames)
        texts << FrameText(frame.Address, frame.Cmd, frame.Payload);
    return texts.join(QLatin1Char(' '));
}

void Select(QComboBox* combo, const QString& text) {
    // The whole text has to match, so an antenna must be given with its padding. A missing entry
    // returns at the check below, before an index of -1 could clear the choice.
    const int at = combo->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    combo->setCurrentIndex(at);
}

void SetTicked(QCheckBox* box, bool ticked) {
    // click() acts as a user does and emits clicked, which setChecked would not, but it also
    // toggles; hence it is called only when the state differs.
    if (box->isChecked() != ticked)
        box->click();
}

} // namespace

// One connection serves every row: each row works on an item of its own, and connecting takes
// a few seconds of ticks.
void TestPagesEdits::initTestCase() {
    m_rig = std::make_unique<TPagesRig>();
    // 7200 on 40 m, so that writing 7300 changes what the device holds.
    QVERIFY(m_rig->Connect({{0x1C, QByteArray::fromHex("051C20")}}));
}

void TestPagesEdits::cleanupTestCase() {
    m_rig.reset();
}

void TestPagesEdits::ShowPage(QWidget* page) {
    QTabWidget* pages = m_rig->W->ConfigPages;
    // The tab is clicked rather than the index set, so that whatever the window does on a page
    // change happens as it does for a user.
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                      pages->tabBar()->tabRect(pages->indexOf(page)).center());
    QCOMPARE(pages->currentWidget(), page);
}

// The click opens the field's dialog and returns once that is closed, so a caller must have its
// TDialogScript in place first.
void TestPagesEdits::ClickField(const QString& name) {
    auto* field = m_rig->W->findChild<QLineEdit*>(name);
    QVERIFY2(field, qPrintable(name));
    QTest::mouseClick(field, Qt::LeftButton);
}

// The address is typed key by key because turning 5e into 5E is the page's work on typed input.
// With an empty civ nothing is typed and the field stays cleared, which the "CI-V empty" row uses.
void TestPagesEdits::ChooseRadio(const QString& type, const QString& civ) {
    TfmMain& w = *m_rig->W;
    Select(w.cbRadioType, type);
    w.edCIV->setFocus();
    w.edCIV->selectAll();
    QTest::keyClick(w.edCIV, Qt::Key_Backspace);
    QTest::keyClicks(w.edCIV, civ);
}

// The first word of edit picks the branch of the test and the others are its arguments. A frame
// text shows the address, the command and the payload in hex: [R29T1CH051C84] is command 1C to
// address 29 for band 5, with 1C84 = 7300 kHz, high byte first. The column logTail holds the last
// lines the log must end with.
void TestPagesEdits::editReachesDeviceAndPage_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("dumpKey");
    QTest::addColumn<QString>("dumped");
    QTest::addColumn<QStringList>("logTail");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");

    // Radio 2 on the page; the device keeps the address it was connected with (0x29).
    QTest::newRow("radio") << "radio"
                           << "[R29T21H020202035E01000104]"
                           << "RADIO"
                           << "02 02 02 03 5E 01 00 01 04"
                           << QStringList{"Radio configuration updated"} << "edCIV"
                           << "5E";
    // The number 03 comes first, then the ten bytes of the padded name. One edit gives two log
    // lines, and se6 shows the name because the test puts that selector on antenna 3.
    QTest::newRow("antenna name") << "name"
                                  << "[R29T4EH034469706F6C6520202020]"
                                  << "NAME 3"
                                  << "4469706F6C6520202020"
                                  << QStringList{"Antenna name #3 updated", "Antenna name #3 rcvd"}
                                  << "se6" << Padded("Dipole");
    // The payload has one byte for each of the twelve bands. 40 m is the fifth, so the 04 stands
    // in fifth place and the dump key is BAND 5.
    QTest::newRow("band antennas")
        << "bands"
        << "[R29T09H000000000400000000000000]"
        << "BAND 5"
        << "4" << QStringList{"Antenna configuration updated", "Antenna data received"} << "se40"
        << Padded("Antenna 4");
    QTest::newRow("band limit") << "limit 40M 7300"
                                << "[R29T1CH051C84]"
                                << "LIMIT 5"
                                << "7300" << QStringList{"Upper limit for 40M updated"} << "ed40"
                                << "7300";
    // The entry must be read as decimal: 014000 gives 36B0 = 14000, where an octal reading would
    // give 6144.
    QTest::newRow("band limit, leading zeros")
        << "limit 20M 014000"
        << "[R29T1CH0736B0]"
        << "LIMIT 7"
        << "14000" << QStringList{"Upper limit for 20M updated"} << "ed20"
        << "14000";
    // Zero is a valid limit and is sent as 0000, unlike an empty entry, which is refused.
    QTest::newRow("band limit 0") << "limit 160M 0"
                                  << "[R29T1CH010000]"
                                  << "LIMIT 1"
                                  << "0" << QStringList{"Upper limit for 160M updated"} << "ed160"
                                  << "0";
    QTest::newRow("segment") << "segment 2 14000 14070"
                             << "[R29T23H0236B036F6]"
                             << "SEGMENT 2"
                             << "14000 14070" << QStringList{"Freq segment #2 updated"} << "edStop2"
                             << "14070";
    // Equal ends are accepted, 5208 = 21000 twice; only an end below the start is refused.
    QTest::newRow("segment, end equal to start")
        << "segment 7 21000 21000"
        << "[R29T23H0752085208]"
        << "SEGMENT 7"
        << "21000 21000" << QStringList{"Freq segment #7 updated"} << "edStart7"
        << "21000";
}

void TestPagesEdits::editReachesDeviceAndPage() {
    QFETCH(QString, edit);
    QFETCH(QString, frame);
    QFETCH(QString, dumpKey);
    QFETCH(QString, dumped);
    QFETCH(QStringList, logTail);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    TfmMain& w = *m_rig->W;
    const QStringList words = edit.split(QLatin1Char(' '));
    QStringList asked;
    std::unique_ptr<TDialogScript> script;
    // Marked before the page is touched, so a stray request from choosing entries or changing
    // pages would also show up in the frame comparison.
    m_rig->Mark();

    if (words[0] == QLatin1String("radio")) {
        ShowPage(w.shRadio);
        // The choices below give the payload in this order: 02, radio number 02, type 02 for Icom,
        // baud 03 for 9600, address 5E, polling 01, timeout 00, auto band change 01, aux 04.
        Select(w.cbRadioNumber, QStringLiteral("Radio 2"));
        ChooseRadio(QStringLiteral("Icom"), QStringLiteral("5e")); // typed letters become capitals
        Select(w.cbBaudRate, QStringLiteral("9600"));
        SetTicked(w.cbPolling, true);
        SetTicked(w.cbTimeout, false);
        SetTicked(w.cbAutoBandChange, true);
        Select(w.cbAuxRS232, QStringLiteral("Yaesu (IF)"));
        QTest::mouseClick(w.btnRadioSave, Qt::LeftButton);
    } else if (words[0] == QLatin1String("name")) {
        ShowPage(w.shAntennas);
        // se6 is on antenna 3 during this test, to see the new name reach the selectors.
        w.BandAntennaCombos[12]->setCurrentIndex(3);
        // Step one types the name and presses BitBtn1, which accepts; the texts the dialog shows
        // are collected in asked.
        script = std::make_unique<TDialogScript>(
            QList<TDialogScript::TStep>{Answer::Type({{"edName", "Dipole"}}, "BitBtn1", &asked)});
        ClickField(QStringLiteral("edAntName3"));
        QCOMPARE(w.AntennaNameEdits[3]->text(), Padded("Dipole")); // at once, before any reply
    } else if (words[0] == QLatin1String("bands")) {
        ShowPage(w.shNames);
        // Antenna 4 on 40 m, no antenna elsewhere.
        for (int band = 1; band <= 12; ++band)
            Select(w.BandAntennaCombos[band],
                   band == 5 ? Padded("Antenna 4") : QStringLiteral("No Antenna"));
        QTest::mouseClick(w.btnAntSave, Qt::LeftButton);
    } else if (words[0] == QLatin1String("limit")) {
        ShowPage(w.TabSheet2);
        // Dropping the M from the band's name gives the field: 40M becomes ed40.
        const QString field = QStringLiteral("ed") + words[1].chopped(1);
        const QString before = Shown(Control(field));
        script = std::make_unique<TDialogScript>(
            QList<TDialogScript::TStep>{Answer::Type({{"edFreq", words[2]}}, "BitBtn1", &asked)});
        ClickField(field);
        QCOMPARE(asked.value(0), QStringLiteral("Enter top limit for ") + words[1]);
        QCOMPARE(Shown(Control(field)), before); // the field waits for the device's answer
    } else if (words[0] == QLatin1String("segment")) {
        ShowPage(w.TabSheet3);
        script = std::make_unique<TDialogScript>(QList<TDialogScript::TStep>{
            Answer::Type({{"edStart", words[2]}, {"edStop", words[3]}}, "BitBtn1", &asked)});
        ClickField(QStringLiteral("edStart") + words[1]);
        QCOMPARE(asked.value(0),
                 QStringLiteral("Enter limits for Segment #%1  (KHz)").arg(words[1]));
    }
    // The radio and band branches open no dialog and have no script. For the others, Done() shows
    // that the dialog really came up and was answered.
    if (script)
        QVERIFY(script->Done());

    // The log's end is read anew on each try, since the device's answer arrives later. The checks
    // below rely on that answer, so this wait has to come first.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->Log().mid(m_rig->Log().size() - logTail.size()), logTail,
                              10000);
    QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()), frame);
    QCOMPARE(m_rig->Dump(dumpKey), dumped);
    QCOMPARE(Shown(Control(control)), shown);
}

// The edit is split at spaces, so "-" stands for a box left blank and words missing at the end
// count as empty. The column field names the control that must keep its text, which need not be
// the one clicked.
void TestPagesEdits::refusedEntrySendsNothing_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("error");

    const QString civ = QStringLiteral("Icom CI-V address must be 2 characters (0-9, A-F)");
    QTest::newRow("CI-V of one digit") << "radio Icom 5"
                                       << "edCIV" << civ;
    QTest::newRow("CI-V of three digits") << "radio Icom 5E0"
                                          << "edCIV" << civ;
    QTest::newRow("CI-V beyond F") << "radio Icom 5G"
                                   << "edCIV" << civ;
    QTest::newRow("CI-V empty") << "radio Icom"
                                << "edCIV" << civ;
    // Frequencies travel as two bytes, so 65535 is the highest that fits and 65536 is the first to
    // be refused.
    const QString tooHigh = QStringLiteral("Frequency must be 65535 kHz or less");
    QTest::newRow("band limit above 65535") << "limit 40M 65536"
                                            << "ed40" << tooHigh;
    // This number is too large for 32 bits as well, yet it must bring the same message as 65536
    // and not a conversion error.
    QTest::newRow("band limit of many digits") << "limit 40M 99999999999"
                                               << "ed40" << tooHigh;
    // The general error report, a message box naming the bad value.
    QTest::newRow("band limit empty") << "limit 40M"
                                      << "ed40"
                                      << "\"\" is an invalid integer";
    QTest::newRow("segment start blank") << "segment 2 - 14070"
                                         << "edStart2"
                                         << "Improper start frequency (Cannot be blank)";
    // With both boxes blank the start is the one reported.
    QTest::newRow("segment both blank") << "segment 2 - -"
                                        << "edStart2"
                                        << "Improper start frequency (Cannot be blank)";
    QTest::newRow("segment stop blank") << "segment 2 14000 -"
                                        << "edStop2"
                                        << "Improper stop frequency (Cannot be blank)";
    QTest::newRow("segment end below start") << "segment 2 14070 14000"
                                             << "edStart2"
                                             << "End frequency must be higher than start frequency";
    // The end is above the start, so that only the range rule can refuse the entry.
    QTest::newRow("segment start above 65535") << "segment 2 65536 65537"
                                               << "edStart2" << tooHigh;
    QTest::newRow("segment end above 65535") << "segment 2 14000 70000"
                                             << "edStop2" << tooHigh;
}

void TestPagesEdits::refusedEntrySendsNothing() {
    QFETCH(QString, edit);
    QFETCH(QString, field);
    QFETCH(QString, error);
    TfmMain& w = *m_rig->W;
    QStringList words = edit.split(QLatin1Char(' '));
    for (QString& word : words)
        if (word == QLatin1String("-"))
            word.clear();
    // Filled up to four words so that the indexes below exist: "radio Icom" becomes radio, Icom
    // and two empty strings.
    while (words.size() < 4)
        words << QString();
    const QStringList logBefore = m_rig->Log();
    QStringList shown;
    QString keeps;
    m_rig->Mark();

    if (words[0] == QLatin1String("radio")) {
        ShowPage(w.shRadio);
        ChooseRadio(words[1], words[2]);
        // Read after typing, since the refused text is to stay in the field. The limit and segment
        // branches read their field before the dialog opens, because the typing there happens in
        // the dialog.
        keeps = w.edCIV->text();
        TDialogScript script({Answer::Click("btnOk", &shown)});
        QTest::mouseClick(w.btnRadioSave, Qt::LeftButton);
        QVERIFY(script.Done());
    } else if (words[0] == QLatin1String("limit")) {
        ShowPage(w.TabSheet2);
        keeps = Shown(Control(field));
        // The empty limit is reported in a message box, which needs a different step to close it
        // than the dialog with btnOk.
        const bool report = error.endsWith(QLatin1String("invalid integer"));
        // The steps are used in the order the dialogs appear: the entry first, then the error that
        // accepting it brings up.
        TDialogScript script(
            {Answer::Type({{"edFreq", words[2]}}, "BitBtn1"),
             report ? Answer::CloseMessageBox(&shown) : Answer::Click("btnOk", &shown)});
        ClickField(field);
        QVERIFY(script.Done());
    } else if (words[0] == QLatin1String("segment")) {
        ShowPage(w.TabSheet3);
        keeps = Shown(Control(field));
        TDialogScript script(
            {Answer::Type({{"edStart", words[2]}, {"edStop", words[3]}}, "BitBtn1"),
             Answer::Click("btnOk", &shown)});
        ClickField(QStringLiteral("edStart") + words[1]);
        QVERIFY(script.Done());
    }

    // The script collects the texts of the error dialog, and one of them must equal the expected
    // message in full.
    QVERIFY2(shown.contains(error), qPrintable(shown.join(QLatin1Char('|'))));
    QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()), QString());
    QCOMPARE(Shown(Control(field)), keeps);
    // A refused entry leaves no line in the log either; the user learns of it from the dialog
    // alone.
    QCOMPARE(m_rig->Log(), logBefore);
}

void TestPagesEdits::cancelSendsNothing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("antenna name") << "edAntName4"
                                  << "edName"
                                  << "BitBtn2";
    QTest::newRow("band limit") << "ed40"
                                << "edFreq"
                                << "BitBtn2";
    // Opened from the stop field while the typing goes into edStart: both fields of a segment lead
    // to the same dialog.
    QTest::newRow("segment") << "edStop3"
                             << "edStart"
                             << "BitBtn2";
}

void TestPagesEdits::cancelSendsNothing() {
    QFETCH(QString, field);
    QFETCH(QString, edit);
    QFETCH(QString, cancel);
    const QString before = Shown(Control(field));
    m_rig->Mark();
    // 1234 is a proper name and a proper limit, so in those rows it is the cancel button, not a
    // refused value, that keeps it from being sent.
    TDialogScript script({Answer::Type({{edit, "1234"}}, cancel)});
    ClickField(field);
    QVERIFY(script.Done());
    QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()), QString());
    QCOMPARE(Shown(Control(field)), before);
}

void TestPagesEdits::defaultsBehindConfirmation_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    // Written as the command in hex, a space, then the payload in hex: "1C 050001" sets the limit
    // of band 5 to 1 kHz.
    QTest::addColumn<QString>("spoil"); // a write that moves the device away from its defaults
    QTest::addColumn<QString>("dumpKey");
    QTest::addColumn<QString>("factory");
    QTest::addColumn<QString>("acknowledged");
    QTest::addColumn<bool>("yes");

    struct Group {
        const char* name;
        const char* button;
        const char* question;
        const char* spoil;
        const char* dumpKey;
        const char* factory;
        const char* acknowledged;
    };
    // Each spoil touches the same item that dumpKey reads, and its value differs from factory. For
    // the relays, source 3 gets 00FF in place of 0004, the mask with relay 3 alone, since relay n
    // is bit n - 1.
    const Group groups[] = {
        {"radio", "btnRadioDefaults", "Set radio configuration to factory defaults?",
         "21 020202035E01000104", "RADIO", "02 01 00 03 00 00 00 00 00",
         "Radio setup set to defaults"},
        {"band antennas", "btnAntennaDefaults", "Reset Antenna assignements to factory defaults?",
         "09 000000000300000000000000", "BAND 5", "0", "Antenna data set to defaults"},
        {"antenna names", "BitBtn3", "Reset antenna names to factory defaults?",
         "4E 034469706F6C6520202020", "NAME 3", "416E74656E6E61203320",
         "Antenna names set to defaults"},
        {"relays", "btnRelayDefaults", "Reset relay assignements to factory defaults?", "0E 0300FF",
         "RELAY 3", "0004", "Relay assignments set to defaults"},
        {"band limits", "btnDefaultLimts", "Reset Band Limits to factory defaults?", "1C 050001",
         "LIMIT 5", "7300", "Band limits set to defaults"},
        {"segments", "btnSegmentDefaults", "Reset Freq Segments to factory defaults?",
         "23 0236B036F6", "SEGMENT 2", "3500 3600", "Freq BandLimits set to defaults"},
    };
    // Each group gives a "yes" and a "no" row. Both spoil the device again, so the "no" row does
    // not depend on what the "yes" row reset.
    for (const Group& g : groups)
        for (const bool yes : {true, false})
            QTest::newRow(qPrintable(QString::fromLatin1(g.name) + (yes ? " yes" : " no")))
                << g.button << g.question << g.spoil << g.dumpKey << g.factory << g.acknowledged
                << yes;
}

void TestPagesEdits::defaultsBehindConfirmation() {
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(QString, spoil);
    QFETCH(QString, dumpKey);
    QFETCH(QString, factory);
    QFETCH(QString, acknowledged);
    QFETCH(bool, yes);
    TfmMain& w = *m_rig->W;
    const QStringList spoilWords = spoil.split(QLatin1Char(' '));
    // Sent over the link directly, not through a page, so the setup needs no dialog. The first
    // word is read as hex: "4E" gives 0x4E.
    w.Link.SendPacket(m_rig->Address(), quint8(spoilWords[0].toInt(nullptr, 16)),
                      QByteArray::fromHex(spoilWords[1].toLatin1()));
    // The write takes some time to arrive. Without this wait the device might still hold its
    // defaults, and a reset that did nothing would pass.
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->Dump(dumpKey) != factory, 10000);
    const QString spoilt = m_rig->Dump(dumpKey);

    auto* defaults = w.findChild<QPushButton*>(button);
    QVERIFY(defaults);
    // Climbs from the button through its parents until it meets a widget that is a page of
    // ConfigPages; indexOf gives -1 for the others. The rows thus need not name their page.
    for (QWidget* page = defaults; page; page = page->parentWidget())
        if (w.ConfigPages->indexOf(page) >= 0)
            ShowPage(page);
    // The group's number in the request is the button's place in this list, counted from 1:
    // btnRadioDefaults gives 1, btnRelayDefaults 4, btnSegmentDefaults 6. The order must agree
    // with that of loads below.
    const int groupByte =
        QList<QString>{"btnRadioDefaults", "btnAntennaDefaults", "BitBtn3",
                       "btnRelayDefaults", "btnDefaultLimts",    "btnSegmentDefaults"}
            .indexOf(button) +
        1;
    // The log may hold this line from earlier, so the test waits for one more than the count taken
    // here.
    const int acknowledgedBefore = int(m_rig->Log().count(acknowledged));
    m_rig->Mark();
    QStringList asked;
    // The buttons are the other way round from the entry dialogs: here BitBtn2 agrees and BitBtn1
    // declines.
    TDialogScript script({Answer::Click(yes ? "BitBtn2" : "BitBtn1", &asked)});
    QTest::mouseClick(defaults, Qt::LeftButton);
    QVERIFY(script.Done());
    QVERIFY2(asked.contains(question), qPrintable(asked.join(QLatin1Char('|'))));

    if (yes) {
        QVERIFY(m_rig->WaitForLog(acknowledged, acknowledgedBefore + 1));
        // The page then asks for what the device now holds, as its Load does; the band
        // antennas come with the confirmation itself.
        const QStringList loads{FrameText(0x29, 0x20),
                                QString(),
                                FrameText(0x29, 0x4D, QByteArray(1, '\0')),
                                FrameText(0x29, 0x0F, QByteArray(1, char(w.Relays.SelectedSource))),
                                FrameText(0x29, 0x1B, QByteArray(1, '\0')),
                                FrameText(0x29, 0x22, QByteArray(1, '\0'))};
        // For the band limits groupByte is 5, so the two requests expected are [R29T08H05] and
        // [R29T1BH00]. The empty entry in loads leaves the band antennas with the first request
        // alone.
        QStringList expected{FrameText(0x29, 0x08, QByteArray(1, char(groupByte)))};
        if (!loads.at(groupByte - 1).isEmpty())
            expected << loads.at(groupByte - 1);
        QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()), expected.join(QLatin1Char(' ')));
        QCOMPARE(m_rig->Dump(dumpKey), factory);
    } else {
        QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()), QString());
        // Compared with the spoilt value read earlier, which proves that declining left the device
        // as it was.
        QCOMPARE(m_rig->Dump(dumpKey), spoilt);
        QCOMPARE(m_rig->Log().count(acknowledged), acknowledgedBefore);
    }
}

void TestPagesEdits::deviceMessagesShowOnPage_data() {
    QTest::addColumn<QStringList>("frames"); // what the device sends: code, then data
    QTest::addColumn<QStringList>("shown");  // control=text after the last frame
    QTest::addColumn<QStringList>("logged"); // the lines appended, in order

    // "Loop" with six spaces, ten characters in all, as the hex digits that the frame command
    // takes.
    const QString loop = QString::fromLatin1(QByteArray("Loop      ").toHex());
    // The first message sets type 0C, baud 06 = 57600, and aux 03 = Yaesu (FA). The second brings
    // baud 07 and aux 05, which are out of range, so those two keep their text while the type, the
    // address 70 and the ticks change.
    QTest::newRow("radio, fields out of range kept")
        << QStringList{"A8 020C06A40000010300", "A8 020207700101010500"}
        << QStringList{"cbRadioType=Icom",     "cbBaudRate=57600", "edCIV=70",
                       "cbPolling=ticked",     "cbTimeout=ticked", "cbAutoBandChange=ticked",
                       "cbAuxRS232=Yaesu (FA)"}
        << QStringList{"Radio configuration received", "Radio configuration received"};
    // The first message has eight data bytes instead of nine, and the second starts with 01.
    // Neither may add a line to the log.
    QTest::newRow("radio, short or not 02")
        << QStringList{"A8 0202077001010105", "A8 010207700101010500"} << QStringList{}
        << QStringList{};
    QTest::newRow("name received")
        << QStringList{"D1 05" + loop} << QStringList{"edAntName5=Loop      "}
        << QStringList{"Antenna name #5 rcvd"};
    // D2 confirms a write and logs two lines, where D1 above is a plain reply and logs one.
    QTest::newRow("name updated") << QStringList{"D2 05" + loop}
                                  << QStringList{"edAntName5=Loop      "}
                                  << QStringList{"Antenna name #5 updated", "Antenna name #5 rcvd"};
    // The device's name is shown as it arrives, whatever its length: the field's ten-character
    // limit is for typing only.
    QTest::newRow("name longer than ten characters")
        << QStringList{"D1 05" + QString::fromLatin1(QByteArray("Loop antenna").toHex())}
        << QStringList{"edAntName5=Loop antenna"} << QStringList{"Antenna name #5 rcvd"};
    // Numbers run from 1 to 12; 0 and 0D = 13 lie just outside and are dropped without a line.
    QTest::newRow("name of antenna 0 or 13")
        << QStringList{"D1 00" + loop, "D1 0D" + loop} << QStringList{} << QStringList{};
    // One byte leads, then twelve follow, one for each band. The ninth, 15 m, is 00 and shows No
    // Antenna; the tenth, 12 m, is 01.
    QTest::newRow("band antennas") << QStringList{"A2 00010203040506070800010203"}
                                   << QStringList{"se15=No Antenna", "se12=" + Padded("Antenna 1")}
                                   << QStringList{"Antenna data received"};
    // A leading byte of 02 adds the line about the defaults before the usual one; with 00, as in
    // the row above, only the usual line appears.
    QTest::newRow("band antennas after defaults")
        << QStringList{"A1 02000000000000000000000000"} << QStringList{"se6=No Antenna"}
        << QStringList{"Antenna data set to defaults", "Antenna data received"};
    // Sources 1 to 12 are the antennas and 13 to 20 the segments, so 0E = 14 is Segment 2.
    QTest::newRow("relay mask of segment 2") << QStringList{"A7 0E0001"} << QStringList{}
                                             << QStringList{"Relay data for Segment 2 updated"};
    // 15 hex is 21, one past the last segment; the third message has one mask byte where two are
    // needed.
    QTest::newRow("relay source 0 or 21")
        << QStringList{"A6 000001", "A6 150001", "A6 0200"} << QStringList{} << QStringList{};
    QTest::newRow("band limit") << QStringList{"AA 0107D0"} << QStringList{"ed160=2000"}
                                << QStringList{"Upper limit for 160M received"};
    // Bands 0 and 13 do not exist and the last message lacks a byte, so ed160 still shows the 2000
    // of the row above.
    QTest::newRow("band limit of band 0 or 13") << QStringList{"AA 0007D0", "AB 0D07D0", "AA 0107"}
                                                << QStringList{"ed160=2000"} << QStringList{};
    // 1B58 = 7000 and 1B80 = 7040.
    QTest::newRow("segment") << QStringList{"B1 031B581B80"}
                             << QStringList{"edStart3=7000", "edStop3=7040"}
                             << QStringList{"Freq segment #3 updated"};
    // There are eight segments, and the second message lacks the last byte of its end value.
    // Segment 3 keeps what the row above gave it.
    QTest::newRow("segment 9 or short")
        << QStringList{"B0 0936B036F6", "B0 0336B036"}
        << QStringList{"edStart3=7000", "edStop3=7040"} << QStringList{};
}

void TestPagesEdits::deviceMessagesShowOnPage() {
    QFETCH(QStringList, frames);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, logged);
    const int before = int(m_rig->Log().size());
    for (const QString& frame : frames)
        m_rig->Sim.Command(QStringLiteral("frame ") + frame);
    // A last message whose line closes the span: everything before it has been handled.
    m_rig->Sim.Command(QStringLiteral("frame A9"));
    const QString closing = QStringLiteral("Radio configuration updated");
    // The size check is needed because the row before ended with this same closing line; without
    // it the wait could end before the new messages were handled. It also ensures that constLast
    // is not called on an empty log.
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->Log().size() > before && m_rig->Log().constLast() == closing,
                             10000);
    // The whole span is compared, so a message that should be ignored fails the row if it logs
    // even one line.
    QCOMPARE(m_rig->Log().mid(before), logged + QStringList{closing});
    for (const QString& check : shown) {
        const QString name = check.section(QLatin1Char('='), 0, 0);
        QWidget* control = Control(name);
        QVERIFY2(control, qPrintable(name));
        QString text = Shown(control);
        // Shown gives its marker text for a check box, so the text is replaced here.
        if (auto* box = qobject_cast<QCheckBox*>(control))
            text = box->isChecked() ? QStringLiteral("ticked") : QStringLiteral("clear");
        QCOMPARE(text, check.section(QLatin1Char('='), 1));
    }
}

void TestPagesEdits::civNotices_data() {
    QTest::addColumn<QStringList>("frames");
    // Runs parallel to frames: entry i belongs to frame i.
    QTest::addColumn<QStringList>("notices"); // the notice each frame brings, "" for none
    QTest::addColumn<QString>("civ");         // edCIV once the notices are closed
    QTest::newRow("waiting, then found")
        << QStringList{"C8", "C9 5E"}
        << QStringList{"Turn VFO knob to acquire Icom CI-V address", "Icom CI-V address set to 5E"}
        << "5E";
    // C9 without an address must bring no dialog and leave the field empty. The C8 after it shows
    // that the window went on to handle the next message.
    QTest::newRow("found without an address")
        << QStringList{"C9", "C8"} << QStringList{"", "Turn VFO knob to acquire Icom CI-V address"}
        << "";
}

void TestPagesEdits::civNotices() {
    QFETCH(QStringList, frames);
    QFETCH(QStringList, notices);
    QFETCH(QString, civ);
    TfmMain& w = *m_rig->W;
    // A type other than Icom: the address found is shown all the same.
    Select(w.cbRadioType, QStringLiteral("Kenwood (IF)"));
    // Emptied so that a text seen later can only come from the messages of this row.
    w.edCIV->clear();
    QStringList shown;
    // The marker tells a notice that never opened from one that opened while the field was empty.
    QString civWhileOpen = QStringLiteral("<not shown>");
    QList<TDialogScript::TStep> steps;
    // Only a frame with a notice gets a step, so the script is done after exactly that many
    // dialogs. Each step notes the field's text before it closes the dialog, and the last notice's
    // reading is the one kept.
    for (const QString& notice : notices)
        if (!notice.isEmpty())
            steps << [&](QWidget* dialog) {
                civWhileOpen = w.edCIV->text();
                Answer::Click("BitBtn1", &shown)(dialog);
            };
    TDialogScript script(steps);
    int expected = 0;
    for (int i = 0; i < frames.size(); ++i) {
        m_rig->Sim.Command(QStringLiteral("frame ") + frames[i]);
        // Each notice is closed before the next message comes.
        if (notices[i].isEmpty())
            continue;
        // Counts the notices due so far; waiting for that many answers keeps two notices from
        // being open at once.
        ++expected;
        QTRY_COMPARE_WITH_TIMEOUT(script.Answered(), expected, 10000);
    }
    // The empty entries stood for frames without a notice; with them gone, the list can be
    // compared with the texts the dialogs showed.
    notices.removeAll(QString());
    QCOMPARE(shown, notices);
    QCOMPARE(civWhileOpen, QString()); // the field changes once the notice is closed
    QCOMPARE(w.edCIV->text(), civ);
}

QTEST_MAIN(TestPagesEdits)
#include "tst_pages_edits.moc"
