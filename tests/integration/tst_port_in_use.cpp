// One port, one program: a second window (or any other program) that picks a port already in
// use is refused with a reason that the tool tip and a screen reader both give, and the first
// window's link to the simulator carries on undisturbed.
#include "MainForm.h"
#include "SimProcess.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void ClickPort(TfmMain& w, const QString& port) {
    QListWidgetItem* item = nullptr;
    const QList<QListWidgetItem*> found = w.CommListBox->findItems(port, Qt::MatchExactly);
    if (found.isEmpty()) {
        w.CommListBox->addItem(port);
        item = w.CommListBox->item(w.CommListBox->count() - 1);
    } else {
        item = found.first();
    }
    w.CommListBox->setCurrentItem(item);
    w.CommListBoxClick();
}

QString SpokenDescription(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Description) : QString();
}

// Ticks ten times as fast keep the connect sequences and the polls quick.
void ShowFast(TfmMain& w) {
    w.Timer1->setInterval(5);
    w.show();
}

int Polls(const TSimProcess& sim) {
    return int(sim.Received().count(QStringLiteral("[R29T03H]")));
}

} // namespace

class TestPortInUse : public QObject {
    Q_OBJECT
private slots:
    void secondWindowIsRefused();
    void portHeldByAnotherProgram();
};

void TestPortInUse::secondWindowIsRefused() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    const QString inUse =
        QStringLiteral("Cannot open %1: in use by another program").arg(sim.Pty());

    TfmMain first;
    ShowFast(first);
    ClickPort(first, sim.Pty());
    QTRY_COMPARE_WITH_TIMEOUT(first.ledComm->text(), QString("Connected"), 10000);

    TfmMain second;
    ShowFast(second);
    ClickPort(second, sim.Pty());
    QVERIFY(!second.Link.Serial.Active());
    QCOMPARE(second.lblComm->text(), QString("Disabled"));
    QCOMPARE(second.lblComm->toolTip(), inUse);
    QCOMPARE(SpokenDescription(second.lblComm), inUse);

    // Only the first window's polls reach the device, and its link stays up.
    const int pollsBefore = Polls(sim);
    QTRY_VERIFY_WITH_TIMEOUT(Polls(sim) > pollsBefore, 10000);
    QCOMPARE(first.Supervisor.LinkState, lsConnected);
    QVERIFY(first.Link.Serial.Active());

    // Once the first window lets the port go, the second one gets it.
    ClickPort(first, QStringLiteral("Disable"));
    ClickPort(second, sim.Pty());
    QVERIFY(second.Link.Serial.Active());
    QCOMPARE(second.lblComm->text(), QStringLiteral("Using ") + sim.Pty());
    QTRY_COMPARE_WITH_TIMEOUT(second.ledComm->text(), QString("Connected"), 10000);
}

void TestPortInUse::portHeldByAnotherProgram() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    // Another program holding the port with a lock of the same kind as ours.
    const int other = ::open(sim.Pty().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(other >= 0);
    QVERIFY(flock(other, LOCK_EX) == 0);

    TfmMain w;
    ShowFast(w);
    ClickPort(w, sim.Pty());
    const QString inUse =
        QStringLiteral("Cannot open %1: in use by another program").arg(sim.Pty());
    QVERIFY(!w.Link.Serial.Active());
    QCOMPARE(w.lblComm->toolTip(), inUse);
    QCOMPARE(SpokenDescription(w.lblComm), inUse);

    ::close(other);
    ClickPort(w, sim.Pty());
    QVERIFY(w.Link.Serial.Active());
    QTRY_COMPARE_WITH_TIMEOUT(w.ledComm->text(), QString("Connected"), 10000);
}

QTEST_MAIN(TestPortInUse)
#include "tst_port_in_use.moc"
