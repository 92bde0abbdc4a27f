// Picking the simulator's port fills every configuration page by itself: the controls, the
// names in the selectors and the relay list, the log, and the requests in the connect order.
// Each page is also drawn; with ZT_SCREENSHOT_DIR set, the drawings are saved there as PNGs.
#include "tst_pages_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

class TestPagesConnect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controlsShowTheDevice_data();
    void controlsShowTheDevice();
    void namesReachSelectorsAndRelayList();
    void logTellsEachPageLoaded();
    void requestsGoOutInConnectOrder();
    void pagesDrawInsideTheirPane_data();
    void pagesDrawInsideTheirPane();

private:
    TPagesRig m_rig;
};

namespace {

QByteArray Bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

QString Padded(const QString& name) {
    return name.leftJustified(10, QLatin1Char(' '));
}

// The text a control shows, whatever its kind.
QString Shown(QWidget* control) {
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    if (auto* check = qobject_cast<QCheckBox*>(control))
        return check->isChecked() ? QStringLiteral("ticked") : QStringLiteral("clear");
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    return QStringLiteral("<unknown control>");
}

} // namespace

void TestPagesConnect::initTestCase() {
    // The device is given settings other than its factory ones first, so that every page has
    // something of its own to show: the radio reply 02 0C 06 A4 00 00 01 03, the bands 1..12
    // on antennas 1 2 3 4 5 6 7 8 0 1 2 3, two names, a relay mask, one band limit and one
    // segment.
    const QList<QPair<int, QByteArray>> preload{
        {0x21, Bytes("02010C06A4000001"
                     "03")},
        {0x09, Bytes("010203040506070800010203")},
        {0x4E, QByteArray("\x01") + "Dipole    "},
        {0x4E, QByteArray("\x02") + "Beam 20m  "},
        {0x0E, Bytes("010181")},
        {0x1C, Bytes("051C20")},
        {0x23, Bytes("0236B036F6")},
    };
    QVERIFY(m_rig.Connect(preload));
}

void TestPagesConnect::controlsShowTheDevice_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    // Radio: type "Flex on USB", 57600 baud, no CI-V field (not Icom), auto band change only,
    // aux "Yaesu (FA)".
    QTest::newRow("radio type") << "cbRadioType"
                                << "Flex on USB";
    QTest::newRow("baud") << "cbBaudRate"
                          << "57600";
    QTest::newRow("CI-V") << "edCIV"
                          << "";
    QTest::newRow("polling") << "cbPolling"
                             << "clear";
    QTest::newRow("timeout") << "cbTimeout"
                             << "clear";
    QTest::newRow("auto band change") << "cbAutoBandChange"
                                      << "ticked";
    QTest::newRow("aux") << "cbAuxRS232"
                         << "Yaesu (FA)";
    QTest::newRow("radio number") << "cbRadioNumber"
                                  << "Radio 1";
    // Names, as the device holds them.
    QTest::newRow("name 1") << "edAntName1" << Padded("Dipole");
    QTest::newRow("name 2") << "edAntName2" << Padded("Beam 20m");
    for (int n = 3; n <= 12; ++n)
        QTest::newRow(qPrintable(QStringLiteral("name %1").arg(n)))
            << QStringLiteral("edAntName%1").arg(n) << Padded(QStringLiteral("Antenna %1").arg(n));
    // Band selectors, under the antennas' names.
    QTest::newRow("160 m") << "se160" << Padded("Dipole");
    QTest::newRow("80 m") << "se80" << Padded("Beam 20m");
    QTest::newRow("40 m") << "se40" << Padded("Antenna 5");
    QTest::newRow("17 m") << "se17" << Padded("Antenna 8");
    QTest::newRow("15 m") << "se15"
                          << "No Antenna";
    QTest::newRow("12 m") << "se12" << Padded("Dipole");
    QTest::newRow("6 m") << "se6" << Padded("Antenna 3");
    // Band limits: the factory values, and 7200 on 40 m.
    const char* const bands[] = {"160", "80", "75", "60", "40", "30",
                                 "20",  "17", "15", "12", "10", "6"};
    const char* const limits[] = {"2000",  "4000",  "4000",  "5450",  "7200",  "10150",
                                  "14350", "18168", "21450", "24990", "29700", "54000"};
    for (int i = 0; i < 12; ++i)
        QTest::newRow(qPrintable(QStringLiteral("limit %1").arg(bands[i])))
            << QStringLiteral("ed%1").arg(bands[i]) << QString::fromLatin1(limits[i]);
    // Segments: the factory values, and 14000..14070 on segment 2.
    const char* const segments[][2] = {{"1800", "1850"},   {"14000", "14070"}, {"7000", "7040"},
                                       {"10100", "10130"}, {"14000", "14070"}, {"18068", "18100"},
                                       {"21000", "21070"}, {"28000", "28070"}};
    for (int n = 1; n <= 8; ++n) {
        QTest::newRow(qPrintable(QStringLiteral("segment %1 start").arg(n)))
            << QStringLiteral("edStart%1").arg(n) << QString::fromLatin1(segments[n - 1][0]);
        QTest::newRow(qPrintable(QStringLiteral("segment %1 end").arg(n)))
            << QStringLiteral("edStop%1").arg(n) << QString::fromLatin1(segments[n - 1][1]);
    }
    QTest::newRow("firmware version") << "StatusPanel0"
                                      << "ZT-3 Firmware Version:  1.10";
}

void TestPagesConnect::controlsShowTheDevice() {
    QFETCH(QString, control);
    QFETCH(QString, shown);
    auto* widget = m_rig.W->findChild<QWidget*>(control);
    QVERIFY2(widget, qPrintable(control));
    QCOMPARE(Shown(widget), shown);
}

void TestPagesConnect::namesReachSelectorsAndRelayList() {
    TfmMain& w = *m_rig.W;
    QStringList sources{QStringLiteral("No Antenna"), Padded("Dipole"), Padded("Beam 20m")};
    for (int n = 3; n <= 12; ++n)
        sources << Padded(QStringLiteral("Antenna %1").arg(n));
    for (int n = 1; n <= 8; ++n)
        sources << QStringLiteral("Segment %1").arg(n);
    QCOMPARE(w.RelaySources, sources);
    for (int band = 1; band <= 12; ++band) {
        QStringList entries;
        for (int i = 0; i < w.BandAntennaCombos[band]->count(); ++i)
            entries << w.BandAntennaCombos[band]->itemText(i);
        QCOMPARE(entries, sources);
    }
    // Entering the Relays page the way a user does, by its tab.
    QTabBar* tabs = w.ConfigPages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      tabs->tabRect(w.ConfigPages->indexOf(w.shRelays)).center());
    QCOMPARE(w.ConfigPages->currentWidget(), w.shRelays);
    QStringList listed;
    for (int i = 0; i < w.lbAntennas->count(); ++i)
        listed << w.lbAntennas->item(i)->text();
    QCOMPARE(listed, sources.mid(1));
    // The refill leaves no entry chosen and loads nothing.
    QCOMPARE(w.lbAntennas->currentRow(), -1);
}

void TestPagesConnect::logTellsEachPageLoaded() {
    const QStringList log = m_rig.Log();
    QStringList expected{QStringLiteral("Radio configuration received"),
                         QStringLiteral("Antenna data received")};
    for (int n = 1; n <= 12; ++n)
        expected << QStringLiteral("Antenna name #%1 rcvd").arg(n);
    for (const QString& band : Pages::BandNames())
        expected << QStringLiteral("Upper limit for ") + band + QStringLiteral(" received");
    for (int n = 1; n <= 8; ++n)
        expected << QStringLiteral("Freq segment #%1 rcvd").arg(n);
    // In the order the pages were asked for; a repeated load may add lines further down.
    int from = 0;
    for (const QString& line : expected) {
        const int at = log.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing or out of order: ") + line));
        from = at + 1;
    }
    // Nothing was written to the device, so nothing reports an update.
    for (const QString& line : log)
        QVERIFY2(!line.endsWith(QLatin1String(" updated")), qPrintable(line));
}

void TestPagesConnect::requestsGoOutInConnectOrder() {
    const QStringList seen = m_rig.SeenSinceConnect();
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.first(), QStringLiteral("[R29T03H]"));
    // Each further link reply during the sequence's waits may start the sequence again, so
    // requests can repeat; their first appearances keep the order, and nothing else is asked.
    QStringList firsts;
    for (const QString& frame : seen)
        if (ParseSeenFrame(frame).Cmd != 0x03 && !firsts.contains(frame))
            firsts << frame;
    QCOMPARE(firsts,
             (QStringList{"[R29T20H]", "[R29T0AH]", "[R29T4DH00]", "[R29T1BH00]", "[R29T22H00]"}));
}

void TestPagesConnect::pagesDrawInsideTheirPane_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("file");
    QTest::newRow("Radio") << "shRadio"
                           << "radio.png";
    QTest::newRow("Names") << "shAntennas"
                           << "names.png";
    QTest::newRow("Assign Antennas") << "shNames"
                                     << "assign-antennas.png";
    QTest::newRow("Relays") << "shRelays"
                            << "relays.png";
    QTest::newRow("Band limits") << "TabSheet2"
                                 << "band-limits.png";
    QTest::newRow("Segments") << "TabSheet3"
                              << "segments.png";
}

void TestPagesConnect::pagesDrawInsideTheirPane() {
    QFETCH(QString, sheet);
    QFETCH(QString, file);
    TfmMain& w = *m_rig.W;
    auto* page = w.findChild<QWidget*>(sheet);
    QVERIFY(page);
    QTabBar* tabs = w.ConfigPages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      tabs->tabRect(w.ConfigPages->indexOf(page)).center());
    QCOMPARE(w.ConfigPages->currentWidget(), page);
    if (page == w.shRelays && w.lbAntennas->currentRow() != 0) {
        // Show a source's mask, as a user would by choosing it.
        QListWidget* list = w.lbAntennas;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        QVERIFY(m_rig.WaitForLog(QStringLiteral("Relay data for ") + Padded("Dipole") +
                                 QStringLiteral(" received")));
        QCOMPARE(w.RelayPanels[1]->palette().color(QPalette::Window), Look::LightGreen);
        QCOMPARE(w.RelayPanels[8]->palette().color(QPalette::Window), Look::LightGreen);
        QCOMPARE(w.RelayPanels[2]->palette().color(QPalette::Window), Look::Silver);
    }

    // Every control lies wholly inside the pane, and every caption fits its control.
    const QRect pane = page->rect();
    for (QWidget* child : page->findChildren<QWidget*>()) {
        const bool placed =
            child->parentWidget() == page || child->parentWidget()->inherits("QGroupBox");
        if (!placed || !child->isVisibleTo(page))
            continue;
        const QRect area(child->mapTo(page, QPoint(0, 0)), child->size());
        QVERIFY2(pane.contains(area),
                 qPrintable(child->objectName() + QLatin1Char(' ') + child->accessibleName()));
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->wordWrap())
            caption = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(child))
            caption = button->text();
        if (!caption.isEmpty() && !caption.contains(QLatin1Char('\n')))
            QVERIFY2(child->fontMetrics().horizontalAdvance(caption) <=
                         child->contentsRect().width(),
                     qPrintable(QStringLiteral("caption cut: ") + caption));
    }

    const QPixmap shot = w.grab();
    QCOMPARE(shot.size(), w.size());
    const QString dir = qEnvironmentVariable("ZT_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(QDir(dir).filePath(file)));
}

QTEST_MAIN(TestPagesConnect)
#include "tst_pages_connect.moc"
