// The window as everyone must be able to read it: every visible text through the accessibility
// tree (as a screen reader gets it) and kept current there, the specified colours with black
// text under a dark desktop theme, disabled text that stays readable, and all seven tab
// captions in full.
#include "Controls.h"
#include "IniFile.h"
#include "IntelHexText.h"
#include "MainForm.h"
#include "SimProcess.h"
#include "Uploader.h"

#include <QtTest>

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

namespace {

QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QString Name(QObject* object) {
    QAccessibleInterface* iface = Accessible(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Everything a screen reader can say about the object.
QString Spoken(QAccessibleInterface* iface) {
    if (!iface)
        return QString();
    return QStringList{iface->text(QAccessible::Name), iface->text(QAccessible::Value),
                       iface->text(QAccessible::Description)}
        .join(QLatin1Char('\n'));
}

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

// The colour a widget's text is drawn on: its own fill, or that of the nearest filled parent.
QColor Backdrop(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(QPalette::Window);
    return widget->palette().color(QPalette::Window);
}

// The text a widget shows and the palette roles it is drawn with; empty when it shows none.
struct TShownText {
    QString Text;
    QPalette::ColorRole Foreground = QPalette::WindowText;
    QColor Background;
};

TShownText ShownText(QWidget* widget) {
    TShownText shown;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        shown.Text = label->text();
        shown.Background = Backdrop(label);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        shown.Text = box->title().trimmed();
        shown.Background = Backdrop(box);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        shown.Text = button->text().remove(QLatin1Char('&'));
        const bool push = button->inherits("QPushButton");
        shown.Foreground = push ? QPalette::ButtonText : QPalette::WindowText;
        shown.Background = push ? button->palette().color(QPalette::Button) : Backdrop(button);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (edit->parent() && edit->parent()->inherits("QComboBox"))
            return shown;
        shown.Text = edit->text();
        shown.Foreground = QPalette::Text;
        shown.Background = edit->palette().color(QPalette::Base);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        shown.Text = combo->currentText();
        shown.Foreground = QPalette::ButtonText;
        shown.Background = combo->palette().color(QPalette::Button);
    }
    return shown;
}

// Every visible widget of the window that shows a text, over every page.
template <typename Fn> void ForEachShownText(TfmMain& w, Fn fn) {
    for (int page = 0; page < w.ConfigPages->count(); ++page) {
        w.ConfigPages->setCurrentIndex(page);
        for (QWidget* widget : w.findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->window() != &w)
                continue;
            // Other pages' controls are hidden; the frame is visited once, with the first page.
            const bool onThisPage = w.ConfigPages->currentWidget()->isAncestorOf(widget);
            const bool frame = !w.ConfigPages->isAncestorOf(widget);
            if (!onThisPage && !(frame && page == 0))
                continue;
            const TShownText shown = ShownText(widget);
            if (!shown.Text.trimmed().isEmpty())
                fn(widget, shown);
        }
    }
}

QPalette DarkDesktopPalette() {
    QPalette dark(QColor(220, 220, 220), QColor(53, 53, 53));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    return dark;
}

// Pixels of image dark enough to be read as text on the silver ground (3:1 against it).
int DarkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += Contrast(QColor(image.pixel(x, y)), QColor(192, 192, 192)) >= 3.0 ? 1 : 0;
    return n;
}

void ClickPortRow(TfmMain& w, const QString& port) {
    const QList<QListWidgetItem*> items = w.CommListBox->findItems(port, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(port + " is not listed"));
    w.CommListBox->setCurrentItem(items.first());
    w.CommListBoxClick();
}

} // namespace

class TestReadable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyVisibleTextIsReadable();
    void changedTextsReachTheTree_data();
    void changedTextsReachTheTree();
    void relayPanelsReadAsCaptionAndNumber();
    void failedOpenReasonGoesWithTheToolTip_data();
    void failedOpenReasonGoesWithTheToolTip();
    void commandLinePortIsListedAndOpenedAtStart();
    void specifiedColoursHoldUnderADarkTheme();
    void disabledTextStaysReadable();
    void progressCaptionReadableDuringAnUpdate();
    void tabCaptionsShowInFull_data();
    void tabCaptionsShowInFull();

private:
    QString m_iniPath;
    QPalette m_appPalette;
    QFont m_appFont;
};

void TestReadable::initTestCase() {
    m_appPalette = QApplication::palette();
    m_appFont = QApplication::font();
}

void TestReadable::init() {
    m_iniPath = SettingsFilePath(QCoreApplication::applicationFilePath());
    QFile::remove(m_iniPath);
}

void TestReadable::cleanup() {
    QFile::remove(m_iniPath);
    QApplication::setPalette(m_appPalette);
    QApplication::setFont(m_appFont);
}

void TestReadable::everyVisibleTextIsReadable() {
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.StatusPanel0->setText("ZT-3 Firmware Version:  1.10"); // as the device reports it
    int checked = 0;
    ForEachShownText(w, [&checked](QWidget* widget, const TShownText& shown) {
        const QString spoken = Spoken(Accessible(widget));
        QVERIFY2(spoken.contains(shown.Text.trimmed()),
                 qPrintable(QString("%1 shows \"%2\" but reads \"%3\"")
                                .arg(widget->objectName(), shown.Text, spoken)));
        ++checked;
    });
    QVERIFY(checked > 100); // the walk reached every page
    // The tab captions and the port list entries are read as they are shown.
    QAccessibleInterface* tabs = Accessible(w.ConfigPages->tabBar());
    QStringList tabNames;
    for (int i = 0; i < tabs->childCount(); ++i)
        if (tabs->child(i)->role() == QAccessible::PageTab)
            tabNames << tabs->child(i)->text(QAccessible::Name);
    QCOMPARE(tabNames, (QStringList{"Radio", "Names", "Assign Antennas", "Relays", "Band limits",
                                    "Segments", "Firmware"}));
}

void TestReadable::changedTextsReachTheTree_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("port label") << "lblComm";
    QTest::newRow("link indicator") << "ledComm";
    QTest::newRow("status bar") << "StatusPanel0";
    QTest::newRow("relay caption") << "btnRelay5";
    QTest::newRow("firmware message line") << "lblMessage";
}

// What changes on screen changes in the tree: no fixed name hides the new text.
void TestReadable::changedTextsReachTheTree() {
    QFETCH(QString, what);
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QObject* target = w.findChild<QObject*>(what);
    QVERIFY(target);
    QString expected;
    if (what == "lblComm") {
        w.CommListBox->addItem("/dev/ttyNoSuchPort");
        ClickPortRow(w, "/dev/ttyNoSuchPort");
        expected = "Disabled";
    } else if (what == "ledComm") {
        w.Supervisor.LinkState = lsConnecting;
        w.UpdateLinkIndicator();
        expected = "Connecting...";
    } else if (what == "StatusPanel0") {
        // The firmware version, as the device reports it on connecting.
        w.CommListBox->addItem(sim.Port());
        ClickPortRow(w, sim.Port());
        QTRY_VERIFY_WITH_TIMEOUT(!w.StatusPanel0->text().isEmpty(), 10000);
        expected = w.StatusPanel0->text();
    } else if (what == "btnRelay5") {
        w.RelayPanels[5]->setText("Beam");
        expected = "Beam, relay 5";
    } else if (what == "lblMessage") {
        w.frmUploader1->lblMessage->setText("Update complete");
        expected = "Update complete";
    }
    // Read afresh, as a screen reader does on the change that Qt announces for a caption
    // without a fixed name.
    QCOMPARE(Name(target), expected);
}

void TestReadable::relayPanelsReadAsCaptionAndNumber() {
    QFile file(m_iniPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Radio-1]\nRelay-5=Beam\nRelay-6=Beam\nRelay-7=\n");
    file.close();
    TfmMain w;
    QCOMPARE(Name(w.RelayPanels[5]), QString("Beam, relay 5"));
    QCOMPARE(Name(w.RelayPanels[6]), QString("Beam, relay 6"));
    QCOMPARE(Name(w.RelayPanels[7]), QString("relay 7")); // an empty caption
    QCOMPARE(Name(w.RelayPanels[1]), QString("Relay 1")); // the default says it once
    QAccessibleInterface* panel = Accessible(w.RelayPanels[5]);
    QCOMPARE(panel->role(), QAccessible::Button);
    QCOMPARE(panel->text(QAccessible::Description), QString("Not in the mask"));
    // The keyboard's way to rename is told once, on the first relay.
    QCOMPARE(Accessible(w.RelayPanels[1])->text(QAccessible::Description),
             QString("Not in the mask; F2 renames"));
    // A screen reader's press switches the relay as a short click does.
    QAccessibleActionInterface* actions = panel->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(panel->text(QAccessible::Description), QString("In the mask"));
    QVERIFY(w.Relays.RelaysModified);
    // The indicator is no button: nothing to press there.
    QCOMPARE(Accessible(w.ledComm)->role(), QAccessible::StaticText);
}

void TestReadable::failedOpenReasonGoesWithTheToolTip_data() {
    QTest::addColumn<bool>("openAPort");
    QTest::newRow("then Disable") << false;
    QTest::newRow("then a port that opens") << true;
}

void TestReadable::failedOpenReasonGoesWithTheToolTip() {
    QFETCH(bool, openAPort);
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TfmMain w;
    w.show();
    w.CommListBox->addItem("/dev/ttyNoSuchPort");
    w.CommListBox->addItem(sim.Port());
    ClickPortRow(w, "/dev/ttyNoSuchPort");
    QVERIFY(!w.lblComm->toolTip().isEmpty());
    QCOMPARE(Spoken(Accessible(w.lblComm)).contains(w.lblComm->toolTip()), true);

    ClickPortRow(w, openAPort ? sim.Port() : QString("Disable"));
    QCOMPARE(w.Link.Serial.Active(), openAPort);
    QCOMPARE(w.lblComm->toolTip(), QString());
    QCOMPARE(Accessible(w.lblComm)->text(QAccessible::Description), QString());
    QCOMPARE(Name(w.lblComm), openAPort ? "Using " + sim.Port() : QString("Disabled"));
}

void TestReadable::commandLinePortIsListedAndOpenedAtStart() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TfmMain w;
    // The system's ports are fixed here: a port that another test makes in /dev meanwhile would
    // change their number and so make the periodic refresh below refill the list.
    w.Supervisor.PortNamesText = [] { return QStringLiteral("/dev/ttyS0"); };
    w.AddCommandLinePorts({sim.Port(), "/home/ham/ttyBluetooth"});
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList entries;
    for (int i = 0; i < w.CommListBox->count(); ++i)
        entries << w.CommListBox->item(i)->text();
    QCOMPARE(entries.first(), QString("Disable"));
    QCOMPARE(entries.mid(entries.size() - 2), (QStringList{sim.Port(), "/home/ham/ttyBluetooth"}));
    QCOMPARE(w.CommListBox->currentItem()->text(), sim.Port());
    QVERIFY(w.Link.Serial.Active());
    QCOMPARE(w.lblComm->text(), "Using " + sim.Port());
    QTRY_COMPARE_WITH_TIMEOUT(w.ledComm->text(), QString("Connected"), 10000);
    // The refresh of the list keeps the entries and the choice (its count is unchanged).
    const int rows = w.CommListBox->count();
    for (int tick = 0; tick < 50; ++tick)
        w.Timer1Timer();
    QCOMPARE(w.CommListBox->count(), rows);
    QCOMPARE(w.CommListBox->currentItem()->text(), sim.Port());
}

void TestReadable::specifiedColoursHoldUnderADarkTheme() {
    QApplication::setPalette(DarkDesktopPalette());
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.palette().color(QPalette::Window), QColor(128, 128, 128));
    QCOMPARE(w.gbComm->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(w.frmUploader1->gbFirmware->palette().color(QPalette::Window), QColor(192, 192, 192));
    int checked = 0;
    ForEachShownText(w, [&w, &checked](QWidget* widget, const TShownText& shown) {
        const QColor text = widget->palette().color(QPalette::Active, shown.Foreground);
        if (widget != w.StatusPanel0) // cream on silver, as specified
            QVERIFY2(text == QColor(Qt::black),
                     qPrintable(widget->objectName() + " draws its text in " + text.name()));
        QVERIFY2(Contrast(text, shown.Background) >= 4.5 || widget == w.StatusPanel0,
                 qPrintable(QString("%1: %2 on %3")
                                .arg(widget->objectName(), text.name(), shown.Background.name())));
        ++checked;
    });
    QVERIFY(checked > 100);
}

// With every part of the window disabled, as parts are during an update, each text is still
// drawn clearly apart from what lies under it.
void TestReadable::disabledTextStaysReadable() {
    QApplication::setPalette(DarkDesktopPalette());
    TfmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (QWidget* child : w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setEnabled(false);
    int checked = 0;
    ForEachShownText(w, [&checked](QWidget* widget, const TShownText& shown) {
        QVERIFY(!widget->isEnabled());
        const QColor text = widget->palette().color(QPalette::Disabled, shown.Foreground);
        QVERIFY2(Contrast(text, shown.Background) >= 3.0,
                 qPrintable(QString("%1: disabled %2 on %3 (%4:1)")
                                .arg(widget->objectName(), text.name(), shown.Background.name())
                                .arg(Contrast(text, shown.Background), 0, 'f', 1)));
        // And it looks disabled: plainly apart from the text of the enabled control. (The
        // relay panels and the status bar say their state by their colour, not their text.)
        const QColor enabled = widget->palette().color(QPalette::Active, shown.Foreground);
        if (!widget->inherits("TPanelButton") && widget->objectName() != "StatusPanel0")
            QVERIFY2(Contrast(text, enabled) >= 2.0,
                     qPrintable(QString("%1: disabled %2 beside enabled %3 (%4:1)")
                                    .arg(widget->objectName(), text.name(), enabled.name())
                                    .arg(Contrast(text, enabled), 0, 'f', 1)));
        ++checked;
    });
    QVERIFY(checked > 100);
}

// The real update: while the page waits for the device, its disabled group and the progress
// caption are drawn in dark text, and the caption is what a screen reader reads.
void TestReadable::progressCaptionReadableDuringAnUpdate() {
    QApplication::setPalette(DarkDesktopPalette());
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link", "--no-announce"}));
    QTemporaryDir dir;
    const QString hex = dir.filePath("ZT-3test.hex");
    QFile file(hex);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(HexText(QByteArray(64, '\x5A')));
    file.close();

    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Timer1->setInterval(5); // the announcement wait runs out sooner
    w.ConfigPages->setCurrentWidget(w.TabSheet1);
    w.CommListBox->addItem(sim.Port());
    ClickPortRow(w, sim.Port());
    TfrmUploader* page = w.frmUploader1;
    page->ChooseFile(hex);

    bool seen = false, disabled = false;
    QString spoken;
    int titleInk = -1, groupInk = -1;
    QTimer probe;
    probe.setInterval(2);
    connect(&probe, &QTimer::timeout, [&] {
        if (seen || !page->gbProgress->isVisible() ||
            page->gbProgress->title() != QLatin1String("Waiting for button press"))
            return;
        seen = true;
        disabled = !page->gbFirmware->isEnabled();
        spoken = Name(page->gbProgress);
        const QImage box = page->gbProgress->grab().toImage();
        titleInk = DarkPixels(box.copy(0, 0, box.width(), 18));
        const QImage group = page->gbFirmware->grab().toImage();
        groupInk = DarkPixels(group.copy(0, 0, group.width(), 18));
    });
    probe.start();
    page->btnStartClick(); // returns when the wait for the device has run out
    probe.stop();
    QVERIFY(seen);
    QVERIFY(disabled);
    QCOMPARE(spoken, QString("Waiting for button press"));
    QVERIFY2(titleInk > 40, qPrintable(QString("progress caption: %1 dark pixels").arg(titleInk)));
    QVERIFY2(groupInk > 40, qPrintable(QString("group title: %1 dark pixels").arg(groupInk)));
    QCOMPARE(page->lblMessage->text(), QString("Failed to enter program mode"));
}

void TestReadable::tabCaptionsShowInFull_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("desktop font") << QString() << 0;
    QTest::newRow("larger desktop font") << QString() << 16;
    QTest::newRow("wide desktop font") << "DejaVu Sans Mono" << 14;
    QTest::newRow("wide serif font") << "DejaVu Serif" << 20;
}

void TestReadable::tabCaptionsShowInFull() {
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFont desktop = QApplication::font();
    if (!family.isEmpty())
        desktop.setFamily(family);
    if (pointSize > 0)
        desktop.setPointSize(pointSize);
    QApplication::setFont(desktop);
    TfmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTabBar* bar = w.ConfigPages->tabBar();
    // What of the bar lies inside the page control is what can be seen.
    const QRect shown = bar->rect().intersected(
        QRect(bar->mapFrom(w.ConfigPages, QPoint(0, 0)), w.ConfigPages->size()));
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        const int textWidth = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
        QVERIFY2(shown.contains(tab), qPrintable(QString("tab \"%1\" at %2..%3 is cut at %4")
                                                     .arg(bar->tabText(i))
                                                     .arg(tab.left())
                                                     .arg(tab.right())
                                                     .arg(shown.right())));
        QVERIFY2(tab.width() >= textWidth + 4,
                 qPrintable(QString("tab \"%1\" is %2 wide for %3 of text")
                                .arg(bar->tabText(i))
                                .arg(tab.width())
                                .arg(textWidth)));
    }
    QCOMPARE(bar->elideMode(), Qt::ElideNone);
}

QTEST_MAIN(TestReadable)
#include "tst_readable.moc"
