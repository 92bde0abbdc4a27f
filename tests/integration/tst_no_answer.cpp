// A port whose device does not answer the connect polls (the wrong port, the device off, a
// device waiting in its boot loader after an interrupted update): the log says once what the
// likely causes are, and a screen reader hears it.
#include "Announcer.h"
#include "MainForm.h"
#include "SimProcess.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestNoAnswer : public QObject {
    Q_OBJECT
private slots:
    void likelyCausesSaidOnce_data();
    void likelyCausesSaidOnce();
};

void TestNoAnswer::likelyCausesSaidOnce_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::newRow("device silent") << QStringList{"--silent"};
    // The device left in its boot loader by an update that did not end.
    QTest::newRow("boot loader") << QStringList{};
}

void TestNoAnswer::likelyCausesSaidOnce() {
    QFETCH(QStringList, simArgs);
    TSimProcess sim;
    QVERIFY(sim.Start(QStringList{"--no-link"} + simArgs));
    if (simArgs.isEmpty())
        sim.Command(QStringLiteral("mode boot"));
    TfmMain w;
    const QString pty = sim.Pty();
    w.Supervisor.PortNamesText = [pty] { return pty; };
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<QListWidgetItem*> items = w.CommListBox->findItems(pty, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    QTest::mouseClick(w.CommListBox->viewport(), Qt::LeftButton, {},
                      w.CommListBox->visualItemRect(items.first()).center());
    const QString reason =
        QStringLiteral("No answer from the device on %1. Likely causes: the wrong port, the "
                       "device switched off, or a device waiting in its boot loader after an "
                       "interrupted update (run the update again).")
            .arg(pty);
    const auto said = [&w, &reason] {
        return int(w.MsgMemo->toPlainText().split(QLatin1Char('\n')).count(reason));
    };
    QTRY_COMPARE_WITH_TIMEOUT(said(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.Announcer->Spoken(), reason, 5000);
    // The polls go on, unanswered (one every 46 ticks), and nothing more is said.
    int ticks = 0;
    connect(w.Timer1, &QTimer::timeout, &w, [&ticks] { ++ticks; });
    QTRY_VERIFY_WITH_TIMEOUT(ticks > 2 * 46, 30000);
    QCOMPARE(said(), 1);
    QCOMPARE(w.ledComm->text(), QStringLiteral("Disconected"));
}

QTEST_MAIN(TestNoAnswer)
#include "tst_no_answer.moc"
