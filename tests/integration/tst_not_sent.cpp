// Requests that cannot be sent, with the device's port gone or no port open: the user is told
// once for each action, and no field shows a value that the device never got.
#include "Announcer.h"
#include "tst_pages_fixture.h"

#include <QTabBar>
#include <QTabWidget>

// Performs named user actions through the window's own controls while the link cannot carry a
// request, and counts how many times the log gains the line in kNotSent. One rig, connected in
// initTestCase, serves the whole class: its simulated device vanishes before the first row, and
// the test with no port open runs last because it clicks "Disable" in the port list and so changes
// the state that the other rows need. Counts are taken as differences, since the log is kept from
// row to row.
class TestNotSent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void actionWithThePortGone_data();
    void actionWithThePortGone();
    void actionWithNoPortOpen();

private:
    void Act(const QString& action);
    void ShowPage(QWidget* page);

    std::unique_ptr<TPagesRig> m_rig;
};

namespace {

const QString kNotSent = QStringLiteral("Not connected: nothing was sent");

} // namespace

void TestNotSent::initTestCase() {
    m_rig = std::make_unique<TPagesRig>();
    QVERIFY(m_rig->Connect());
    // The adapter pulled out: the port stays held, the device is gone.
    m_rig->Sim.Command(QStringLiteral("vanish"));
    m_rig->W->Timer1->start();
    // The rows may start only when the link itself reports the loss; before that a request could
    // still be taken as sent.
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->W->Link.Serial.Lost(), 10000);
}

void TestNotSent::cleanupTestCase() {
    m_rig.reset();
}

// A failed QCOMPARE in here returns from this helper only. The failure is recorded, but the
// calling test goes on.
void TestNotSent::ShowPage(QWidget* page) {
    QTabWidget* pages = m_rig->W->ConfigPages;
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                      pages->tabBar()->tabRect(pages->indexOf(page)).center());
    QCOMPARE(pages->currentWidget(), page);
}

// One action of a user, through the window's controls and dialogs.
void TestNotSent::Act(const QString& action) {
    TfmMain& w = *m_rig->W;
    // The script has to exist before the click, because the dialog is opened and answered while
    // mouseClick is still running.
    std::unique_ptr<TDialogScript> script;
    if (action == QLatin1String("rename antenna")) {
        ShowPage(w.shAntennas);
        script = std::make_unique<TDialogScript>(
            QList<TDialogScript::TStep>{Answer::Type({{"edName", "Dipole"}}, "BitBtn1")});
        QTest::mouseClick(w.AntennaNameEdits[1], Qt::LeftButton);
    } else if (action == QLatin1String("save radio")) {
        ShowPage(w.shRadio);
        QTest::mouseClick(w.btnRadioSave, Qt::LeftButton);
    } else if (action == QLatin1String("load band limits")) {
        ShowPage(w.TabSheet2);
        QTest::mouseClick(w.btnLoadLimits, Qt::LeftButton);
    } else if (action == QLatin1String("segments to defaults")) {
        ShowPage(w.TabSheet3);
        // In this confirmation BitBtn2 is the yes, whereas BitBtn1 accepts the name dialog above.
        script =
            std::make_unique<TDialogScript>(QList<TDialogScript::TStep>{Answer::Click("BitBtn2")});
        QTest::mouseClick(w.btnSegmentDefaults, Qt::LeftButton);
    } else if (action == QLatin1String("save relay mask")) {
        ShowPage(w.shRelays);
        QTest::mouseClick(w.RelayPanels[3], Qt::LeftButton);
        // Without a changed relay there would be nothing to save, and the row would not test the
        // request.
        QVERIFY(w.Relays.RelaysModified);
        QTest::mouseClick(w.btnRelaySave, Qt::LeftButton);
    } else {
        QFAIL(qPrintable(action));
    }
    if (script)
        QVERIFY(script->Done());
}

void TestNotSent::actionWithThePortGone_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("field"); // a field the action would change, "" for none
    QTest::newRow("rename antenna") << "rename antenna"
                                    << "edAntName1";
    QTest::newRow("save radio") << "save radio"
                                << "edCIV";
    QTest::newRow("load band limits") << "load band limits"
                                      << "";
    QTest::newRow("segments to defaults") << "segments to defaults"
                                          << "";
    QTest::newRow("save relay mask") << "save relay mask"
                                     << "";
}

void TestNotSent::actionWithThePortGone() {
    QFETCH(QString, action);
    QFETCH(QString, field);
    TfmMain& w = *m_rig->W;
    // Null for the rows that name no field; the checks on the field's text are then skipped.
    auto* edit = field.isEmpty() ? nullptr : w.findChild<QLineEdit*>(field);
    const QString before = edit ? edit->text() : QString();
    const int saidBefore = int(m_rig->Log().count(kNotSent));
    Act(action);
    // Compared straight after the action, with no wait, so the line must be logged before the
    // click returns.
    QCOMPARE(int(m_rig->Log().count(kNotSent)), saidBefore + 1);
    QTRY_VERIFY_WITH_TIMEOUT(w.Announcer->Spoken().contains(kNotSent), 5000);
    // Said once, however many requests the action tried.
    QTest::qWait(0);
    QCOMPARE(int(m_rig->Log().count(kNotSent)), saidBefore + 1);
    if (edit)
        QCOMPARE(edit->text(), before);
    if (action == QLatin1String("save relay mask"))
        QVERIFY(w.Relays.RelaysModified); // the change is still the user's, unsaved
}

void TestNotSent::actionWithNoPortOpen() {
    TfmMain& w = *m_rig->W;
    QListWidget* list = w.CommListBox;
    const QList<QListWidgetItem*> disable =
        list->findItems(QStringLiteral("Disable"), Qt::MatchExactly);
    QVERIFY(!disable.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(disable.first()).center());
    // The port must already be closed when the click returns, or the action below would test the
    // wrong case.
    QVERIFY(!w.Link.Serial.Active());
    const int saidBefore = int(m_rig->Log().count(kNotSent));
    Act(QStringLiteral("load band limits"));
    QCOMPARE(int(m_rig->Log().count(kNotSent)), saidBefore + 1);
}

QTEST_MAIN(TestNotSent)
#include "tst_not_sent.moc"
