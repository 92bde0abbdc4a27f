// The window as it is drawn, judged from its pixels: where the keyboard focus is, the status
// bar's text against what lies under it, and disabled controls apart from enabled ones.
#include "Controls.h"
#include "LongFirmwarePath.h"
#include "MainForm.h"

#include <QtTest>

#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>

#include <cmath>

namespace {

double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int PixelsOf(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == colour ? 1 : 0;
    return n;
}

// Text as drawn: the ground is the commonest colour where the text lies, the ink the pixel
// that stands out most from it (the full-coverage pixels of the glyphs).
struct TDrawnText {
    QColor Ground;
    QColor Ink;
};

TDrawnText DrawnText(const QImage& image, const QRect& where) {
    QHash<QRgb, int> counts;
    const QRect area = where.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    TDrawnText drawn;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            drawn.Ground = QColor(it.key());
        }
    double best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (const double c = Contrast(QColor(it.key()), drawn.Ground); c > best) {
            best = c;
            drawn.Ink = QColor(it.key());
        }
    return drawn;
}

// Where a control draws its text, in its own coordinates.
QRect TextRect(QWidget* widget, const QString& text, Qt::Alignment alignment, QRect inside) {
    const QSize size(widget->fontMetrics().horizontalAdvance(text), widget->fontMetrics().ascent());
    return QStyle::alignedRect(widget->layoutDirection(), alignment | Qt::AlignVCenter, size,
                               inside);
}

QRect TextRectOf(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return TextRect(edit, edit->text(), edit->alignment(), edit->rect().adjusted(4, 4, -4, -4));
    if (auto* label = qobject_cast<QLabel*>(widget))
        return TextRect(label, label->text(), label->alignment(), label->contentsRect());
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return TextRect(button, button->text(), Qt::AlignHCenter, button->rect());
    return QRect();
}

} // namespace

class TestVisual : public QObject {
    Q_OBJECT
private slots:
    void focusIsDrawnOnListAndLog_data();
    void focusIsDrawnOnListAndLog();
    void statusBarTextReads();
    void disabledLooksDisabled_data();
    void disabledLooksDisabled();
    void longFirmwarePathKeepsThePage_data() { LongFirmwarePath::AddRows(); }
    void longFirmwarePathKeepsThePage();
};

void TestVisual::focusIsDrawnOnListAndLog_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("port list") << "CommListBox";
    QTest::newRow("message log") << "MsgMemo";
}

void TestVisual::focusIsDrawnOnListAndLog() {
    QFETCH(QString, control);
    TfmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    auto* area = w.findChild<QAbstractScrollArea*>(control);
    QVERIFY(area);
    w.AppendLog(QStringLiteral("Connected")); // the log shows a line, the list its ports
    w.BitBtn1->setFocus();
    const QImage unfocused = area->grab().toImage();
    area->setFocus(Qt::TabFocusReason);
    QVERIFY(area->hasFocus());
    const QImage focused = area->grab().toImage();
    QCOMPARE(PixelsOf(unfocused, Look::FocusFrame), 0);
    // A frame all round the visible area: at least its perimeter.
    const QSize seen = area->viewport()->size();
    QVERIFY2(PixelsOf(focused, Look::FocusFrame) > 2 * (seen.width() + seen.height()),
             qPrintable(QString::number(PixelsOf(focused, Look::FocusFrame))));
    // And gone again with the focus.
    w.BitBtn1->setFocus();
    QCOMPARE(PixelsOf(area->grab().toImage(), Look::FocusFrame), 0);
}

// The firmware version, as the device reports it: cream, and at least 4.5:1 against the
// colour it is drawn on.
void TestVisual::statusBarTextReads() {
    TfmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.StatusPanel0->setText(QStringLiteral("ZT-3 Firmware Version:  1.10"));
    const QImage bar = w.StatusBar->grab().toImage();
    const QRect text = TextRectOf(w.StatusPanel0).translated(w.StatusPanel0->pos());
    const TDrawnText drawn = DrawnText(bar, text);
    QCOMPARE(drawn.Ink, Look::Cream);
    QVERIFY2(Contrast(drawn.Ink, drawn.Ground) >= 4.5,
             qPrintable(QString("%1 on %2: %3:1")
                            .arg(drawn.Ink.name(), drawn.Ground.name())
                            .arg(Contrast(drawn.Ink, drawn.Ground), 0, 'f', 2)));
    // The bar itself stays silver beside the text.
    QCOMPARE(QColor(bar.pixel(2, bar.height() / 2)), Look::Silver);
}

void TestVisual::disabledLooksDisabled_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("field"); // a field whose ground is its own
    QTest::newRow("band limit field") << "ed160"
                                      << "2000" << true;
    QTest::newRow("line edit") << "edCIV"
                               << "FF" << true;
    QTest::newRow("push button") << "btnRadioSave" << QString() << false;
    QTest::newRow("label") << "lblComm" << QString() << false;
}

// What is drawn for a control enabled and disabled: the disabled text stands 3:1 apart from
// the enabled text (grey against black, seen at a glance) and 3:1 from its own ground (still
// read); a field's ground greys too.
void TestVisual::disabledLooksDisabled() {
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(bool, field);
    TfmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* widget = w.findChild<QWidget*>(control);
    QVERIFY(widget);
    for (QWidget* page = widget; page; page = page->parentWidget())
        if (w.ConfigPages->indexOf(page) >= 0)
            w.ConfigPages->setCurrentWidget(page);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    const QRect where = TextRectOf(widget);
    QVERIFY(!where.isEmpty());
    const TDrawnText enabled = DrawnText(widget->grab().toImage(), where);
    widget->setEnabled(false);
    const TDrawnText disabled = DrawnText(widget->grab().toImage(), where);
    const auto report = [&](const char* what, const QColor& a, const QColor& b) {
        return qPrintable(QString("%1: %2 %3 against %4 (%5:1)")
                              .arg(control, what, a.name(), b.name())
                              .arg(Contrast(a, b), 0, 'f', 2));
    };
    QVERIFY2(Contrast(enabled.Ink, enabled.Ground) >= 4.5,
             report("enabled text", enabled.Ink, enabled.Ground));
    QVERIFY2(Contrast(disabled.Ink, enabled.Ink) >= 3.0,
             report("disabled text", disabled.Ink, enabled.Ink));
    QVERIFY2(Contrast(disabled.Ink, disabled.Ground) >= 3.0,
             report("disabled text", disabled.Ink, disabled.Ground));
    if (field)
        QVERIFY2(Contrast(disabled.Ground, enabled.Ground) >= 1.2,
                 report("disabled field", disabled.Ground, enabled.Ground));
}

// A path longer than the Firmware page's file field moves nothing and shows its end.
void TestVisual::longFirmwarePathKeepsThePage() {
    QFETCH(bool, typed);
    LongFirmwarePath::Check(typed);
}

QTEST_MAIN(TestVisual)
#include "tst_visual.moc"
