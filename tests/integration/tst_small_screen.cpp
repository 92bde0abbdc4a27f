// The fixed-size window on a screen too small for it: 1280 x 1024 at a scale factor of 2, so
// 640 x 512 for the window. It must fit the screen, with every control within reach, and keep
// its design inside; what the status bar says stays in view however the content scrolls. The
// rest of the suite runs on a screen where the window fits as designed.
#include "Controls.h"
#include "LongFirmwarePath.h"
#include "MainForm.h"
#include "ScreenFit.h"
#include "Ser2NetProcess.h"
#include "SettingsPreview.h"
#include "SimProcess.h"

#include <QtTest>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

class TestSmallScreen : public QObject {
    Q_OBJECT
private slots:
    void fitClientArea_data();
    void fitClientArea();
    void windowFitsTheScreen();
    void everyControlComesIntoView_data();
    void everyControlComesIntoView();
    void settingsPreviewFitsAndScrolls();
    void lostLinkReasonInView_data();
    void lostLinkReasonInView();
    void longFirmwarePathKeepsThePage_data() { LongFirmwarePath::AddRows(); }
    void longFirmwarePathKeepsThePage();
};

namespace {

// Whether all of widget is in view: inside each of its ancestors up to the window (so neither
// scrolled away in a scroll area nor cut by a parent), and the window inside the screen.
bool WhollyInView(const QWidget* widget, QString* why) {
    QRect shown = widget->rect();
    for (const QWidget* at = widget; !at->isWindow(); at = at->parentWidget()) {
        shown.translate(at->pos());
        const QWidget* parent = at->parentWidget();
        if (!parent->rect().contains(shown)) {
            *why = QString("%1 at %2,%3 %4x%5 outside %6 (%7x%8)")
                       .arg(widget->objectName())
                       .arg(shown.x())
                       .arg(shown.y())
                       .arg(shown.width())
                       .arg(shown.height())
                       .arg(parent->objectName())
                       .arg(parent->width())
                       .arg(parent->height());
            return false;
        }
    }
    const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    if (!widget->screen()->availableGeometry().contains(global)) {
        *why = widget->objectName() + " off the screen";
        return false;
    }
    return true;
}

// The text a label draws, line by line; a status panel may wrap or cut what it holds.
QStringList DrawnLines(const QLabel* label) {
    if (const auto* panel = dynamic_cast<const TStatusPanel*>(label))
        return panel->DrawnLines();
    return {label->text()};
}

} // namespace

void TestSmallScreen::fitClientArea_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<bool>("scrolls");
    const QSize design(849, 351);
    QTest::newRow("room to spare") << QSize(1280, 990) << design << false;
    QTest::newRow("exactly the design") << design << design << false;
    QTest::newRow("too narrow: a bar below") << QSize(636, 480) << QSize(636, 367) << true;
    QTest::newRow("too low: a bar beside") << QSize(1000, 300) << QSize(865, 300) << true;
    QTest::newRow("too small both ways") << QSize(600, 300) << QSize(600, 300) << true;
    // The bar below takes the height that was just enough: a bar beside as well.
    QTest::newRow("too narrow, the bar then too high")
        << QSize(700, 360) << QSize(700, 360) << true;
    // The bar beside takes the width that was just enough.
    QTest::newRow("too low, the bar then too wide") << QSize(855, 340) << QSize(855, 340) << true;
}

void TestSmallScreen::fitClientArea() {
    QFETCH(QSize, room);
    QFETCH(QSize, client);
    QFETCH(bool, scrolls);
    const TScreenFit fit = FitClientArea(QSize(849, 351), room, 16);
    QCOMPARE(fit.Client, client);
    QCOMPARE(fit.Scrolls, scrolls);
}

void TestSmallScreen::windowFitsTheScreen() {
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect room = w.screen()->availableGeometry();
    QCOMPARE(room.size(), QSize(640, 512)); // the screen this test asked for
    QVERIFY2(room.contains(w.frameGeometry()),
             qPrintable(QString("window %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(w.frameGeometry().x())
                            .arg(w.frameGeometry().y())
                            .arg(w.frameGeometry().width())
                            .arg(w.frameGeometry().height())
                            .arg(room.width())
                            .arg(room.height())));
    // Still a fixed size. The design is too wide for the screen: laid out anew, the pages on
    // top and the messages below them, so that it scrolls down only, never sideways.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    auto* scroll = w.findChild<QScrollArea*>();
    QVERIFY(scroll);
    QWidget* content = scroll->widget();
    QCOMPARE(w.gbMessages->parentWidget(), content);
    QVERIFY2(content->width() <= scroll->viewport()->width(),
             qPrintable(QString("content %1 wide, %2 to be seen")
                            .arg(content->width())
                            .arg(scroll->viewport()->width())));
    QVERIFY(!scroll->horizontalScrollBar()->isVisible() ||
            scroll->horizontalScrollBar()->maximum() == 0);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    for (QWidget* part :
         {static_cast<QWidget*>(w.gbComm), static_cast<QWidget*>(w.BitBtn1),
          static_cast<QWidget*>(w.ConfigPages), static_cast<QWidget*>(w.gbMessages)})
        QVERIFY2(content->rect().contains(part->geometry()), qPrintable(part->objectName()));
    // The status bar stays on screen below the scrolling content, across the window.
    QCOMPARE(w.StatusBar->parentWidget(), &w);
    QCOMPARE(w.StatusBar->geometry(),
             QRect(0, scroll->geometry().bottom() + 1, w.width(), TfmMain::kStatusBarHeight));
    QCOMPARE(w.StatusBar->geometry().bottom(), w.height() - 1);
    QVERIFY(w.gbMessages->geometry().top() > w.ConfigPages->geometry().bottom());
    QCOMPARE(w.ConfigPages->size(), QSize(496, 322)); // the pages themselves as designed
    // The height the screen has is used.
    QCOMPARE(w.frameGeometry().height(), room.height());
    // The scroll bar's thumb stands out from its track.
    QScrollBar* bar = scroll->verticalScrollBar();
    QVERIFY(bar->isVisible());
    const QImage drawn = bar->grab().toImage();
    const QColor track = drawn.pixelColor(bar->width() / 2, bar->height() - 20);
    QStyleOptionSlider option;
    option.initFrom(bar);
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, bar);
    Q_UNUSED(thumb);
    const QColor handle = drawn.pixelColor(bar->width() / 2, 16 + 12);
    QVERIFY2(qAbs(qGray(track.rgb()) - qGray(handle.rgb())) > 100,
             qPrintable(QString("track %1, thumb %2").arg(track.name(), handle.name())));
}

void TestSmallScreen::everyControlComesIntoView_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("Clear, at the right") << "btnClear";
    QTest::newRow("message log") << "MsgMemo";
    QTest::newRow("Close App, at the left") << "BitBtn1";
    QTest::newRow("port list") << "CommListBox";
}

// Tab to a control, or a click on what shows of it, brings it into view.
void TestSmallScreen::everyControlComesIntoView() {
    QFETCH(QString, control);
    TfmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    auto* target = w.findChild<QWidget*>(control);
    QVERIFY(target);
    // From the other end of the window.
    QWidget* start =
        target->mapTo(&w, QPoint()).x() > 400 ? static_cast<QWidget*>(w.BitBtn1) : w.btnClear;
    start->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(start->hasFocus());
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());
    // What can be seen: the window's client area, as far as it is on the screen.
    const QRect seen =
        QRect(w.mapToGlobal(QPoint(0, 0)), w.size()).intersected(w.screen()->availableGeometry());
    const QRect shown(target->mapToGlobal(QPoint(0, 0)), target->size());
    QVERIFY2(seen.contains(shown), qPrintable(QString("%1 at %2..%3, seen %4..%5")
                                                  .arg(control)
                                                  .arg(shown.left())
                                                  .arg(shown.right())
                                                  .arg(seen.left())
                                                  .arg(seen.right())));
}

// The preview of a file that changes everything stays on the small screen; its list scrolls.
void TestSmallScreen::settingsPreviewFitsAndScrolls() {
    TfmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TfmSettingsPreview preview(&w);
    QStringList changes;
    for (int n = 1; n <= 60; ++n)
        changes << QStringLiteral("Relays antenna %1: none -> 1 2 3").arg(n);
    QRect shown;
    int scrollRange = -1;
    QTimer::singleShot(0, &preview, [&] {
        shown = preview.frameGeometry();
        scrollRange = preview.lstChanges->verticalScrollBar()->maximum();
        preview.reject();
    });
    preview.Execute(QStringLiteral("station.txt"), changes,
                    QStringLiteral("/home/you/station.backup-20270104-071500.txt"));
    const QRect room = w.screen()->availableGeometry();
    QVERIFY2(room.contains(shown), qPrintable(QString("preview %1,%2 %3x%4 on %5x%6")
                                                  .arg(shown.x())
                                                  .arg(shown.y())
                                                  .arg(shown.width())
                                                  .arg(shown.height())
                                                  .arg(room.width())
                                                  .arg(room.height())));
    QVERIFY(scrollRange > 0);
}

void TestSmallScreen::lostLinkReasonInView_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("scrolled"); // "" as the window left it, "top" or "bottom"
    // A long name, as a port by id has: its reason takes more than one line of the bar.
    for (const char* cause :
         {"adapter unplugged", "long-named adapter unplugged", "server stopped"})
        for (const char* scrolled : {"", "top", "bottom"})
            QTest::addRow("%s, %s", cause, *scrolled ? scrolled : "as left")
                << QString(cause) << QString(scrolled);
}

// The link to the device is lost while the window is scrolled anywhere: the reason, which the
// log below the pages has too, is in view at once in whole words, without scrolling.
void TestSmallScreen::lostLinkReasonInView() {
    QFETCH(QString, cause);
    QFETCH(QString, scrolled);
    const bool network = cause == "server stopped";
    if (network && TSer2NetProcess::Program().isEmpty())
        QSKIP("ser2net is not installed (scripts/setup.sh installs it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString longName =
        dir.filePath("usb-FTDI_FT232R_USB_UART_A10K3ABC-if00-port0-of-the-station-switch");
    TSimProcess sim;
    QVERIFY(sim.Start(cause == "long-named adapter unplugged" ? QStringList{"--link", longName}
                                                              : QStringList{"--no-link"}));
    TSer2NetProcess server;
    if (network)
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
    TfmMain w;
    w.AddCommandLinePorts({network ? server.RfcUrl() : sim.Port()});
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.SegmentStopEdits[8]->text().isEmpty(), 10000);
    const int statusBarHigh = w.StatusBar->height();
    auto* scroll = w.findChild<QScrollArea*>();
    QVERIFY(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    if (scrolled == "top")
        bar->setValue(bar->minimum());
    else if (scrolled == "bottom")
        bar->setValue(bar->maximum());
    const int position = bar->value();

    if (network)
        server.Stop();
    else
        sim.Command("vanish");
    QString reason;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString& line : w.MsgMemo->toPlainText().split('\n'))
                if (line.startsWith("Link lost: "))
                    reason = line;
            return !reason.isEmpty();
        }(),
        10000);
    QCoreApplication::processEvents(); // whatever the loss laid out anew
    QCOMPARE(bar->value(), position);  // nothing scrolled for the user

    // A label outside the log that shows the whole reason, all of it in view.
    QString why = "no label shows \"" + reason + "\"";
    bool seen = false;
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->text().contains(reason))
            continue;
        // Whole words across lines; a word longer than a line may go on over the next.
        const QStringList lines = DrawnLines(label);
        if (QString(lines.join(QString())).remove(' ') != QString(reason).remove(' ')) {
            why = label->objectName() + " draws \"" + lines.join("|") + "\"";
            continue;
        }
        const QFontMetrics metrics = label->fontMetrics();
        bool fits = static_cast<int>(lines.size()) * metrics.lineSpacing() <=
                    label->contentsRect().height();
        for (const QString& line : lines)
            fits = fits && metrics.horizontalAdvance(line) <= label->contentsRect().width();
        if (!fits) {
            why = label->objectName() + " is too small for \"" + lines.join("|") + "\"";
            continue;
        }
        if (WhollyInView(label, &why)) {
            seen = true;
            break;
        }
    }
    QVERIFY2(seen, qPrintable(why));
    // A reason too long for one line makes the bar higher, and the content's view lower.
    if (cause.startsWith("long-named")) {
        QVERIFY(w.StatusBar->height() > statusBarHigh);
        QCOMPARE(scroll->geometry().bottom() + 1, w.StatusBar->geometry().top());
    }
}

// A path longer than the Firmware page's file field moves nothing and shows its end.
void TestSmallScreen::longFirmwarePathKeepsThePage() {
    QFETCH(bool, typed);
    LongFirmwarePath::Check(typed);
}

int main(int argc, char* argv[]) {
    // A 1280 x 1024 screen at twice the scale, as the test's name says; set before the
    // application reads them.
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" ZT_SOURCE_DIR "/tests/integration/screen-1280x1024.json");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_small_screen.moc"
