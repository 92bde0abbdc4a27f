// "Set to Defaults" answered Yes: once the device confirms, the page shows the values the device
// now holds, so that the next Save cannot write the old ones back. A confirmation that answers
// no request of the window's changes nothing.
#include "tst_pages_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>

class TestDefaultsShown : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageShowsRestoredValues_data();
    void pageShowsRestoredValues();
    void confirmationNobodyAskedForChangesNothing();

private:
    void ShowPageOf(QWidget* control);
    QStringList Shown(const QStringList& expected);

    std::unique_ptr<TPagesRig> m_rig;
};

void TestDefaultsShown::initTestCase() {
    m_rig = std::make_unique<TPagesRig>();
    QVERIFY(m_rig->Connect());
}

void TestDefaultsShown::cleanupTestCase() {
    m_rig.reset();
}

void TestDefaultsShown::ShowPageOf(QWidget* control) {
    QTabWidget* pages = m_rig->W->ConfigPages;
    for (QWidget* page = control; page; page = page->parentWidget())
        if (pages->indexOf(page) >= 0) {
            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                              pages->tabBar()->tabRect(pages->indexOf(page)).center());
            QCOMPARE(pages->currentWidget(), page);
        }
}

// "name=text" for the control of each "name=..." expected: a combo's entry, an edit's text, a
// check box ticked or clear, a relay in or out of the mask.
QStringList TestDefaultsShown::Shown(const QStringList& expected) {
    QStringList shown;
    for (const QString& entry : expected) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        QWidget* control = m_rig->W->findChild<QWidget*>(name);
        QString text = QStringLiteral("<no control>");
        if (auto* combo = qobject_cast<QComboBox*>(control))
            text = combo->currentText();
        else if (auto* box = qobject_cast<QCheckBox*>(control))
            text = box->isChecked() ? QStringLiteral("ticked") : QStringLiteral("clear");
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            text = edit->text();
        else if (auto* relay = qobject_cast<TPanelButton*>(control))
            text = relay->IsChecked() ? QStringLiteral("in") : QStringLiteral("out");
        shown << name + QLatin1Char('=') + text;
    }
    return shown;
}

void TestDefaultsShown::pageShowsRestoredValues_data() {
    QTest::addColumn<QString>("defaults"); // the page's Set to Defaults button
    QTest::addColumn<QString>("load");     // its Load button
    QTest::addColumn<int>("source");       // Relays: the source on show (0: another page)
    QTest::addColumn<QString>("spoil");    // a write that moves the device from its defaults
    QTest::addColumn<QStringList>("spoilt");
    QTest::addColumn<QStringList>("factory");

    QTest::newRow("radio") << "btnRadioDefaults"
                           << "btnLoadRadio" << 0 << "21 020101030001000000"
                           << QStringList{"cbRadioType=Band Data", "cbPolling=ticked"}
                           << QStringList{"cbRadioType=Undefined", "cbPolling=clear"};
    QTest::newRow("antenna names")
        << "BitBtn3"
        << "btnLoadNames" << 0 << "4E 01" + QString::fromLatin1(QByteArray("Dipole    ").toHex())
        << QStringList{"edAntName1=Dipole    "} << QStringList{"edAntName1=Antenna 1 "};
    QTest::newRow("relays") << "btnRelayDefaults"
                            << "btnLoadRelays" << 2 << "0E 0200FF"
                            << QStringList{"btnRelay1=in", "btnRelay2=in", "btnRelay8=in"}
                            << QStringList{"btnRelay1=out", "btnRelay2=in", "btnRelay8=out"};
    QTest::newRow("band limits") << "btnDefaultLimts"
                                 << "btnLoadLimits" << 0 << "1C 01079E" << QStringList{"ed160=1950"}
                                 << QStringList{"ed160=2000"};
    QTest::newRow("segments") << "btnSegmentDefaults"
                              << "btnLoadSegments" << 0 << "23 010712073A"
                              << QStringList{"edStart1=1810", "edStop1=1850"}
                              << QStringList{"edStart1=1800", "edStop1=1850"};
}

void TestDefaultsShown::pageShowsRestoredValues() {
    QFETCH(QString, defaults);
    QFETCH(QString, load);
    QFETCH(int, source);
    QFETCH(QString, spoil);
    QFETCH(QStringList, spoilt);
    QFETCH(QStringList, factory);
    TfmMain& w = *m_rig->W;
    auto* defaultsButton = w.findChild<QPushButton*>(defaults);
    auto* loadButton = w.findChild<QPushButton*>(load);
    QVERIFY(defaultsButton && loadButton);
    ShowPageOf(defaultsButton);
    if (source > 0) {
        QListWidget* list = w.lbAntennas;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(source - 1)).center());
        QTRY_COMPARE_WITH_TIMEOUT(w.Relays.SelectedSource, source, 10000);
    }
    // The page shows what the device holds after a write of the test's own.
    const QStringList words = spoil.split(QLatin1Char(' '));
    w.Link.SendPacket(m_rig->Address(), quint8(words[0].toInt(nullptr, 16)),
                      QByteArray::fromHex(words[1].toLatin1()));
    QVERIFY(m_rig->Settle());
    QTest::mouseClick(loadButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Shown(spoilt), spoilt, 10000);

    TDialogScript script({Answer::Click("BitBtn2")});
    QTest::mouseClick(defaultsButton, Qt::LeftButton);
    QVERIFY(script.Done());
    QTRY_COMPARE_WITH_TIMEOUT(Shown(factory), factory, 10000);
}

void TestDefaultsShown::confirmationNobodyAskedForChangesNothing() {
    // Each group confirmed by the device unasked, the Set to Defaults of the rows above
    // confirmed already: no request follows.
    m_rig->Mark();
    for (int group = 1; group <= 6; ++group)
        m_rig->Sim.Command(QStringLiteral("frame A1 %1").arg(group, 2, 10, QLatin1Char('0')));
    QVERIFY(m_rig->WaitForLog(QStringLiteral("Freq BandLimits set to defaults"), 2));
    QVERIFY(m_rig->Settle());
    QCOMPARE(m_rig->RequestsSinceMark().size(), 0);
}

QTEST_MAIN(TestDefaultsShown)
#include "tst_defaults_shown.moc"
