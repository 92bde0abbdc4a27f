// The termination signals as the event loop hears them, raised in this process: a signal the
// program inherited as ignored (nohup, a job started with & from a script) stays ignored, except
// SIGTERM; the same signal again close behind the first is the same request; the former
// dispositions are back once the object goes; the code a signal interrupts finds errno as it
// left it.
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QList>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kLetEventsRun = 0;    // in "raised": the event loop answers what came so far
constexpr int kWaitOverSecond = -1; // in "raised": more than a second passes

using TDispositions = QList<void (*)(int)>;

TDispositions Dispositions() {
    TDispositions now;
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        sigaction(signo, nullptr, &current);
        now << current.sa_handler;
    }
    return now;
}

} // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT
private slots:
    void received_data();
    void received();
    void errnoKeptWhenThePipeIsFull();
};

void TestTerminationSignals::received_data() {
    QTest::addColumn<QList<int>>("ignored"); // ignored when the object is made
    QTest::addColumn<QList<int>>("raised");
    QTest::addColumn<QList<int>>("heard"); // Received, in order

    QTest::newRow("each signal heard")
        << QList<int>{} << QList<int>{SIGINT, kLetEventsRun, SIGTERM, kLetEventsRun, SIGHUP}
        << QList<int>{SIGINT, SIGTERM, SIGHUP};
    QTest::newRow("SIGHUP left ignored by nohup")
        << QList<int>{SIGHUP} << QList<int>{SIGHUP, SIGTERM} << QList<int>{SIGTERM};
    QTest::newRow("Ctrl-C of a job started with & from a script")
        << QList<int>{SIGINT} << QList<int>{SIGINT, SIGTERM} << QList<int>{SIGTERM};
    QTest::newRow("SIGTERM heard, ignored or not")
        << QList<int>{SIGTERM, SIGINT, SIGHUP} << QList<int>{SIGINT, SIGHUP, SIGTERM}
        << QList<int>{SIGTERM};
    // timeout(1) forwards the Ctrl-C that the terminal sent us already.
    QTest::newRow("the same signal twice at once")
        << QList<int>{} << QList<int>{SIGINT, SIGINT} << QList<int>{SIGINT};
    QTest::newRow("the same signal right after the answer")
        << QList<int>{} << QList<int>{SIGINT, kLetEventsRun, SIGINT} << QList<int>{SIGINT};
    QTest::newRow("another signal at once")
        << QList<int>{} << QList<int>{SIGINT, SIGHUP} << QList<int>{SIGINT, SIGHUP};
    QTest::newRow("the same signal over a second later")
        << QList<int>{} << QList<int>{SIGINT, kLetEventsRun, kWaitOverSecond, SIGINT}
        << QList<int>{SIGINT, SIGINT};
}

void TestTerminationSignals::received() {
    QFETCH(QList<int>, ignored);
    QFETCH(QList<int>, raised);
    QFETCH(QList<int>, heard);

    // Whatever this test inherited, each row starts from the defaults and its own ignores.
    for (const int signo : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signo, ignored.contains(signo) ? SIG_IGN : SIG_DFL);
    const TDispositions before = Dispositions();
    QList<int> received;
    {
        TTerminationSignals endSignals(false);
        connect(&endSignals, &TTerminationSignals::Received, this,
                [&received](int signo) { received << signo; });
        for (const int step : raised) {
            if (step == kLetEventsRun)
                QTRY_VERIFY(!received.isEmpty());
            else if (step == kWaitOverSecond)
                QTest::qWait(1100);
            else
                std::raise(step);
        }
        QTRY_COMPARE(received, heard);
        QTest::qWait(20);
        QCOMPARE(received, heard);
    }
    QCOMPARE(Dispositions(), before);
    for (const int signo : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signo, SIG_DFL);
}

// A signal can land between a failed write() and the look at errno (the output, settings-file
// and trace writers): the handler's own failed write into a pipe that holds requests already
// must not change what that code reads.
void TestTerminationSignals::errnoKeptWhenThePipeIsFull() {
    for (const int signo : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signo, SIG_DFL);
    int heard = 0;
    {
        TTerminationSignals endSignals(false);
        connect(&endSignals, &TTerminationSignals::Received, this, [&heard] { ++heard; });
        // Each signal unlike the one before is a request of its own and a byte in the pipe; no
        // event runs meanwhile, so that the pipe (64 KiB) fills.
        constexpr int kRaised = 256 * 1024;
        for (int i = 0; i < kRaised; ++i)
            std::raise(i % 2 ? SIGHUP : SIGINT);
        errno = EILSEQ;
        std::raise(SIGTERM);
        QCOMPARE(errno, EILSEQ);
        errno = 0;
        std::raise(SIGINT);
        QCOMPARE(errno, 0);
        QTRY_VERIFY(heard > 0); // the requests that fitted are heard all the same
        QVERIFY2(heard < kRaised, "the pipe never filled");
    }
    for (const int signo : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signo, SIG_DFL);
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
