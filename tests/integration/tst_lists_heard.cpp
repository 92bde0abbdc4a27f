// The lists and the log as a keyboard and a screen reader meet them: the port list keeps the
// keyboard's place over a refresh and tells the link's state; each log entry reads as one line;
// the pages and their fields are named as their tabs and captions show them.
#include "Announcer.h"
#include "Uploader.h"
#include "tst_pages_fixture.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

class TestListsHeard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refreshKeepsKeyboardPlace_data();
    void refreshKeepsKeyboardPlace();
    void portListTellsLinkState();
    void logEntryReadsAsOneLine_data();
    void pagesNamedByTheirTabs_data();
    void pagesNamedByTheirTabs();
    void bandLimitFieldNamedInFull();
    void typedFirmwarePath_data();
    void typedFirmwarePath();
    void longRelayNameCutWithEllipsis();
    void relaysSayToChooseASource();
    void firmwarePageOnSilver();
    void clearSaysSo();
    void logEntryReadsAsOneLine();
    void logKeyboardMovesByEntry_data();
    void logKeyboardMovesByEntry();

private:
    std::unique_ptr<TPagesRig> m_rig;
};

void TestListsHeard::initTestCase() {
    m_rig = std::make_unique<TPagesRig>();
    QVERIFY(m_rig->Connect());
}

void TestListsHeard::cleanupTestCase() {
    m_rig.reset();
}

namespace {

QStringList SelectedTexts(const QListWidget* list) {
    QStringList texts;
    for (const QListWidgetItem* item : list->selectedItems())
        texts << item->text() + (item->font().bold() ? QStringLiteral(" (bold)") : QString());
    return texts;
}

QString CurrentText(const QListWidget* list) {
    return list->currentItem() ? list->currentItem()->text() : QStringLiteral("<none>");
}

} // namespace

void TestListsHeard::refreshKeepsKeyboardPlace_data() {
    QTest::addColumn<QString>("current"); // the entry the keyboard is on: "port" for the port
    QTest::addColumn<QStringList>("refreshed");
    QTest::newRow("on the port in use, a port comes")
        << "port" << QStringList{"Disable", "/dev/ttyS9", "port"};
    QTest::newRow("on another port, one goes")
        << "/dev/ttyS8" << QStringList{"Disable", "/dev/ttyS8", "port"};
}

void TestListsHeard::refreshKeepsKeyboardPlace() {
    QFETCH(QString, current);
    QFETCH(QStringList, refreshed);
    TfmMain& w = *m_rig->W;
    QListWidget* list = w.CommListBox;
    const QString port = m_rig->Sim.Pty();
    current.replace(QLatin1String("port"), port);
    refreshed.replaceInStrings(QStringLiteral("port"), port);
    w.Supervisor.ReplacePortList(QStringList{"Disable", "/dev/ttyS8", "/dev/ttyS7", port});
    list->setFocus();
    QVERIFY(list->hasFocus());
    list->setCurrentItem(list->findItems(current, Qt::MatchExactly).value(0),
                         QItemSelectionModel::NoUpdate);
    QCOMPARE(CurrentText(list), current);

    w.Supervisor.ReplacePortList(refreshed);
    QCOMPARE(CurrentText(list), current);
    QCOMPARE(SelectedTexts(list), QStringList{port + " (bold)"});
    w.btnClear->setFocus();
}

void TestListsHeard::portListTellsLinkState() {
    TfmMain& w = *m_rig->W;
    const QString description =
        QAccessible::queryAccessibleInterface(w.CommListBox)->text(QAccessible::Description);
    QCOMPARE(description,
             QStringLiteral("Link to the device: connected. Using ") + m_rig->Sim.Pty());
}

void TestListsHeard::logEntryReadsAsOneLine_data() {
    QTest::addColumn<int>("boundary");
    QTest::newRow("line") << int(QAccessible::LineBoundary);
    QTest::newRow("paragraph") << int(QAccessible::ParagraphBoundary);
}

void TestListsHeard::logEntryReadsAsOneLine() {
    QFETCH(int, boundary);
    const auto type = QAccessible::TextBoundaryType(boundary);
    TfmMain& w = *m_rig->W;
    w.btnClearClick();
    // Entries far wider than the narrow log, which wraps them.
    const QString first =
        QStringLiteral("Link lost: port /dev/ttyUSB0 is gone (adapter unplugged?)");
    const QString second = QStringLiteral("Relay data for Antenna 4  received");
    w.AppendLog(first);
    w.AppendLog(second);
    QVERIFY(w.MsgMemo->document()->firstBlock().layout()->lineCount() > 1);
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(w.MsgMemo)->textInterface();
    QVERIFY(text);
    int start = -1, end = -1;
    // Anywhere in the first entry, its last word too, and at its start.
    for (int offset : {0, int(first.size()) - 3}) {
        QCOMPARE(text->textAtOffset(offset, type, &start, &end), first + QLatin1Char('\n'));
        QCOMPARE(start, 0);
    }
    const int secondAt = int(first.size()) + 1;
    QCOMPARE(text->textAtOffset(secondAt + 20, type, &start, &end), second);
    QCOMPARE(start, secondAt);
    // The end of the log reads its last entry; the one before and after step by entries.
    QCOMPARE(text->textAtOffset(text->characterCount(), type, &start, &end), second);
    QCOMPARE(text->textAfterOffset(3, type, &start, &end), second);
    QCOMPARE(text->textBeforeOffset(secondAt + 2, type, &start, &end), first + QLatin1Char('\n'));
    // Words are found within the entry.
    QCOMPARE(text->textAtOffset(secondAt + 1, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("Relay "));
}

void TestListsHeard::logKeyboardMovesByEntry_data() {
    QTest::addColumn<int>("reason");
    QTest::newRow("Tab") << int(Qt::TabFocusReason);
    QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason);
}

// The log reached by the keyboard has its caret on the newest entry, wherever it was left,
// and a screen reader reads that entry whole; Up and Down move from entry to entry, each read
// whole, however the narrow log wraps it, and stop at the first and the last.
void TestListsHeard::logKeyboardMovesByEntry() {
    QFETCH(int, reason);
    TfmMain& w = *m_rig->W;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QPlainTextEdit* log = w.MsgMemo;
    w.btnClearClick();
    const QStringList entries{
        QStringLiteral("Link lost: port /dev/ttyUSB0 is gone (adapter unplugged?)"),
        QStringLiteral("Upper limit for 30M updated"),
        QStringLiteral("Relay data for Antenna 4  received, its mask and its name as well")};
    w.AppendLog(entries[0]);
    w.AppendLog(entries[1]);
    // The caret left on the first entry, by a click or an earlier visit; a new entry comes.
    log->moveCursor(QTextCursor::Start);
    w.btnClear->setFocus();
    w.AppendLog(entries[2]);
    QVERIFY(log->document()->lastBlock().layout()->lineCount() > 1);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(log)->textInterface();
    QVERIFY(text);
    // The entry a screen reader reads at the caret, without its line end.
    const auto atCaret = [&] {
        int start = -1, end = -1;
        return text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end)
            .trimmed();
    };
    log->setFocus(Qt::FocusReason(reason));
    QVERIFY(log->hasFocus());
    QCOMPARE(atCaret(), entries[2]);
    const QList<QPair<Qt::Key, int>> steps{{Qt::Key_Up, 1},   {Qt::Key_Up, 0},   {Qt::Key_Up, 0},
                                           {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}};
    for (const auto& [key, entry] : steps) {
        QTest::keyClick(log, key);
        QCOMPARE(atCaret(), entries[entry]);
        // From the entry's start: the next Up reaches the entry above in one step.
        QCOMPARE(log->textCursor().positionInBlock(), 0);
    }
    // The log still takes no typing.
    QTest::keyClicks(log, "xy");
    QCOMPARE(log->toPlainText(), entries.join(QLatin1Char('\n')));
}

void TestListsHeard::pagesNamedByTheirTabs_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("caption");
    QTest::newRow("radio") << "gbRadioOptions"
                           << "Radio"
                           << "Radio Options Configuration";
    QTest::newRow("names") << "gbNames"
                           << "Names"
                           << "Antenna Names";
    QTest::newRow("assign antennas") << "gbAntennas"
                                     << "Assign Antennas"
                                     << "Default Antennas";
    QTest::newRow("relays") << "gbRelays"
                            << "Relays"
                            << "Relay Assignments (Click and hold to set relay names)";
    QTest::newRow("band limits") << "gbBandLimits"
                                 << "Band limits"
                                 << "Band Segments";
    QTest::newRow("firmware") << "gbFirmware"
                              << "Firmware"
                              << "Firmware Update";
}

// The group a screen reader names on the way into a page is named by the page's tab; the
// caption on screen stays as it is, and is the group's description.
void TestListsHeard::pagesNamedByTheirTabs() {
    QFETCH(QString, group);
    QFETCH(QString, tab);
    QFETCH(QString, caption);
    auto* box = m_rig->W->findChild<QGroupBox*>(group);
    QVERIFY(box);
    QCOMPARE(box->title(), caption);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box);
    QCOMPARE(read->text(QAccessible::Name), tab);
    QCOMPARE(read->text(QAccessible::Description), caption);
}

// A band limit is read by its full name, not by the label beside it ("160:"), and not as
// read only: Enter edits it.
void TestListsHeard::bandLimitFieldNamedInFull() {
    QAccessibleInterface* field =
        QAccessible::queryAccessibleInterface(m_rig->W->BandLimitEdits[1]);
    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Upper limit for 160 m (kHz)"));
    QVERIFY(field->relations(QAccessible::Label).isEmpty());
    QVERIFY(!field->state().readOnly);
    QVERIFY(field->state().editable); // a screen reader reads a text not editable as read only
    QVERIFY(field->actionInterface());
    QVERIFY(!field->actionInterface()->actionNames().isEmpty());
}

void TestListsHeard::typedFirmwarePath_data() {
    QTest::addColumn<QString>("typed"); // "FILE" stands for a file that is there
    QTest::addColumn<bool>("chosen");
    QTest::newRow("a file that is there") << "FILE" << true;
    QTest::newRow("no such file") << "FILE.missing" << false;
    QTest::newRow("a folder") << "DIR" << false;
}

// A path typed into the Firmware page's file field and taken with Enter is checked as the
// dialog's choice is, and the outcome is said.
void TestListsHeard::typedFirmwarePath() {
    QFETCH(QString, typed);
    QFETCH(bool, chosen);
    TfmMain& w = *m_rig->W;
    TfrmUploader* page = w.frmUploader1;
    page->HexFileChosen = false;
    page->HexFileName.clear();
    page->btnStart->setEnabled(false);
    const QString file = m_rig->Dir.filePath(QStringLiteral("ZT-3typed.hex"));
    {
        QFile hex(file);
        QVERIFY(hex.open(QIODevice::WriteOnly));
        hex.write(":00000001FF\r\n");
    }
    typed.replace(QLatin1String("FILE"), file).replace(QLatin1String("DIR"), m_rig->Dir.path());
    w.ConfigPages->setCurrentWidget(w.TabSheet1);
    page->edFilename->setFocus();
    page->edFilename->setText(typed);
    QStringList shown;
    TDialogScript script({[&shown](QWidget* dialog) {
        shown << DialogTexts(dialog);
        static_cast<QDialog*>(dialog)->accept();
    }});
    QTest::keyClick(page->edFilename, Qt::Key_Return);
    QCOMPARE(page->HexFileChosen, chosen);
    QCOMPARE(page->btnStart->isEnabled(), chosen);
    if (chosen) {
        QCOMPARE(page->HexFileName, file);
        QCOMPARE(page->edFilename->text(), QStringLiteral("ZT-3typed.hex"));
        QTRY_COMPARE_WITH_TIMEOUT(w.Announcer->Spoken(),
                                  QStringLiteral("Firmware file ZT-3typed.hex chosen, 13 bytes"),
                                  5000);
        QCOMPARE(script.Answered(), 0);
    } else {
        QCOMPARE(script.Answered(), 1);
        QCOMPARE(shown, QStringList{"File not found: " + typed});
    }
}

// A relay name too long for its panel is drawn cut with an ellipsis, the whole name in the
// panel's tool tip; a short one has none.
void TestListsHeard::longRelayNameCutWithEllipsis() {
    TfmMain& w = *m_rig->W;
    const QString longName = QStringLiteral("Four-square array north-east");
    {
        QFile ini(w.IniFileName);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[Radio-1]\nRelay-2=" + longName + "\nRelay-3=Beam\n").toUtf8());
    }
    w.LoadRelayNames();
    w.ConfigPages->setCurrentWidget(w.shRelays);
    TPanelButton* cut = w.RelayPanels[2];
    QCOMPARE(cut->text(), longName);
    QVERIFY(cut->IsElided());
    QCOMPARE(cut->toolTip(), longName);
    QVERIFY(!w.RelayPanels[3]->IsElided());
    QCOMPARE(w.RelayPanels[3]->toolTip(), QString());
    // What is drawn is the name's start and an ellipsis, inside the panel.
    const QString drawn =
        cut->fontMetrics().elidedText(longName, Qt::ElideRight, cut->contentsRect().width() - 4);
    QVERIFY(drawn.endsWith(QChar(0x2026)));
}

// Until a source is chosen the relays show nothing; the page says to choose one, on screen and
// to a screen reader on the list.
void TestListsHeard::relaysSayToChooseASource() {
    TfmMain& w = *m_rig->W;
    w.ConfigPages->setCurrentWidget(w.shNames);
    w.ConfigPages->setCurrentWidget(w.shRelays);
    auto* hint = w.findChild<QLabel*>(QStringLiteral("lblChooseSource"));
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    const QString say =
        QStringLiteral("Choose an antenna or segment on the left to see its relays");
    QCOMPARE(hint->text(), say);
    QCOMPARE(QAccessible::queryAccessibleInterface(w.lbAntennas)->text(QAccessible::Description),
             say);
    QListWidget* list = w.lbAntennas;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QVERIFY(!hint->isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(w.lbAntennas)->text(QAccessible::Description),
             QString());
}

// The Firmware page is silver around its frame, as the other pages are inside their groups.
void TestListsHeard::firmwarePageOnSilver() {
    TfmMain& w = *m_rig->W;
    w.ConfigPages->setCurrentWidget(w.TabSheet1);
    const QImage page = w.TabSheet1->grab().toImage();
    QCOMPARE(page.pixelColor(3, page.height() - 3), QColor(192, 192, 192));
    QCOMPARE(page.pixelColor(page.width() - 3, 3), QColor(192, 192, 192));
}

// Clear empties the log away from the button that has the focus: it is said.
void TestListsHeard::clearSaysSo() {
    TfmMain& w = *m_rig->W;
    w.AppendLog(QStringLiteral("Something to clear"));
    QTest::mouseClick(w.btnClear, Qt::LeftButton);
    QCOMPARE(w.MsgMemo->toPlainText(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(w.Announcer->Spoken(), QStringLiteral("Messages cleared"), 5000);
}

QTEST_MAIN(TestListsHeard)
#include "tst_lists_heard.moc"
