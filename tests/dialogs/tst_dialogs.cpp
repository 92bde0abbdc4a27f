// Tests of the seven modal dialogs, each driven through its Execute the way a page uses it: a
// queued step finds the open modal dialog, looks at it, types and presses what a user would.
#include "Confirm.h"
#include "ErrorDlg.h"
#include "GetFreq.h"
#include "Input.h"
#include "ModalResult.h"
#include "Notifier.h"
#include "antennaname.h"
#include "segment.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QtTest>

#include <functional>

using TTexts = QMap<QString, QString>; // objectName -> text shown

// What a queued step saw while the dialog was open.
struct TSeen {
    // Stays false when the queued step never ran. Tests check it after Execute returns, because
    // the other fields would then hold default values that say nothing about the dialog.
    bool Opened = false;
    QPoint Position;
    // Frame of the main window at the moment of the look, title bar and borders included where the
    // platform draws them. Kept here because a test may move the main window while the dialog is
    // open.
    QRect MainFrame;
    QSize OwnFrame;
    QString FocusName;
    TTexts Texts;
    // A list and not a set, so that a name used twice is still there twice when the uniqueness
    // test counts.
    QStringList AccessibleNames;
};

namespace {

// Collects by object name with a recursive search, so an unnamed label lands under the empty key
// and two controls of one name leave one entry. Button captions are left out. Filled has to list
// exactly the same keys, fixed labels included, because the two maps are compared whole.
TTexts TextsOf(const QDialog* dialog) {
    TTexts texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        texts[label->objectName()] = label->text();
    for (const QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        texts[edit->objectName()] = edit->text();
    for (const QGroupBox* box : dialog->findChildren<QGroupBox*>())
        texts[box->objectName()] = box->title();
    return texts;
}

// Takes every descendant widget, buttons and group boxes included, and keeps empty names so that a
// widget without one shows up as a failure.
QStringList AccessibleNamesOf(const QDialog* dialog) {
    QStringList names;
    for (const QWidget* child : dialog->findChildren<QWidget*>())
        names << child->accessibleName();
    return names;
}

// Runs step on the modal dialog as soon as it is open; gives up (leaving Opened false) if no
// dialog appears within a few hundred passes of the event loop.
void WhenModal(std::function<void(QDialog*)> step, int passes = 500) {
    // The zero timer fires once an event loop runs, and that is the loop inside Execute. WhenModal
    // must therefore be called before Execute, which blocks until the dialog closes. The step may
    // capture the test's locals by reference, since it runs while the test function is still
    // waiting in that call.
    QTimer::singleShot(0, qApp, [step, passes]() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Each miss queues a fresh timer instead of looping here, so that the event loop gets
            // its turn to open the dialog. With passes at 500 the check runs at most 501 times,
            // counting down to 0.
            if (passes > 0)
                WhenModal(step, passes - 1);
            return;
        }
        // The offscreen platform has no window manager to activate a new window.
        dialog->activateWindow();
        // Delivers the activation and focus events caused by activateWindow before the step reads
        // the focus or the position or sends keys.
        QCoreApplication::processEvents();
        step(dialog);
    });
}

// Copies what the tests compare, since Execute returns after the dialog has closed and its focus
// is gone. Call it before Act, which types and closes. The dialog must have a parent, as its frame
// is read without a null check.
void Look(QDialog* dialog, TSeen& seen) {
    seen.Opened = true;
    // For a window, pos() is the corner of the frame and not of the client area, so it goes
    // together with the two frame sizes taken below.
    seen.Position = dialog->pos();
    seen.MainFrame = dialog->parentWidget()->frameGeometry();
    seen.OwnFrame = dialog->frameGeometry().size();
    // With nothing focused the name is empty, which no focus test expects, so a missing focus
    // fails the comparison instead of crashing here.
    seen.FocusName =
        QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    seen.Texts = TextsOf(dialog);
    seen.AccessibleNames = AccessibleNamesOf(dialog);
}

// Types text into the named edit, then finishes the dialog: "click:<button>", "Return",
// "Escape" or "close" (the title-bar button).
void Act(QDialog* dialog, const QString& edit, const QString& text, const QString& finish) {
    // An empty edit name means no typing, and a test that has already entered its text passes it
    // that way.
    if (!edit.isEmpty()) {
        auto* target = dialog->findChild<QLineEdit*>(edit);
        QVERIFY2(target, qPrintable(edit));
        // Keys go straight to the named edit whatever has the focus. They act on its present
        // cursor and selection, so text that is selected gets replaced.
        QTest::keyClicks(target, text);
    }
    // Return and Escape go to the focused widget, so they travel through an edit or a button
    // before the dialog sees them, as real key presses do. The dialog itself gets them when
    // nothing has the focus.
    QWidget* keyTarget = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    if (finish.startsWith(QLatin1String("click:"))) {
        // mid(6) cuts off "click:", which is six characters, so "click:btnOk" looks up the button
        // btnOk.
        auto* button = dialog->findChild<QPushButton*>(finish.mid(6));
        QVERIFY2(button, qPrintable(finish));
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (finish == QLatin1String("Return")) {
        QTest::keyClick(keyTarget, Qt::Key_Return);
    } else if (finish == QLatin1String("Escape")) {
        QTest::keyClick(keyTarget, Qt::Key_Escape);
    } else if (finish == QLatin1String("close")) {
        dialog->close();
    }
    // A finish that worked has already hidden the dialog, and its own result stays. If the dialog
    // ignored the key or click, done(-1) ends the modal loop so that Execute can return and the
    // test can report.
    if (dialog->isVisible())
        dialog->done(-1); // never leave a test hanging in a modal loop
}

} // namespace

// Qt Test runs initTestCase first, then the slots in order, once per row of the matching _data
// function, and cleanupTestCase last. The seven dialogs live through the whole run, so whatever
// one test leaves in them (texts, focus, size) is what the next Execute starts from. Several tests
// depend on exactly that.
class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void look_data();
    void look();
    void buttons_data();
    void buttons();
    void centredControls_data();
    void centredControls();
    void antennaNameHasNoTitleBarButtons();
    void errorUsesTahoma();

    void results_data();
    void results();
    void escapeWithoutCancelButtonIsIgnored_data();
    void escapeWithoutCancelButtonIsIgnored();
    void textsComeFromExecuteOnly_data();
    void textsComeFromExecuteOnly();
    void accessibleNamesAreUniqueAndNonEmpty_data();
    void accessibleNamesAreUniqueAndNonEmpty();
    void opensCentredOverMainWindow_data();
    void opensCentredOverMainWindow();

    void antennaNamePadding_data();
    void antennaNamePadding();
    void inputText_data();
    void inputText();
    void digitsOnly_data();
    void digitsOnly();
    void segmentData();
    void focusGoesToEdit_data();
    void focusGoesToEdit();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void segmentLeavesFocusAlone();
    void noticeDuringNoticeWaitsItsTurn();

    void errorCentringArithmetic_data();
    void errorCentringArithmetic();
    void errorRecentresOnActivation();

    void wholeTextShows_data();
    void wholeTextShows();

private:
    // Shows dialog id with argument set 0 or 1, the step queued beforehand.
    int Run(const QString& id, int variant = 1);
    // What Execute with that argument set puts into the dialog's controls.
    static TTexts Filled(const QString& id, int variant);
    // Returns null for an id that is not one of the seven.
    QDialog* Dialog(const QString& id) const;

    // Parent and owner of the seven dialogs. Tests that move it put it back at 100, 60 for those
    // that follow.
    QWidget* FMain = nullptr;
    TfmConfirm* FConfirm = nullptr;
    TfmAntennaName* FAntennaName = nullptr;
    TfmNotifier* FNotifier = nullptr;
    TfmError* FError = nullptr;
    TfmInput* FInput = nullptr;
    TfmGetFreq* FGetFreq = nullptr;
    TfmSegment* FSegment = nullptr;
};

// The dialogs are made with the shown main window as their parent. Construction alone must give
// them the look that the first tests check, because those tests never call Execute.
void TestDialogs::initTestCase() {
    FMain = new QWidget;
    FMain->setObjectName(QStringLiteral("fmMain"));
    // These are client-area numbers. A window manager may add a frame around them, which is why
    // the centring tests read frameGeometry instead of reusing the constants.
    FMain->setGeometry(100, 60, 849, 351);
    FMain->show();
    // Created once, in start-up order, and reused by every test, as in the program.
    FConfirm = new TfmConfirm(FMain);
    FAntennaName = new TfmAntennaName(FMain);
    FNotifier = new TfmNotifier(FMain);
    FError = new TfmError(FMain);
    FInput = new TfmInput(FMain);
    FGetFreq = new TfmGetFreq(FMain);
    FSegment = new TfmSegment(FMain);
}

void TestDialogs::cleanupTestCase() {
    // Deleting the parent deletes its child dialogs too, so they must not be deleted separately.
    // The pointers are not used again, as this is the last slot to run.
    delete FMain;
}

QDialog* TestDialogs::Dialog(const QString& id) const {
    const QMap<QString, QDialog*> dialogs{
        {"confirm", FConfirm}, {"name", FAntennaName}, {"notifier", FNotifier}, {"error", FError},
        {"input", FInput},     {"freq", FGetFreq},     {"segment", FSegment}};
    return dialogs.value(id);
}

// Blocks until the dialog is closed and returns what Execute returned, so the step that closes it
// must be queued beforehand. Variant 0 picks the first argument set and any other value the
// second. The two sets differ in every text and number, so a leftover from one showing is visible
// in the other.
int TestDialogs::Run(const QString& id, int variant) {
    const bool first = variant == 0;
    if (id == "confirm")
        return FConfirm->Execute(first ? "Set radio configuration to factory defaults?"
                                       : "Reset Band Limits to factory defaults?");
    if (id == "name")
        return FAntennaName->Execute(first ? 12 : 3, first ? "Loop" : "Old");
    if (id == "notifier")
        return FNotifier->Execute(first ? "Radio 1 settings changed" : "Device reset");
    if (id == "error")
        return FError->Execute(first ? "Not connected" : "Start must be below End");
    if (id == "input")
        return FInput->Execute(first ? "Name for relay 12" : "Name for relay 5",
                               first ? "Relay 12" : "Relay 5");
    if (id == "freq")
        return FGetFreq->Execute(first ? "160M" : "40M", first ? "2000" : "7300");
    if (id == "segment")
        return FSegment->Execute(first ? 8 : 3, first ? "50000" : "7000", first ? "54000" : "7100");
    // qFatal ends the program, so a mistyped id in a data row stops the run at once.
    qFatal("unknown dialog %s", qPrintable(id));
}

// The expected counterpart of Run: change an argument there and the text here has to change with
// it. Numbers appear built into captions, so Execute(12, "Loop") gives "Name for Antenna #12" in
// gbName and "Loop" in edName. Labels that do not depend on the arguments, such as "10 characters
// maximum", are listed because TextsOf finds them as well.
TTexts TestDialogs::Filled(const QString& id, int variant) {
    const bool first = variant == 0;
    if (id == "confirm")
        return {{"Label1", first ? "Set radio configuration to factory defaults?"
                                 : "Reset Band Limits to factory defaults?"}};
    if (id == "name")
        return {{"gbName", first ? "Name for Antenna #12" : "Name for Antenna #3"},
                {"Label1", "10 characters maximum"},
                {"edName", first ? "Loop" : "Old"}};
    if (id == "notifier")
        return {{"Msg", first ? "Radio 1 settings changed" : "Device reset"}};
    if (id == "error")
        return {{"Label1", first ? "Not connected" : "Start must be below End"}};
    if (id == "input")
        return {{"lblPrompt", first ? "Name for relay 12" : "Name for relay 5"},
                {"edInput", first ? "Relay 12" : "Relay 5"}};
    if (id == "freq")
        return {{"Label2", first ? "Enter top limit for 160M" : "Enter top limit for 40M"},
                {"Label1", "Frequency (KHz)"},
                {"edFreq", first ? "2000" : "7300"}};
    if (id == "segment")
        return {{"Label2", first ? "Enter limits for Segment #8  (KHz)"
                                 : "Enter limits for Segment #3  (KHz)"},
                {"Label1", "Start"},
                {"Label3", "End"},
                {"edStart", first ? "50000" : "7000"},
                {"edStop", first ? "54000" : "7100"}};
    return {};
}

// The sizes are client areas without the window frame, matching what QWidget::size() reports.
void TestDialogs::look_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("confirm") << "confirm"
                             << "Confirmation" << QSize(365, 103) << QColor(173, 210, 252);
    QTest::newRow("name") << "name"
                          << "Antenna Name" << QSize(193, 153) << QColor(64, 112, 168);
    QTest::newRow("notifier") << "notifier"
                              << "Notification" << QSize(320, 104) << QColor(255, 255, 157);
    QTest::newRow("error") << "error"
                           << "Error" << QSize(364, 104) << QColor(234, 132, 132);
    QTest::newRow("input") << "input"
                           << "Input" << QSize(320, 104) << QColor(210, 248, 201);
    QTest::newRow("freq") << "freq"
                          << "Upper Band Limit" << QSize(249, 104) << QColor(210, 248, 201);
    QTest::newRow("segment") << "segment"
                             << "Segment Limits" << QSize(250, 135) << QColor(210, 248, 201);
}

// Checks the dialogs as constructed, with no Execute call. Minimum, maximum and current size being
// equal means the user cannot resize the window. When wholeTextShows lets a dialog grow for a long
// text, it must come back to this size afterwards.
void TestDialogs::look() {
    QFETCH(QString, id);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    QDialog* dialog = Dialog(id);
    QCOMPARE(dialog->windowTitle(), caption);
    QCOMPARE(dialog->size(), size);
    QCOMPARE(dialog->minimumSize(), size);
    QCOMPARE(dialog->maximumSize(), size);
    QCOMPARE(dialog->palette().color(QPalette::Window), colour);
    QVERIFY(dialog->autoFillBackground());
    QCOMPARE(dialog->parentWidget(), FMain);
    QVERIFY(dialog->isModal());
}

// Left and right are positions on screen, not roles. The object names do not follow the position
// either: BitBtn2 is the left button of confirm but the right one of name, so the names cannot be
// swapped by analogy.
void TestDialogs::buttons_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("leftCaption");
    QTest::addColumn<QString>("right"); // empty for a single button
    QTest::addColumn<QString>("rightCaption");
    QTest::addColumn<QString>("defaultButton");
    QTest::newRow("confirm") << "confirm"
                             << "BitBtn2"
                             << "Yes"
                             << "BitBtn1"
                             << "No"
                             << "BitBtn2";
    QTest::newRow("name") << "name"
                          << "BitBtn1"
                          << "OK"
                          << "BitBtn2"
                          << "Cancel"
                          << "BitBtn1";
    QTest::newRow("notifier") << "notifier"
                              << "BitBtn1"
                              << "OK"
                              << ""
                              << ""
                              << "BitBtn1";
    QTest::newRow("error") << "error"
                           << "btnOk"
                           << "OK"
                           << ""
                           << ""
                           << "btnOk";
    QTest::newRow("input") << "input"
                           << "btnCancel"
                           << "Cancel"
                           << "btnOk"
                           << "OK"
                           << "btnOk";
    QTest::newRow("freq") << "freq"
                          << "BitBtn2"
                          << "Cancel"
                          << "BitBtn1"
                          << "OK"
                          << "BitBtn1";
    QTest::newRow("segment") << "segment"
                             << "BitBtn2"
                             << "Cancel"
                             << "BitBtn1"
                             << "OK"
                             << "BitBtn1";
}

void TestDialogs::buttons() {
    QFETCH(QString, id);
    QFETCH(QString, left);
    QFETCH(QString, leftCaption);
    QFETCH(QString, right);
    QFETCH(QString, rightCaption);
    QFETCH(QString, defaultButton);
    const QList<QPushButton*> all = Dialog(id)->findChildren<QPushButton*>();
    // Counting first catches an extra button that the lookups by name below would miss.
    QCOMPARE(all.size(), right.isEmpty() ? 1 : 2);
    auto* l = Dialog(id)->findChild<QPushButton*>(left);
    QVERIFY(l);
    QCOMPARE(l->text(), leftCaption);
    if (!right.isEmpty()) {
        auto* r = Dialog(id)->findChild<QPushButton*>(right);
        QVERIFY(r);
        QCOMPARE(r->text(), rightCaption);
        // QRect::right() is the last pixel inside the button, so buttons that touch pass and
        // buttons that overlap by a single pixel fail.
        QVERIFY(l->geometry().right() < r->geometry().left());
    }
    // Compares both ways: the named button must be the default one and the other must not be.
    for (const QPushButton* button : all)
        QCOMPARE(button->isDefault(), button->objectName() == defaultButton);
}

// Labels have a fixed width here because their centring depends on it. For the edits the check is
// limited to the alignment of the text.
void TestDialogs::centredControls_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("width"); // 0: width not fixed
    QTest::newRow("confirm Label1") << "confirm"
                                    << "Label1" << 341;
    QTest::newRow("name edName") << "name"
                                 << "edName" << 0;
    QTest::newRow("notifier Msg") << "notifier"
                                  << "Msg" << 298;
    QTest::newRow("error Label1") << "error"
                                  << "Label1" << 341;
    QTest::newRow("input lblPrompt") << "input"
                                     << "lblPrompt" << 308;
    QTest::newRow("freq Label2") << "freq"
                                 << "Label2" << 232;
    QTest::newRow("freq edFreq") << "freq"
                                 << "edFreq" << 0;
    QTest::newRow("segment Label2") << "segment"
                                    << "Label2" << 232;
    QTest::newRow("segment edStart") << "segment"
                                     << "edStart" << 0;
    QTest::newRow("segment edStop") << "segment"
                                    << "edStop" << 0;
}

void TestDialogs::centredControls() {
    QFETCH(QString, id);
    QFETCH(QString, control);
    QFETCH(int, width);
    QWidget* widget = Dialog(id)->findChild<QWidget*>(control);
    QVERIFY(widget);
    // Starts with no flags set, so a control that is neither a label nor an edit fails the check
    // below instead of passing unnoticed.
    Qt::Alignment alignment;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        alignment = label->alignment();
        // At rest the labels do not wrap. wholeTextShows checks that this is so again after a long
        // text has been shown.
        QVERIFY(!label->wordWrap());
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        alignment = edit->alignment();
    }
    // Tests the horizontal bit alone, so a label that is also centred vertically passes too.
    QVERIFY(alignment & Qt::AlignHCenter);
    if (width)
        QCOMPARE(widget->width(), width);
}

// CustomizeWindowHint switches off the default title-bar decorations, leaving those asked for
// explicitly. Here that is a title without close button or system menu. The limit of ten
// characters is the one that the label announces and that antennaNamePadding relies on.
void TestDialogs::antennaNameHasNoTitleBarButtons() {
    const Qt::WindowFlags flags = FAntennaName->windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowSystemMenuHint));
    QCOMPARE(FAntennaName->findChild<QLineEdit*>("edName")->maxLength(), 10);
}

// family() gives the family that was requested, not the one the system found, so the check also
// holds on a machine without Tahoma.
void TestDialogs::errorUsesTahoma() {
    QCOMPARE(FError->findChild<QLabel*>("Label1")->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(FError->findChild<QPushButton*>("btnOk")->font().family(), QStringLiteral("Tahoma"));
}

// One row for each way of finishing. Closing the window gives mrCancel in every dialog, even in
// confirm, which has no Cancel button and where Escape means mrNo. Notifier and error have no
// Escape row because Escape does not close them; the next test covers that.
void TestDialogs::results_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("finish");
    QTest::addColumn<int>("expected");
    using namespace ModalResult;
    QTest::newRow("confirm Yes") << "confirm"
                                 << ""
                                 << "click:BitBtn2" << int(mrYes);
    QTest::newRow("confirm No") << "confirm"
                                << ""
                                << "click:BitBtn1" << int(mrNo);
    QTest::newRow("confirm Enter") << "confirm"
                                   << ""
                                   << "Return" << int(mrYes);
    QTest::newRow("confirm Escape") << "confirm"
                                    << ""
                                    << "Escape" << int(mrNo);
    QTest::newRow("confirm close") << "confirm"
                                   << ""
                                   << "close" << int(mrCancel);
    QTest::newRow("name OK") << "name"
                             << "edName"
                             << "click:BitBtn1" << int(mrOk);
    QTest::newRow("name Cancel") << "name"
                                 << "edName"
                                 << "click:BitBtn2" << int(mrCancel);
    QTest::newRow("name Enter") << "name"
                                << "edName"
                                << "Return" << int(mrOk);
    QTest::newRow("name Escape") << "name"
                                 << "edName"
                                 << "Escape" << int(mrCancel);
    QTest::newRow("name close") << "name"
                                << "edName"
                                << "close" << int(mrCancel);
    QTest::newRow("notifier OK") << "notifier"
                                 << ""
                                 << "click:BitBtn1" << int(mrOk);
    QTest::newRow("notifier Enter") << "notifier"
                                    << ""
                                    << "Return" << int(mrOk);
    QTest::newRow("notifier close") << "notifier"
                                    << ""
                                    << "close" << int(mrCancel);
    QTest::newRow("error OK") << "error"
                              << ""
                              << "click:btnOk" << int(mrOk);
    QTest::newRow("error Enter") << "error"
                                 << ""
                                 << "Return" << int(mrOk);
    QTest::newRow("error close") << "error"
                                 << ""
                                 << "close" << int(mrCancel);
    QTest::newRow("input OK") << "input"
                              << "edInput"
                              << "click:btnOk" << int(mrOk);
    QTest::newRow("input Cancel") << "input"
                                  << "edInput"
                                  << "click:btnCancel" << int(mrCancel);
    QTest::newRow("input Enter") << "input"
                                 << "edInput"
                                 << "Return" << int(mrOk);
    QTest::newRow("input Escape") << "input"
                                  << "edInput"
                                  << "Escape" << int(mrCancel);
    QTest::newRow("input close") << "input"
                                 << "edInput"
                                 << "close" << int(mrCancel);
    QTest::newRow("freq OK") << "freq"
                             << "edFreq"
                             << "click:BitBtn1" << int(mrOk);
    QTest::newRow("freq Cancel") << "freq"
                                 << "edFreq"
                                 << "click:BitBtn2" << int(mrCancel);
    QTest::newRow("freq Enter") << "freq"
                                << "edFreq"
                                << "Return" << int(mrOk);
    QTest::newRow("freq Escape") << "freq"
                                 << "edFreq"
                                 << "Escape" << int(mrCancel);
    QTest::newRow("freq close") << "freq"
                                << "edFreq"
                                << "close" << int(mrCancel);
    // The segment rows type into edStop for some finishes and edStart for others, so that both
    // edits are exercised.
    QTest::newRow("segment OK") << "segment"
                                << "edStop"
                                << "click:BitBtn1" << int(mrOk);
    QTest::newRow("segment Cancel") << "segment"
                                    << "edStop"
                                    << "click:BitBtn2" << int(mrCancel);
    QTest::newRow("segment Enter") << "segment"
                                   << "edStart"
                                   << "Return" << int(mrOk);
    QTest::newRow("segment Escape") << "segment"
                                    << "edStart"
                                    << "Escape" << int(mrCancel);
    QTest::newRow("segment close") << "segment"
                                   << "edStop"
                                   << "close" << int(mrCancel);
}

// Opens the dialog with argument set 1, types "12" where the row names an edit, finishes as the
// row says and compares the code. "12" is made of digits so that the numeric edits accept it too.
void TestDialogs::results() {
    QFETCH(QString, id);
    QFETCH(QString, edit);
    QFETCH(QString, finish);
    QFETCH(int, expected);
    TSeen seen;
    WhenModal([&](QDialog* dialog) {
        Look(dialog, seen);
        // Give an edit the focus first so that keys take the path they take for a user.
        if (auto* target = dialog->findChild<QLineEdit*>(edit))
            target->setFocus(Qt::MouseFocusReason);
        Act(dialog, edit, QStringLiteral("12"), finish);
    });
    const int result = Run(id);
    QVERIFY(seen.Opened);
    QCOMPARE(result, expected);
    // The code that Execute returned must also be the one stored in the dialog. The dialog is
    // merely hidden afterwards, not destroyed, which is what allows the next test to use it again.
    QCOMPARE(Dialog(id)->result(), expected);
    QVERIFY(!Dialog(id)->isVisible());
}

void TestDialogs::escapeWithoutCancelButtonIsIgnored_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("ok");
    QTest::newRow("notifier") << "notifier"
                              << "BitBtn1";
    QTest::newRow("error") << "error"
                           << "btnOk";
}

// Sends Escape, notes whether the dialog is still open, then closes it with its OK button. The
// mrOk at the end shows that the ignored key left no other result behind and that the button still
// works.
void TestDialogs::escapeWithoutCancelButtonIsIgnored() {
    QFETCH(QString, id);
    QFETCH(QString, ok);
    bool openAfterEscape = false;
    WhenModal([&](QDialog* dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        openAfterEscape = dialog->isVisible();
        Act(dialog, QString(), QString(), "click:" + ok);
    });
    QCOMPARE(Run(id), int(ModalResult::mrOk));
    QVERIFY(openAfterEscape);
}

// Also the row source for the accessible-name and centring tests, which use the id column alone. A
// row added here runs in those two as well.
void TestDialogs::textsComeFromExecuteOnly_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("edit"); // typed into and confirmed on the first showing
    QTest::newRow("confirm") << "confirm"
                             << "";
    QTest::newRow("name") << "name"
                          << "edName";
    QTest::newRow("notifier") << "notifier"
                              << "";
    QTest::newRow("error") << "error"
                           << "";
    QTest::newRow("input") << "input"
                           << "edInput";
    QTest::newRow("freq") << "freq"
                          << "edFreq";
    QTest::newRow("segment") << "segment"
                             << "edStart";
}

// Shows the dialog twice. The first time it types "99" and confirms, which leaves changed text in
// the hidden dialog; the second time it must show exactly the second argument set. A control that
// Execute forgot to fill would still carry the text of the first showing.
void TestDialogs::textsComeFromExecuteOnly() {
    QFETCH(QString, id);
    QFETCH(QString, edit);
    // Error and input name their button btnOk. The others have none of that name and are confirmed
    // with Return, which reaches the default button.
    const QString ok = Dialog(id)->findChild<QPushButton*>("btnOk") ? "click:btnOk" : "Return";
    TSeen first;
    WhenModal([&](QDialog* dialog) {
        // The look comes before the typing, so the first comparison is against what Execute filled
        // in and not against the "99".
        Look(dialog, first);
        Act(dialog, edit, QStringLiteral("99"), ok);
    });
    Run(id, 0);
    QVERIFY(first.Opened);
    QCOMPARE(first.Texts, Filled(id, 0));

    // The second showing shows only what its own Execute filled in.
    TSeen second;
    WhenModal([&](QDialog* dialog) {
        Look(dialog, second);
        Act(dialog, QString(), QString(), "close");
    });
    Run(id, 1);
    QVERIFY(second.Opened);
    QCOMPARE(second.Texts, Filled(id, 1));
}

void TestDialogs::accessibleNamesAreUniqueAndNonEmpty_data() {
    textsComeFromExecuteOnly_data();
}

// Looks at the open dialog, after Execute has put in its texts, because a message label has to be
// announced with the current message.
void TestDialogs::accessibleNamesAreUniqueAndNonEmpty() {
    QFETCH(QString, id);
    TSeen seen;
    WhenModal([&](QDialog* dialog) {
        Look(dialog, seen);
        Act(dialog, QString(), QString(), "close");
    });
    Run(id);
    QVERIFY(seen.Opened);
    QVERIFY(!seen.AccessibleNames.isEmpty());
    // QString() compares equal to any empty string, so this catches names that were never set and
    // names set to "".
    QVERIFY2(!seen.AccessibleNames.contains(QString()), qPrintable(seen.AccessibleNames.join('|')));
    // The set drops duplicates, so the sizes agree only when all names differ. Two names "OK"
    // among five widgets would give 4 against 5.
    QCOMPARE(QSet<QString>(seen.AccessibleNames.begin(), seen.AccessibleNames.end()).size(),
             seen.AccessibleNames.size());
    // A message label is announced with the message itself.
    for (auto it = seen.Texts.cbegin(); it != seen.Texts.cend(); ++it)
        if (qobject_cast<QLabel*>(Dialog(id)->findChild<QWidget*>(it.key())))
            QVERIFY2(seen.AccessibleNames.contains(it.value()), qPrintable(it.value()));
}

void TestDialogs::opensCentredOverMainWindow_data() {
    textsComeFromExecuteOnly_data();
}

void TestDialogs::opensCentredOverMainWindow() {
    QFETCH(QString, id);
    // Moves the main window off its usual place first, so that a position worked out once and kept
    // from an earlier showing fails.
    FMain->move(37, 81);
    TSeen seen;
    WhenModal([&](QDialog* dialog) {
        Look(dialog, seen);
        Act(dialog, QString(), QString(), "close");
    });
    Run(id);
    QVERIFY(seen.Opened);
    QCOMPARE(seen.MainFrame, FMain->frameGeometry());
    // Each half is truncated by itself. Without window frames, an 849 x 351 main window at 37, 81
    // and a 365 x 103 dialog give 37 + 424 - 182 = 279 and 81 + 175 - 51 = 205.
    QCOMPARE(
        seen.Position,
        QPoint(seen.MainFrame.left() + seen.MainFrame.width() / 2 - seen.OwnFrame.width() / 2,
               seen.MainFrame.top() + seen.MainFrame.height() / 2 - seen.OwnFrame.height() / 2));
    FMain->move(100, 60);
}

// The name comes back filled with blanks to exactly ten characters: "Beam" gets six, "20m  Yagi"
// with its nine characters gets one, and an emptied edit gives ten blanks. The clear column
// separates deleting the name from leaving it as it was, since typed is empty in both cases.
void TestDialogs::antennaNamePadding_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("typed"); // empty: keep the current name
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("expected");
    QTest::newRow("four letters") << "Old"
                                  << "Beam" << false << "Beam      ";
    QTest::newRow("empty") << "Old"
                           << "" << true << QString(10, QLatin1Char(' '));
    QTest::newRow("ten characters") << "Old"
                                    << "ABCDEFGHIJ" << false << "ABCDEFGHIJ";
    QTest::newRow("typing stops at ten") << "Old"
                                         << "ABCDEFGHIJKL" << false << "ABCDEFGHIJ";
    QTest::newRow("kept") << "Dipole"
                          << "" << false << "Dipole    ";
    QTest::newRow("inner spaces") << "Old"
                                  << "20m  Yagi" << false << "20m  Yagi ";
}

void TestDialogs::antennaNamePadding() {
    QFETCH(QString, current);
    QFETCH(QString, typed);
    QFETCH(bool, clear);
    QFETCH(QString, expected);
    WhenModal([&](QDialog* dialog) {
        auto* edName = dialog->findChild<QLineEdit*>("edName");
        // The whole name is selected when the dialog opens, so a single Backspace empties the
        // edit.
        if (clear)
            QTest::keyClick(edName, Qt::Key_Backspace);
        // The current name is selected, so typing replaces it.
        QTest::keyClicks(edName, typed);
        // The typing is done already, so Act gets no edit and just presses OK.
        Act(dialog, QString(), QString(), "click:BitBtn1");
    });
    QCOMPARE(FAntennaName->Execute(3, current), int(ModalResult::mrOk));
    // The name is read after the dialog has closed, as a caller would do it, so it must outlive
    // the showing.
    QCOMPARE(FAntennaName->GetName(), expected);
}

// Unlike the antenna name, this text comes back exactly as typed: no padding, no trimming of outer
// blanks and no cut at 40 characters.
void TestDialogs::inputText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("expected");
    QTest::newRow("replaced") << "Beam, 20m" << false << "Beam, 20m";
    QTest::newRow("appended") << " north" << true << "Relay 5 north";
    QTest::newRow("kept") << "" << false << "Relay 5";
    QTest::newRow("blanks kept") << "  x  " << false << "  x  ";
    QTest::newRow("long") << QString(40, QLatin1Char('a')) << false
                          << QString(40, QLatin1Char('a'));
}

void TestDialogs::inputText() {
    QFETCH(QString, typed);
    QFETCH(bool, append);
    QFETCH(QString, expected);
    WhenModal([&](QDialog* dialog) {
        auto* edInput = dialog->findChild<QLineEdit*>("edInput");
        // The End key drops the selection and puts the cursor behind the text, so " north" is
        // added to "Relay 5". Without it the typing would replace the old text.
        if (append)
            QTest::keyClick(edInput, Qt::Key_End);
        QTest::keyClicks(edInput, typed);
        Act(dialog, QString(), QString(), "click:btnOk");
    });
    QCOMPARE(FInput->Execute("Name for relay 5", "Relay 5"), int(ModalResult::mrOk));
    QCOMPARE(FInput->GetText(), expected);
}

// Characters that are not digits are dropped one at a time and the rest is kept, so "7a3-0. 0k"
// leaves 7, 3, 0, 0. Comma, sign, point and blank count as unwanted characters too.
void TestDialogs::digitsOnly_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("freq") << "freq"
                          << "edFreq"
                          << "7a3-0. 0k"
                          << "7300";
    QTest::newRow("freq letters only") << "freq"
                                       << "edFreq"
                                       << "abc"
                                       << "";
    QTest::newRow("start") << "segment"
                           << "edStart"
                           << "7,0+00x"
                           << "7000";
    QTest::newRow("stop") << "segment"
                          << "edStop"
                          << "-71 00"
                          << "7100";
}

void TestDialogs::digitsOnly() {
    QFETCH(QString, id);
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QString shown;
    WhenModal([&](QDialog* dialog) {
        auto* target = dialog->findChild<QLineEdit*>(edit);
        // Starts from an empty edit, so that the expected value consists of the typed characters
        // alone.
        target->clear();
        QTest::keyClicks(target, typed);
        // Read while the dialog is still open: the filter has to work during typing, not merely
        // when the result is fetched. The comparisons after Run then check that the getter returns
        // the same text.
        shown = target->text();
        Act(dialog, QString(), QString(), "click:BitBtn1");
    });
    Run(id);
    QCOMPARE(shown, expected);
    if (id == "freq")
        QCOMPARE(FGetFreq->GetFreq(), expected);
    else if (edit == "edStart")
        QCOMPARE(FSegment->GetData().Start, expected);
    else
        QCOMPARE(FSegment->GetData().Stop, expected);
}

// Edits one limit and leaves the other, which shows that both come back from the right edit. End
// and "5" turn "710" into "7105", while Start stays "7000".
void TestDialogs::segmentData() {
    WhenModal([&](QDialog* dialog) {
        auto* edStop = dialog->findChild<QLineEdit*>("edStop");
        QTest::keyClick(edStop, Qt::Key_End);
        QTest::keyClicks(edStop, "5");
        Act(dialog, QString(), QString(), "click:BitBtn1");
    });
    QCOMPARE(FSegment->Execute(3, "7000", "710"), int(ModalResult::mrOk));
    const TSegmentData data = FSegment->GetData();
    QCOMPARE(data.Start, QStringLiteral("7000"));
    QCOMPARE(data.Stop, QStringLiteral("7105"));

    // Empty texts come back empty; checking them is the caller's business.
    WhenModal([&](QDialog* dialog) { Act(dialog, QString(), QString(), "click:BitBtn1"); });
    // OK must close the dialog with mrOk even when both limits are empty.
    QCOMPARE(FSegment->Execute(1, "", ""), int(ModalResult::mrOk));
    QCOMPARE(FSegment->GetData().Start, QString());
    QCOMPARE(FSegment->GetData().Stop, QString());
}

// Segment is missing here on purpose of the rule it follows: it keeps the focus where it was,
// which segmentLeavesFocusAlone checks.
void TestDialogs::focusGoesToEdit_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("name") << "name"
                          << "edName"
                          << "BitBtn2";
    QTest::newRow("input") << "input"
                           << "edInput"
                           << "btnCancel";
    QTest::newRow("freq") << "freq"
                          << "edFreq"
                          << "BitBtn2";
}

// Two showings are needed because the dialog object is reused and a hidden window remembers its
// focused child. The first leaves the focus on Cancel, the second must find it in the edit.
void TestDialogs::focusGoesToEdit() {
    QFETCH(QString, id);
    QFETCH(QString, edit);
    QFETCH(QString, cancel);
    // Leave the focus on the cancel button, then show again: Execute moves it back.
    TSeen first;
    WhenModal([&](QDialog* dialog) {
        dialog->findChild<QPushButton*>(cancel)->setFocus(Qt::TabFocusReason);
        Look(dialog, first);
        Act(dialog, QString(), QString(), "click:" + cancel);
    });
    Run(id);
    // Confirms that the focus really was on the button. Otherwise the second check would also pass
    // for a dialog that never moves it.
    QCOMPARE(first.FocusName, cancel);
    TSeen second;
    WhenModal([&](QDialog* dialog) {
        Look(dialog, second);
        Act(dialog, QString(), QString(), "close");
    });
    Run(id);
    QCOMPARE(second.FocusName, edit);
}

// Apart from the last row, the focused button is not the default one, so the result tells the two
// apart. In confirm the default is BitBtn2 for Yes, and Enter on the focused BitBtn1 has to give
// mrNo.
void TestDialogs::enterPressesFocusedButton_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");
    QTest::newRow("confirm No") << "confirm"
                                << "BitBtn1" << int(ModalResult::mrNo);
    QTest::newRow("name Cancel") << "name"
                                 << "BitBtn2" << int(ModalResult::mrCancel);
    QTest::newRow("input Cancel") << "input"
                                  << "btnCancel" << int(ModalResult::mrCancel);
    QTest::newRow("freq Cancel") << "freq"
                                 << "BitBtn2" << int(ModalResult::mrCancel);
    QTest::newRow("segment Cancel") << "segment"
                                    << "BitBtn2" << int(ModalResult::mrCancel);
    QTest::newRow("segment OK") << "segment"
                                << "BitBtn1" << int(ModalResult::mrOk);
}

void TestDialogs::enterPressesFocusedButton() {
    QFETCH(QString, id);
    QFETCH(QString, button);
    QFETCH(int, expected);
    WhenModal([&](QDialog* dialog) {
        // Tabbing to a button makes it the one Enter presses.
        dialog->findChild<QPushButton*>(button)->setFocus(Qt::TabFocusReason);
        // Return goes to the focused widget, which is now the button, and not to an edit or the
        // dialog.
        Act(dialog, QString(), QString(), "Return");
    });
    QCOMPARE(Run(id), expected);
}

// For each control, one showing puts the focus there and closes, and the next must open with the
// focus still on it. Each name differs from the one before, so a dialog that always opens on the
// same control fails.
void TestDialogs::segmentLeavesFocusAlone() {
    for (const QString& name :
         {QStringLiteral("edStop"), QStringLiteral("BitBtn2"), QStringLiteral("edStart")}) {
        WhenModal([&](QDialog* dialog) {
            dialog->findChild<QWidget*>(name)->setFocus(Qt::TabFocusReason);
            Act(dialog, QString(), QString(), "close");
        });
        Run("segment");
        TSeen seen;
        WhenModal([&](QDialog* dialog) {
            Look(dialog, seen);
            Act(dialog, QString(), QString(), "close");
        });
        Run("segment");
        QCOMPARE(seen.FocusName, name);
    }
}

void TestDialogs::noticeDuringNoticeWaitsItsTurn() {
    // A device notice handled inside the open notifier's modal loop replaces the text on show
    // and returns once the user has closed the dialog.
    int nestedResult = 0;
    // Texts in the order they were on show. A text is added when it differs from the last one, so
    // several timer ticks on the same notice make one entry.
    QStringList shown;
    bool secondAsked = false;
    QTimer user;
    user.setInterval(5);
    // Plays the user, who presses OK on whatever notice is showing. A timer is needed because the
    // step below is itself stuck inside the nested Execute and cannot click anything.
    connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Ticks that find no modal dialog do nothing, and no click happens before the second
        // notice has been asked for.
        if (!dialog || !secondAsked)
            return;
        const QString text = dialog->findChild<QLabel*>("Msg")->text();
        if (shown.isEmpty() || shown.last() != text)
            shown << text;
        Act(dialog, QString(), QString(), "click:BitBtn1");
    });
    WhenModal([&](QDialog* dialog) {
        shown << dialog->findChild<QLabel*>("Msg")->text();
        secondAsked = true;
        // Must start before the nested Execute, because that call does not return until somebody
        // closes the dialog.
        user.start();
        // Called from inside the modal loop of the first Execute, so two calls on the same dialog
        // are active at once. Both have to come back with mrOk.
        nestedResult = FNotifier->Execute(QStringLiteral("second notice"));
    });
    QCOMPARE(FNotifier->Execute(QStringLiteral("first notice")), int(ModalResult::mrOk));
    QCOMPARE(nestedResult, int(ModalResult::mrOk));
    // Exactly two entries also means that the first text did not come up again after the second,
    // which would have added a third.
    QCOMPARE(shown, (QStringList{"first notice", "second notice"}));
}

// Worked example for "even": 100 + 850 / 2 - 364 / 2 = 343 and 50 + 380 / 2 - 104 / 2 = 188. The
// halves are taken separately, which can differ from halving the difference: 850 and 365 give 425
// - 182 = 243, not 242. The last two rows show that negative positions are returned as they are,
// not limited to the screen.
void TestDialogs::errorCentringArithmetic_data() {
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QSize>("own");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("even") << QRect(100, 50, 850, 380) << QSize(364, 104) << QPoint(343, 188);
    // 851 / 2 = 425, 365 / 2 = 182, 381 / 2 = 190, 105 / 2 = 52
    QTest::newRow("odd") << QRect(100, 50, 851, 381) << QSize(365, 105) << QPoint(343, 188);
    QTest::newRow("negative origin")
        << QRect(-300, -20, 849, 351) << QSize(364, 104) << QPoint(-58, 103);
    QTest::newRow("dialog larger") << QRect(0, 0, 200, 100) << QSize(365, 135) << QPoint(-82, -17);
}

void TestDialogs::errorCentringArithmetic() {
    QFETCH(QRect, mainFrame);
    QFETCH(QSize, own);
    QFETCH(QPoint, expected);
    // The calculation is called on the class with plain numbers, so no window is opened and no
    // window manager has a say in the outcome.
    QCOMPARE(TModalDialog::CentredPosition(mainFrame, own), expected);
}

void TestDialogs::errorRecentresOnActivation() {
    TSeen opened;
    TSeen reactivated;
    WhenModal([&](QDialog* dialog) {
        Look(dialog, opened);
        // The main window moves while the error is open; the next activation follows it.
        FMain->move(300, 200);
        // The activation is sent by hand, which makes it independent of the platform. sendEvent
        // returns after the dialog has handled it, so the look that follows sees the new position.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(dialog, &activate);
        Look(dialog, reactivated);
        Act(dialog, QString(), QString(), "click:btnOk");
    });
    // The starting point has to be known before the dialog opens, because the shift expected below
    // is 300 - 100 = 200 across and 200 - 60 = 140 down.
    FMain->move(100, 60);
    QCOMPARE(FError->Execute(QStringLiteral("Not connected")), int(ModalResult::mrOk));
    const QPoint expectedOpened(
        opened.MainFrame.left() + opened.MainFrame.width() / 2 - opened.OwnFrame.width() / 2,
        opened.MainFrame.top() + opened.MainFrame.height() / 2 - opened.OwnFrame.height() / 2);
    QCOMPARE(opened.Position, expectedOpened);
    // First makes sure that the main window really moved by that much. The dialog must then have
    // moved by the same amount, as neither size changed.
    QCOMPARE(reactivated.MainFrame.topLeft() - opened.MainFrame.topLeft(), QPoint(200, 140));
    QCOMPARE(reactivated.Position, expectedOpened + QPoint(200, 140));
    FMain->move(100, 60);
}

// What the user must be able to read: all of the text inside the label, the label inside the
// dialog and clear of every other control, the buttons all there.
void TestDialogs::wholeTextShows_data() {
    // A row with designedSize false expects the dialog to have grown. The two-line notice is short
    // but belongs there because its line break alone needs more height.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("designedSize"); // one line: the dialog as designed

    QTest::newRow("confirm, defaults question")
        << "confirm"
        << "Label1"
        << "Reset Antenna assignements to factory defaults?" << true;
    QTest::newRow("confirm, relay question")
        << "confirm"
        << "Label1"
        << "Relay configuration for Antenna 1 has changed. Save changes?" << false;
    QTest::newRow("confirm, relay question with a long name")
        << "confirm"
        << "Label1"
        << "Relay configuration for Antenna 12 has changed. Save changes?" << false;
    QTest::newRow("error, short") << "error"
                                  << "Label1"
                                  << "No COM port open" << true;
    QTest::newRow("error, a path wider than the label")
        << "error"
        << "Label1"
        << "Cannot write settings file "
           "/home/operator/.config/kq6setup/station-with-a-long-name/kq6setup.ini: No space "
           "left on device"
        << false;
    QTest::newRow("notifier, long")
        << "notifier"
        << "Msg"
        << "CI-V address 5E found: the radio answers at 9600 baud and the address was saved"
        << false;
    QTest::newRow("notifier, two lines") << "notifier"
                                         << "Msg"
                                         << "First line\nSecond line" << false;
    QTest::newRow("input, long prompt")
        << "input"
        << "lblPrompt"
        << "New name for relay 12, shown on the Relays page of every radio" << false;
}

// Records the dialog as designed, shows the row's text and inspects the open dialog, then shows a
// short text and expects the designed state back. It runs on the shared dialogs, so a size that
// stayed enlarged would carry over into later rows.
void TestDialogs::wholeTextShows() {
    QFETCH(QString, id);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(bool, designedSize);
    QDialog* dialog = Dialog(id);
    const QString caption = dialog->windowTitle();
    const QSize designed = dialog->size();
    QStringList buttonsBefore;
    for (const QPushButton* button : dialog->findChildren<QPushButton*>())
        buttonsBefore << button->objectName() + "=" + button->text();

    // The step gathers its findings here and they are checked once Execute has returned. A failing
    // QVERIFY inside the step would leave just the step, with the modal dialog still open.
    QStringList faults;
    QSize shownSize;
    WhenModal([&](QDialog* open) {
        shownSize = open->size();
        auto* shown = open->findChild<QLabel*>(label);
        if (!shown) {
            faults << "no label";
            open->done(-1);
            return;
        }
        if (shown->text() != text)
            faults << "text: " + shown->text();
        // What the text needs at the label's width, wrapped only if the label wraps.
        const QRect needed = shown->fontMetrics().boundingRect(
            QRect(0, 0, shown->width(), 100000),
            int(shown->alignment()) | (shown->wordWrap() ? int(Qt::TextWordWrap) : 0), text);
        if (needed.width() > shown->width() || needed.height() > shown->height())
            faults << QStringLiteral("needs %1x%2 in %3x%4")
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(shown->width())
                          .arg(shown->height());
        if (!open->rect().contains(shown->geometry()))
            faults << "label outside the dialog";
        // Direct children have their geometry in the dialog's own coordinates, so it can be
        // compared with rect() and with the label.
        for (const QWidget* other : open->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Hidden controls are skipped, as they can cover nothing the user sees.
            if (other == shown || !other->isVisibleTo(open))
                continue;
            if (!open->rect().contains(other->geometry()))
                faults << other->objectName() + " outside the dialog";
            if (other->geometry().intersects(shown->geometry()))
                faults << other->objectName() + " over the text";
        }
        // Closes without pressing a button. The result is of no interest here, so the Execute
        // calls below ignore it.
        open->done(-1);
    });
    if (id == "input")
        FInput->Execute(text, "Relay 12");
    else if (id == "confirm")
        FConfirm->Execute(text);
    else if (id == "error")
        FError->Execute(text);
    else if (id == "notifier")
        FNotifier->Execute(text);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    // A default QSize counts as empty, so this fails if the step never ran, in which case the
    // empty fault list would mean nothing.
    QVERIFY(!shownSize.isEmpty());
    // Together with the next check this allows two outcomes: exactly the designed size for a text
    // that fits, or a dialog larger in at least one direction and smaller in neither.
    QCOMPARE(shownSize == designed, designedSize);
    QVERIFY(shownSize.width() >= designed.width() && shownSize.height() >= designed.height());
    QCOMPARE(dialog->windowTitle(), caption);
    QStringList buttonsAfter;
    for (const QPushButton* button : dialog->findChildren<QPushButton*>())
        buttonsAfter << button->objectName() + "=" + button->text();
    // Growing for a long text must leave the buttons alone: the same names, captions and order as
    // before.
    QCOMPARE(buttonsAfter, buttonsBefore);

    // A short text afterwards: the dialog as designed again.
    WhenModal([](QDialog* open) { open->done(-1); });
    Run(id);
    // The growth must be undone by the next showing. Wrapping has to be off again as well, since
    // centredControls expects a label that does not wrap.
    QCOMPARE(dialog->size(), designed);
    QVERIFY(!dialog->findChild<QLabel*>(label)->wordWrap());
}

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
