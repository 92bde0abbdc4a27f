// The window for a user with a screen reader or the keyboard alone, through the real window
// and its accessibility interfaces: the outcomes that are announced (and the connect burst
// that is not), renaming a relay at once, the relay panels' focus frame and checked state, the
// fields' Edit action, combo boxes named by their label, and the keyboard faults mended
// (file dialog completion, Ctrl+Tab, the port in use, Alt+letter on a combo box, the desktop
// entry and icon).
#include "Announcer.h"
#include "Desktop.h"
#include "IniFile.h"
#include "IntelHexText.h"
#include "Uploader.h"
#include "tst_pages_fixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>

namespace {

QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// What a screen reader is told by notifications shown, in order: the text each one read
// when it appeared. (Showing a widget is what sends the accessibility event to a screen
// reader; offscreen, Qt sends none, so the showing itself is watched.)
QStringList g_announced;

class TAnnouncementLog : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<TAnnouncer*>(watched)) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(watched);
            if (iface && iface->role() == QAccessible::Notification)
                g_announced << iface->text(QAccessible::Name);
        }
        return false;
    }
};

// Lets the announcer's gathering time run out, as the event loop does between a user's acts.
bool WaitForAnnouncement(const QString& text) {
    return QTest::qWaitFor([&] { return g_announced.join(QLatin1Char('|')).contains(text); },
                           10000);
}

// Lets what the window's announcer gathers go out (it may hold lines for up to a second), so
// that what was said so far is all said: by its own sign, not a guess at its timers.
bool AnnouncerDone(TfmMain& w) {
    QCoreApplication::processEvents(); // a line said from a queued call is gathered first
    return QTest::qWaitFor([&] { return !w.Announcer->Gathering(); }, 10000);
}

// The window's tick, as many times as the connect sequence's replies need to count as over.
void Ticks(TfmMain& w, int n) {
    for (int i = 0; i < n; ++i)
        w.Timer1Timer();
}

// Pixels of colour in image.
int PixelsOf(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == colour ? 1 : 0;
    return n;
}

} // namespace

class TestAccess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void outcomesAreAnnounced_data();
    void outcomesAreAnnounced();
    void connectBurstIsNotAnnouncedLineByLine();
    void firmwareOutcomeIsAnnounced();
    void lostLinkSaysWhy_data();
    void lostLinkSaysWhy();
    void relayRenamesAtOnce_data();
    void relayRenamesAtOnce();
    void relayPanelShowsFocusAndChecked();
    void fieldsOfferEditAction_data();
    void fieldsOfferEditAction();
    void comboBoxesReadWithTheirLabel_data();
    void comboBoxesReadWithTheirLabel();
    void altLetterLeavesComboValue();
    void comboChangeIsSpoken_data();
    void framesAroundControlsPassSilent();
    void comboChangeIsSpoken();
    void ctrlTabStepsPagesNotTheLog_data();
    void ctrlTabStepsPagesNotTheLog();
    void ctrlTabSaysTheTab_data();
    void ctrlTabSaysTheTab();
    void portInUseStaysMarked();
    void typedFileNameLeavesNoPopup();
    void oneReturnSubmits_data();
    void oneReturnSubmits();
    void missingFileSaysWhy();
    void iconDesktopEntryAndNoQtProjectFile();

private:
    std::unique_ptr<TPagesRig> m_rig;
    QTemporaryDir m_configHome;
    TAnnouncementLog m_announcementLog;
};

void TestAccess::initTestCase() {
    // Qt's file dialog would write into the user's configuration folder: here, one of the test's.
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
    qApp->installEventFilter(&m_announcementLog);
    m_rig = std::make_unique<TPagesRig>();
    QVERIFY(m_rig->Connect());
}

void TestAccess::cleanupTestCase() {
    m_rig.reset();
}

void TestAccess::init() {
    // The connect sequence's replies are over, and nothing said before counts.
    Ticks(*m_rig->W, 12);
    m_rig->W->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_rig->W.get()));
    QVERIFY(AnnouncerDone(*m_rig->W));
    g_announced.clear();
}

void TestAccess::outcomesAreAnnounced_data() {
    QTest::addColumn<QString>("act");
    QTest::addColumn<QString>("said");
    QTest::newRow("band limit edited") << "limit 30"
                                       << "Upper limit for 30M updated";
    QTest::newRow("relay data loaded") << "load relays"
                                       << "Relay data for ";
    QTest::newRow("antenna name written") << "name 2"
                                          << "Antenna name #2 updated";
}

// Each outcome a user waits for reaches a screen reader as a notification, though it appears
// on a control without the focus.
void TestAccess::outcomesAreAnnounced() {
    QFETCH(QString, act);
    QFETCH(QString, said);
    TfmMain& w = *m_rig->W;
    if (act == "limit 30") {
        TDialogScript script({Answer::Type({{"edFreq", "10150"}}, "BitBtn1")});
        w.BandLimitEdits[6]->setFocus();
        QTest::keyClick(w.BandLimitEdits[6], Qt::Key_Return);
        QCOMPARE(script.Answered(), 1);
    } else if (act == "load relays") {
        QTest::mouseClick(w.btnLoadRelays, Qt::LeftButton);
    } else if (act == "name 2") {
        TDialogScript script({Answer::Type({{"edName", "Dipole"}}, "BitBtn1")});
        QTest::keyClick(w.AntennaNameEdits[2], Qt::Key_Return);
        QCOMPARE(script.Answered(), 1);
    }
    QVERIFY2(WaitForAnnouncement(said), qPrintable(g_announced.join(" | ")));
}

// Connecting fills every page; a screen reader hears that the link is up, not forty lines.
// Leaving the port is said too.
void TestAccess::connectBurstIsNotAnnouncedLineByLine() {
    TPagesRig rig;
    g_announced.clear();
    QVERIFY(rig.Connect());
    rig.W->Timer1->start();
    QVERIFY(rig.Log().size() > 20);
    QVERIFY2(WaitForAnnouncement("Connected"), qPrintable(g_announced.join(" | ")));
    Ticks(*rig.W, 12);
    QVERIFY(AnnouncerDone(*rig.W));
    // Only the link state was said: no line of the sequence, and no "Disconnected" when the
    // connect polls run out while the sequence still loads the pages.
    QCOMPARE(g_announced.join(" | "), QString("Connected"));
    // The next line the user's own request brings is said again.
    QTest::mouseClick(rig.W->btnLoadRelays, Qt::LeftButton);
    QVERIFY2(WaitForAnnouncement("Relay data for "), qPrintable(g_announced.join(" | ")));
    rig.W->CommListBox->setCurrentRow(0);
    rig.W->CommListBoxClick();
    QVERIFY2(WaitForAnnouncement("Disconnected"), qPrintable(g_announced.join(" | ")));
}

void TestAccess::firmwareOutcomeIsAnnounced() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link", "--announce-delay-ms", "50"}));
    QTemporaryDir dir;
    const QString hex = dir.filePath("ZT-3test.hex");
    QFile file(hex);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(HexText(QByteArray(300, '\x5A')));
    file.close();
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.CommListBox->addItem(sim.Port());
    w.CommListBox->setCurrentRow(w.CommListBox->count() - 1);
    w.CommListBoxClick();
    w.ConfigPages->setCurrentWidget(w.TabSheet1);
    w.frmUploader1->ChooseFile(hex);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.frmUploader1->btnStart->setFocus();
    g_announced.clear();
    w.frmUploader1->btnStartClick();
    QCOMPARE(w.frmUploader1->lblMessage->text(), QString("Update complete"));
    // The keyboard is where it was, on Start, not nowhere (where Tab would go to the port list).
    QCOMPARE(QApplication::focusWidget(), w.frmUploader1->btnStart);
    QVERIFY2(WaitForAnnouncement("Update complete. Focus on Start firmware update"),
             qPrintable(g_announced.join(" | ")));
    QVERIFY2(WaitForAnnouncement("Update complete"), qPrintable(g_announced.join(" | ")));
    // The phases were said on the way, the page counts were not.
    QVERIFY2(g_announced.join(" | ").contains("Waiting for button press"),
             qPrintable(g_announced.join(" | ")));
    QVERIFY2(!g_announced.join(" | ").contains("Writing page"),
             qPrintable(g_announced.join(" | ")));
}

void TestAccess::lostLinkSaysWhy_data() {
    QTest::addColumn<QString>("cause"); // a simulator command, or the user's "Disable"
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("maxTicks");
    QTest::newRow("device silent") << "silent on"
                                   << "no reply from the device on" << 301;
    QTest::newRow("adapter unplugged") << "vanish"
                                       << "is gone" << 3;
    QTest::newRow("user chose Disable") << "Disable" << QString() << 1;
}

// A link lost by itself is said once with what was lost and why, and logged (a port gone at
// once, not at the time-out); the port the user left for "Disable" is no longer shown in use.
void TestAccess::lostLinkSaysWhy() {
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    QFETCH(int, maxTicks);
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Listed as a port named on the command line, so that every refill of the list keeps it.
    w.AddCommandLinePorts({sim.Port()});
    w.RefreshPortList();
    w.CommListBox->setCurrentItem(w.CommListBox->findItems(sim.Port(), Qt::MatchExactly).value(0));
    w.CommListBoxClick();
    QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.SegmentStopEdits[8]->text().isEmpty(), 10000);
    w.Timer1->stop();
    Ticks(w, 12);
    QVERIFY(AnnouncerDone(w));
    g_announced.clear();
    const QString logBefore = w.MsgMemo->toPlainText();

    if (cause == "Disable") {
        w.CommListBox->setCurrentRow(0);
        w.CommListBoxClick();
    } else {
        sim.Command(cause);
        if (cause == "vanish")
            QTRY_VERIFY_WITH_TIMEOUT(w.Link.Serial.Lost(), 5000);
    }
    int tick = 0;
    while (w.Supervisor.LinkState != lsDisconnected && tick < 400) {
        w.Timer1Timer();
        QCoreApplication::processEvents();
        ++tick;
    }
    QVERIFY2(tick <= maxTicks, qPrintable(QString::number(tick)));
    Ticks(w, 2);

    const QString logged = w.MsgMemo->toPlainText().mid(logBefore.size());
    if (!reason.isEmpty()) {
        QVERIFY(WaitForAnnouncement(reason));
        QCOMPARE(g_announced.join(" | ").count(reason), 1);
        QVERIFY2(g_announced.join(" | ").contains(sim.Port()), qPrintable(g_announced.join(" | ")));
        QCOMPARE(logged.count(reason), 1);
        QVERIFY2(!g_announced.contains("Disconnected"), qPrintable(g_announced.join(" | ")));
    } else {
        QVERIFY2(!logged.contains("Link lost"), qPrintable(logged));
    }
    // The port list as it is: a port that is gone or left is not marked in use.
    const QList<QListWidgetItem*> items = w.CommListBox->findItems(sim.Port(), Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    // A port gone stays held (and marked) until the user picks another entry, as it is.
    const bool stillOpen = cause != "Disable";
    QCOMPARE(items.first()->font().bold(), stillOpen);
    QCOMPARE(items.first()->data(Qt::AccessibleDescriptionRole).toString(),
             stillOpen ? QString("In use") : QString());
}

void TestAccess::relayRenamesAtOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("F2") << "F2";
    QTest::newRow("Shift+F10") << "Shift+F10";
    QTest::newRow("context-menu key") << "Menu";
    QTest::newRow("accessibility action") << "action";
    QTest::newRow("long Space hold") << "hold";
}

// F2, the context-menu key and the panel's Rename action open the name dialog at once; the
// long press still does. The mask stays, and nothing goes to the device.
void TestAccess::relayRenamesAtOnce() {
    QFETCH(QString, how);
    TfmMain& w = *m_rig->W;
    w.ConfigPages->setCurrentWidget(w.shRelays);
    TPanelButton* panel = w.RelayPanels[5];
    const quint16 mask = w.Relays.RelayMasks[w.Relays.SelectedSource];
    const bool modified = w.Relays.RelaysModified;
    const QString name = "Beam " + how;
    QStringList asked;
    TDialogScript script({Answer::Type({{"edInput", name}}, "btnOk", &asked)});
    m_rig->Mark();
    panel->setFocus();
    if (how == "F2") {
        QTest::keyClick(panel, Qt::Key_F2);
    } else if (how == "Shift+F10") {
        QTest::keyClick(panel, Qt::Key_F10, Qt::ShiftModifier);
    } else if (how == "Menu") {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, panel->rect().center(),
                                panel->mapToGlobal(panel->rect().center()));
        QApplication::sendEvent(panel, &event);
    } else if (how == "action") {
        QAccessibleActionInterface* actions = Accessible(panel)->actionInterface();
        QVERIFY(actions->actionNames().contains(TPanelButton::RenameAction()));
        actions->doAction(TPanelButton::RenameAction());
        // The action returns at once; the dialog opens from the event loop.
        QCOMPARE(script.Answered(), 0);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTRY_COMPARE(script.Answered(), 1);
    } else {
        QTest::keyPress(panel, Qt::Key_Space);
        Ticks(w, 21);
        QTest::keyRelease(panel, Qt::Key_Space);
    }
    QCOMPARE(script.Answered(), 1);
    QCOMPARE(asked, (QStringList{"Name for relay 5"}));
    QCOMPARE(panel->text(), name);
    QCOMPARE(TIniFile(w.IniFileName).ReadString("Radio-1", "Relay-5", QString()), name);
    QCOMPARE(w.Relays.RelayMasks[w.Relays.SelectedSource], mask);
    QCOMPARE(w.Relays.RelaysModified, modified);
    QCOMPARE(m_rig->RequestsSinceMark().size(), 0);
    // The keyboard's way to a name is told, not only the mouse's "Click and hold": once, on
    // the first relay, not on every one.
    QVERIFY2(Accessible(w.RelayPanels[1])->text(QAccessible::Description).contains("F2"),
             qPrintable(Accessible(w.RelayPanels[1])->text(QAccessible::Description)));
    QVERIFY2(!Accessible(panel)->text(QAccessible::Description).contains("F2"),
             qPrintable(Accessible(panel)->text(QAccessible::Description)));
}

void TestAccess::relayPanelShowsFocusAndChecked() {
    TfmMain& w = *m_rig->W;
    w.ConfigPages->setCurrentWidget(w.shRelays);
    TPanelButton* panel = w.RelayPanels[3];
    w.btnLoadRelays->setFocus();
    const QImage unfocused = panel->grab().toImage();
    panel->setFocus();
    QVERIFY(panel->hasFocus());
    const QImage focused = panel->grab().toImage();
    QCOMPARE(PixelsOf(unfocused, Look::FocusFrame), 0);
    // A frame all round: at least the panel's perimeter inside its border.
    QVERIFY2(PixelsOf(focused, Look::FocusFrame) > 2 * (panel->width() + panel->height()),
             qPrintable(QString::number(PixelsOf(focused, Look::FocusFrame))));

    // The mask membership reads as the checked state, and follows a Space click.
    QAccessibleInterface* iface = Accessible(panel);
    const bool was = iface->state().checked;
    QVERIFY(iface->state().checkable);
    QTest::keyClick(panel, Qt::Key_Space);
    QCOMPARE(bool(iface->state().checked), !was);
    QCOMPARE(panel->palette().color(QPalette::Window), was ? Look::Silver : Look::LightGreen);
    // The new state is said, in words.
    QVERIFY2(WaitForAnnouncement(was ? "Not in the mask" : "In the mask"),
             qPrintable(g_announced.join(" | ")));
    QTest::keyClick(panel, Qt::Key_Space);
    QCOMPARE(bool(iface->state().checked), was);
}

void TestAccess::fieldsOfferEditAction_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("antenna names") << "name"
                                   << "fmAntennaName";
    QTest::newRow("band limits") << "limit"
                                 << "fmGetFreq";
    QTest::newRow("segment starts") << "start"
                                    << "fmSegment";
    QTest::newRow("segment ends") << "stop"
                                  << "fmSegment";
}

// Every field that opens an editor says that Enter edits it, and its Edit action opens the
// editor as Enter does; Cancel leaves it as it was.
void TestAccess::fieldsOfferEditAction() {
    QFETCH(QString, kind);
    QFETCH(QString, dialog);
    TfmMain& w = *m_rig->W;
    QList<TClickableEdit*> fields;
    for (int n = 1; n <= 12; ++n) {
        if (kind == "name")
            fields << w.AntennaNameEdits[n];
        else if (kind == "limit")
            fields << w.BandLimitEdits[n];
        else if (n <= 8)
            fields << (kind == "start" ? w.SegmentStartEdits[n] : w.SegmentStopEdits[n]);
    }
    for (TClickableEdit* field : fields) {
        QAccessibleInterface* iface = Accessible(field);
        QVERIFY2(iface->text(QAccessible::Description).contains("Enter edits"),
                 qPrintable(field->objectName()));
        QCOMPARE(iface->text(QAccessible::Value), field->text());
        QVERIFY(iface->textInterface());
        QCOMPARE(iface->textInterface()->text(0, field->text().size()), field->text());
        QAccessibleActionInterface* actions = iface->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames().value(0), TClickableEdit::EditAction());
    }
    QStringList opened;
    TDialogScript script({[&opened](QWidget* shown) {
        opened << shown->objectName();
        qobject_cast<QDialog*>(shown)->reject();
    }});
    m_rig->Mark();
    Accessible(fields.last())->actionInterface()->doAction(TClickableEdit::EditAction());
    // The action returns at once; the editor opens from the event loop.
    QVERIFY(opened.isEmpty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTRY_COMPARE(opened, QStringList{dialog});
    QCOMPARE(m_rig->RequestsSinceMark().size(), 0);
}

void TestAccess::comboBoxesReadWithTheirLabel_data() {
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("name");
    QTest::newRow("radio number") << "cbRadioNumber"
                                  << "Radio number";
    QTest::newRow("radio type") << "cbRadioType"
                                << "Radio type";
    QTest::newRow("baud rate") << "cbBaudRate"
                               << "Radio baud rate";
    QTest::newRow("aux output") << "cbAuxRS232"
                                << "Aux RS-232 Output";
    QTest::newRow("160 m band") << "se160"
                                << "160 m band";
    QTest::newRow("30 m band") << "se30"
                               << "30 m band";
    QTest::newRow("6 m band") << "se6"
                              << "6 m band";
}

void TestAccess::comboBoxesReadWithTheirLabel() {
    QFETCH(QString, combo);
    QFETCH(QString, name);
    auto* box = m_rig->W->findChild<QComboBox*>(combo);
    QVERIFY(box);
    QAccessibleInterface* iface = Accessible(box);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Value), box->currentText());
    QVERIFY(iface->textInterface());
    QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
             box->currentText());
    // The list of entries is still there to read.
    QCOMPARE(iface->childCount(), 1);
    QCOMPARE(iface->child(0)->object(), box->view());
}

void TestAccess::comboChangeIsSpoken_data() {
    QTest::addColumn<QString>("combo");
    QTest::newRow("radio type") << "cbRadioType";
    QTest::newRow("baud rate") << "cbBaudRate";
    QTest::newRow("160 m band") << "se160";
}

// An entry changed with the arrow keys reaches a screen reader as selected text put into the
// combo box, which it speaks: the entry reads as selected, whole, before and after a change.
// (Offscreen, Qt sends no accessibility events; the Orca walk hears the change itself.)
void TestAccess::comboChangeIsSpoken() {
    QFETCH(QString, combo);
    TfmMain& w = *m_rig->W;
    auto* box = w.findChild<QComboBox*>(combo);
    QVERIFY(box);
    const int was = box->currentIndex();
    QAccessibleTextInterface* text = Accessible(box)->textInterface();
    for (const int index : {was, was + 1 < box->count() ? was + 1 : was - 1}) {
        box->setCurrentIndex(index);
        QCOMPARE(text->selectionCount(), 1);
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(text->text(start, end), box->currentText());
    }
    box->setCurrentIndex(was);
}

// The frames that add nothing to what the tab and the titled groups say (the pages' stack,
// the firmware page's two frames) read as plain sections, and the pages as fillers, which a
// screen reader passes over; the titled groups still read as such.
void TestAccess::framesAroundControlsPassSilent() {
    TfmMain& w = *m_rig->W;
    const QList<QWidget*> frames{w.ConfigPages->currentWidget()->parentWidget(), w.frmUploader1,
                                 w.frmUploader1->findChild<QFrame*>("Panel1")};
    for (QWidget* frame : frames) {
        QVERIFY(frame);
        QVERIFY2(Accessible(frame)->role() == QAccessible::Section,
                 qPrintable(frame->objectName()));
    }
    // The pages are fillers, but the one without a group around its controls, which reads as
    // that group (named by its tab).
    for (int i = 0; i < w.ConfigPages->count(); ++i)
        QCOMPARE(Accessible(w.ConfigPages->widget(i))->role(),
                 w.ConfigPages->widget(i) == w.TabSheet3 ? QAccessible::Grouping
                                                         : QAccessible::Client);
    QCOMPARE(Accessible(w.gbRelays)->role(), QAccessible::Grouping);
}

// Alt+letter is a shortcut to the user, never the first letter of an entry; a plain letter
// still picks an entry.
void TestAccess::altLetterLeavesComboValue() {
    TfmMain& w = *m_rig->W;
    w.ConfigPages->setCurrentWidget(w.shRadio);
    QComboBox* box = w.cbBaudRate;
    box->setFocus();
    box->setCurrentIndex(0);
    const QString first = box->itemText(0);
    int other = -1;
    for (int i = 1; i < box->count() && other < 0; ++i)
        if (box->itemText(i).at(0) != first.at(0))
            other = i;
    QVERIFY(other > 0);
    const QChar letter = box->itemText(other).at(0);
    QTest::keyClick(box, letter.toLatin1(), Qt::AltModifier);
    QCOMPARE(box->currentIndex(), 0);
    QTest::keyClick(box, letter.toLatin1(), Qt::ControlModifier);
    QCOMPARE(box->currentIndex(), 0);
    QTest::qWait(1100); // the combo box's search forgets the typed letters after a second
    QTest::keyClick(box, letter.toLatin1());
    QCOMPARE(box->currentText().at(0), letter);
    box->setCurrentIndex(0);
}

void TestAccess::ctrlTabStepsPagesNotTheLog_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("a field of the page") << "cbRadioType";
    QTest::newRow("the tab bar") << "tabs";
    QTest::newRow("the message log") << "MsgMemo";
    QTest::newRow("the port list") << "CommListBox";
    QTest::newRow("a band limit field") << "ed30";
    QTest::newRow("a segment field") << "edStart1";
}

// From anywhere in the window Ctrl+Tab shows the next page and puts the focus on it; the
// focus never lands in the message log. Ctrl+Shift+Tab goes back.
void TestAccess::ctrlTabStepsPagesNotTheLog() {
    QFETCH(QString, from);
    TfmMain& w = *m_rig->W;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWidget* start = from == "tabs" ? static_cast<QWidget*>(w.ConfigPages->tabBar())
                                    : w.findChild<QWidget*>(from);
    QVERIFY(start);
    // The page the control is on (the Radio page for the controls outside the pages).
    int page = 0;
    for (int i = 0; i < w.ConfigPages->count(); ++i)
        if (w.ConfigPages->widget(i)->isAncestorOf(start))
            page = i;
    w.ConfigPages->setCurrentIndex(page);
    QWidget* next = w.ConfigPages->widget(page + 1);
    QWidget* here = w.ConfigPages->widget(page);
    start->setFocus();
    QCOMPARE(QApplication::focusWidget(), start);
    // Every widget the focus passes through on the way.
    QStringList passed;
    const auto watch =
        connect(qApp, &QApplication::focusChanged, this, [&passed](QWidget*, QWidget* now) {
            if (now)
                passed << now->objectName();
        });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    disconnect(watch);
    QVERIFY2(!passed.contains("MsgMemo") || from == "MsgMemo", qPrintable(passed.join(' ')));
    QCOMPARE(w.ConfigPages->currentWidget(), next);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY2(focus == w.ConfigPages->tabBar() || (next->isAncestorOf(focus) && focus->isVisible()),
             qPrintable(focus->objectName() + " " + focus->metaObject()->className()));
    QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.ConfigPages->currentWidget(), here);
    focus = QApplication::focusWidget();
    QVERIFY2(focus == w.ConfigPages->tabBar() || (here->isAncestorOf(focus) && focus->isVisible()),
             qPrintable(focus->objectName() + " " + focus->metaObject()->className()));
}

void TestAccess::ctrlTabSaysTheTab_data() {
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("back");
    for (const char* tab :
         {"Radio", "Names", "Assign Antennas", "Relays", "Band limits", "Segments", "Firmware"})
        QTest::newRow(tab) << tab << false;
    QTest::newRow("Firmware, back from Radio") << "Firmware" << true;
    QTest::newRow("Segments, back from Firmware") << "Segments" << true;
}

// A screen reader names the groups around the control the focus comes to, from the outside
// in (Orca: "Band limits panel. Upper limit for 160 m (kHz) text."). After Ctrl+Tab (or
// Ctrl+Shift+Tab) from a field of the page beside it, those groups name the new page by its
// tab, once, on every page.
void TestAccess::ctrlTabSaysTheTab() {
    QFETCH(QString, tab);
    QFETCH(bool, back);
    TfmMain& w = *m_rig->W;
    QTabWidget* pages = w.ConfigPages;
    int index = -1;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == tab)
            index = i;
    QVERIFY(index >= 0);
    const int from = (index + (back ? 1 : -1) + pages->count()) % pages->count();
    pages->setCurrentIndex(from);
    // The first field of the page the keyboard comes from.
    QWidget* start = pages->widget(from)->nextInFocusChain();
    while (!(start->focusPolicy() & Qt::TabFocus) || !start->isVisible())
        start = start->nextInFocusChain();
    start->setFocus(Qt::TabFocusReason);
    QVERIFY2(pages->widget(from)->isAncestorOf(start), qPrintable(start->objectName()));
    if (back)
        QTest::keyClick(start, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    else
        QTest::keyClick(start, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), index);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && pages->widget(index)->isAncestorOf(focus));
    // The names of the groups around the focus, up to the pages.
    QStringList heard;
    QAccessibleInterface* stop = Accessible(pages);
    for (QAccessibleInterface* up = Accessible(focus)->parent(); up && up != stop;
         up = up->parent())
        if (up->role() == QAccessible::Grouping)
            heard.prepend(up->text(QAccessible::Name));
    QVERIFY2(heard.count(tab) == 1, qPrintable(focus->objectName() + ": " + heard.join(" | ")));
}

// The port in use is marked in the list (bold, "In use" to a screen reader), and the
// highlight returns to it when the list loses the focus or is filled again.
void TestAccess::portInUseStaysMarked() {
    TfmMain& w = *m_rig->W;
    QListWidget* list = w.CommListBox;
    const QString port = m_rig->Sim.Pty();
    QListWidgetItem* inUse = list->findItems(port, Qt::MatchExactly).value(0);
    QVERIFY(inUse);
    QVERIFY(inUse->font().bold());
    QCOMPARE(inUse->data(Qt::AccessibleDescriptionRole).toString(), QString("In use"));
    QVERIFY(!list->item(0)->font().bold());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home); // moves the highlight, chooses nothing
    QCOMPARE(list->currentRow(), 0);
    w.btnClear->setFocus();
    QCOMPARE(list->selectedItems().value(0)->text(), port);
    QVERIFY(w.Link.Serial.Active());
    // A refill of the list keeps the mark and the highlight on the port, and the keyboard
    // starts from there when the list has the focus again.
    w.Supervisor.ReplacePortList(QStringList{"Disable", "/dev/ttyS9", port});
    QCOMPARE(list->selectedItems().value(0)->text(), port);
    QVERIFY(list->selectedItems().value(0)->font().bold());
    list->setFocus();
    QCOMPARE(list->currentItem()->text(), port);
}

// A file name typed into the firmware file dialog and taken with Return leaves no completion
// list up: the keyboard reaches the window again.
void TestAccess::typedFileNameLeavesNoPopup() {
    QTemporaryDir dir;
    for (const char* name : {"ZT-3a.hex", "ZT-3b.hex"}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ConfigPages->setCurrentWidget(w.TabSheet1);
    TfrmUploader* page = w.frmUploader1;
    page->OpenDialog()->setDirectory(dir.path());
    bool typed = false;
    QTimer::singleShot(0, &w, [&] {
        QFileDialog* dialog = page->OpenDialog();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setFocus();
        QTest::keyClicks(name, "ZT-3a");
        // The completion list comes up as the name is typed.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 5000);
        QTest::keyClicks(QApplication::activePopupWidget(), ".hex");
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                          : static_cast<QWidget*>(name),
                        Qt::Key_Return);
        typed = true;
        if (dialog->isVisible())
            QTest::keyClick(name, Qt::Key_Return);
    });
    page->edFilenameClick();
    QVERIFY(typed);
    QCOMPARE(page->HexFileName, dir.filePath("ZT-3a.hex"));
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    // Tab moves the focus in the window again.
    page->btnLoadFile->setFocus();
    QTest::keyClick(page->btnLoadFile, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != page->btnLoadFile);
}

// One Return in the file name submits, as in any file dialog, also while the completion list
// is up: the highlighted entry (chosen with the arrow keys) once it is taken into the field, or,
// with none highlighted, the text as typed. The keys come as the window system sends them, to
// the window that has the keyboard, and Qt hands them to the list while it is up.
void TestAccess::oneReturnSubmits_data() {
    QTest::addColumn<QString>("typed"); // "DIR/" stands for the folder's path
    QTest::addColumn<bool>("listUp");   // the completion list is up when Return is pressed
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("chosen"); // empty: the dialog says the file is not there

    QTest::newRow("full path") << "DIR/ZT-3b.hex" << true << 0 << "ZT-3b.hex";
    QTest::newRow("whole name") << "ZT-3b.hex" << true << 0 << "ZT-3b.hex";
    QTest::newRow("prefix, first entry highlighted") << "ZT-3" << true << 1 << "ZT-3a.hex";
    QTest::newRow("prefix, second entry highlighted") << "ZT-3" << true << 2 << "ZT-3b.hex";
    QTest::newRow("prefix, none highlighted") << "ZT-3" << true << 0 << "";
    QTest::newRow("half a name that matches nothing") << "ZT-3c" << false << 0 << "";
}

void TestAccess::oneReturnSubmits() {
    QFETCH(QString, typed);
    QFETCH(bool, listUp);
    QFETCH(int, downs);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    for (const char* name : {"ZT-3a.hex", "ZT-3b.hex"}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    typed.replace("DIR/", dir.path() + '/');
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ConfigPages->setCurrentWidget(w.TabSheet1);
    TfrmUploader* page = w.frmUploader1;
    QFileDialog* dialog = page->OpenDialog();
    dialog->setDirectory(dir.path());
    auto press = [dialog](Qt::Key key) {
        QWindow* focused = QGuiApplication::focusWindow();
        QTest::keyClick(focused ? focused : dialog->windowHandle(), key);
    };
    // A message box the dialog shows: its text is kept, and it is closed.
    QStringList boxes;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, &w, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->accept();
        }
    });
    watch.start();
    bool walked = false;
    auto walk = [&] {
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        // The window shown just before can take the activation back after the dialog has had
        // it; the completion list comes up only in the field that has the keyboard.
        dialog->activateWindow();
        name->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), name);
        for (const QChar c : typed) {
            QWindow* focused = QGuiApplication::focusWindow();
            QTest::keyClick(focused ? focused : dialog->windowHandle(), c.toLatin1());
        }
        QCOMPARE(name->text(), typed);
        // The folder is read in the background: the list is up once it has been.
        if (listUp)
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 5000);
        else
            QCOMPARE(QApplication::activePopupWidget(), nullptr);
        for (int i = 0; i < downs; ++i)
            press(Qt::Key_Down);
        walked = true;
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible() || !boxes.isEmpty(), 5000);
    };
    QTimer::singleShot(0, &w, [&] {
        walk(); // returns early on a failed check: the dialog goes all the same
        if (dialog->isVisible())
            dialog->reject();
    });
    page->edFilenameClick();
    QVERIFY(walked);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    if (chosen.isEmpty()) {
        QCOMPARE(boxes.size(), 1);
        // The typed name, with the dialog's default suffix, and why it was not taken.
        QVERIFY2(boxes.first().startsWith(typed + ".hex\nFile not found"),
                 qPrintable(boxes.first()));
        QVERIFY(page->HexFileName.isEmpty());
    } else {
        QCOMPARE(boxes, QStringList());
        QCOMPARE(page->HexFileName, dir.filePath(chosen));
        QCOMPARE(page->edFilename->text(), chosen);
    }
}

// A name typed for a file that is not there: the file dialog's message box says why, and its
// message reads whole, not only its first line (the file name).
void TestAccess::missingFileSaysWhy() {
    QTemporaryDir dir;
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ConfigPages->setCurrentWidget(w.TabSheet1);
    TfrmUploader* page = w.frmUploader1;
    page->OpenDialog()->setDirectory(dir.path());
    QString spoken;
    QTimer::singleShot(0, &w, [&] {
        QFileDialog* dialog = page->OpenDialog();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setFocus();
        QTest::keyClicks(name, "ZT-3none.hex");
        if (QApplication::activePopupWidget())
            QApplication::activePopupWidget()->hide();
        QTimer::singleShot(0, dialog, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()),
                                     5000);
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text().contains("File not found"))
                    spoken = Accessible(label)->text(QAccessible::Name);
            box->accept();
            QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        });
        QTest::keyClick(name, Qt::Key_Return);
    });
    page->edFilenameClick();
    QVERIFY2(spoken.contains("ZT-3none.hex File not found. Please verify"), qPrintable(spoken));
    QVERIFY(!spoken.contains('\n'));
    QVERIFY(page->HexFileName.isEmpty());
}

void TestAccess::iconDesktopEntryAndNoQtProjectFile() {
    // What the file dialog left from a test before (the tool's start-up had not run there).
    QDir(m_configHome.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_configHome.path()));
    Desktop::Apply();
    // The icon is the tool's own, drawn at the sizes a window manager asks for.
    const QIcon icon = QGuiApplication::windowIcon();
    QVERIFY(!icon.isNull());
    const QImage small = icon.pixmap(32, 32).toImage();
    QCOMPARE(small.size(), QSize(32, 32));
    QCOMPARE(QColor(small.pixel(16, 2)), QColor("#2f3d4c")); // the icon's own ground
    // The desktop entry that is installed.
    QCOMPARE(QGuiApplication::desktopFileName(), QString("kq6setup"));
    QVERIFY(QFile::exists(QStringLiteral(ZT_SOURCE_DIR "/dist/") +
                          QGuiApplication::desktopFileName() + ".desktop"));
    // The file dialog used, and gone: nothing written to the user's configuration folder.
    {
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QFileDialog* dialog = w.frmUploader1->OpenDialog();
        dialog->setDirectory(m_configHome.path());
        QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        dialog->exec();
    }
    QCOMPARE(
        QDir(m_configHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
    QVERIFY(
        !QFile::exists(QSettings(QSettings::UserScope, "QtProject").fileName()) ||
        !QSettings(QSettings::UserScope, "QtProject").fileName().startsWith(m_configHome.path()));
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
