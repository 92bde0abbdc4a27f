// How the programs end when they are told to, or killed, with a port open on the simulator's
// pseudo-terminal. Asked to end (SIGTERM, SIGINT, a closed terminal's SIGHUP) the window closes
// as "Close App" does and kq6ctl flash stops at its next safe point; a second signal ends
// kq6ctl at once. Each time the port's settings are given back as they were found. A tool
// killed outright (SIGKILL) or crashing (SIGABRT) never leaves a port that a normal user cannot
// open. The tools, and the open after them, run as a normal user: when the test runs as root,
// in children with dropped privileges.
#include "../SignalChild.h"
#include "IntelHexText.h"
#include "MainForm.h"
#include "SimProcess.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A guard against a hung tool, never a measurement: each wait ends when its event is there.
constexpr int GuardMs = 30000;

// Runs program as a normal user: as is, or as nobody through setpriv when the test is root.
void StartAsUser(QProcess& process, const QString& program, const QStringList& arguments) {
    if (geteuid() != 0) {
        process.start(program, arguments);
        return;
    }
    process.start(QStringLiteral("setpriv"), QStringList{"--reuid=nobody", "--regid=nogroup",
                                                         "--clear-groups", "--", program} +
                                                 arguments);
}

// Whether a normal user can open the port now, with the plain open of any terminal program.
bool NormalUserCanOpen(const QString& port, QString* answer) {
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    StartAsUser(probe, QStringLiteral("sh"), {"-c", "exec 3<>\"$0\" && echo opened", port});
    if (!probe.waitForFinished(GuardMs))
        return false;
    *answer = QString::fromLocal8Bit(probe.readAll()).trimmed();
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool SameLine(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// The simulator's pseudo-terminal, open to the normal user as a dialout port is, and set as a
// shell's terminal at 9600 baud (settings no tool of ours makes) before the tool opens it.
class TPortUnderTest {
public:
    bool Start(const QStringList& simArgs) {
        if (!Sim.Start(QStringList{QStringLiteral("--no-link")} + simArgs))
            return false;
        const QByteArray path = QFile::encodeName(Sim.Pty());
        if (geteuid() == 0 && chmod(path.constData(), 0666) != 0)
            return false;
        m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0 || tcgetattr(m_fd, &m_before) != 0)
            return false;
        m_before.c_iflag = ICRNL | IXON;
        m_before.c_oflag = OPOST | ONLCR;
        m_before.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
        cfsetispeed(&m_before, B9600);
        cfsetospeed(&m_before, B9600);
        return tcsetattr(m_fd, TCSANOW, &m_before) == 0 && tcgetattr(m_fd, &m_before) == 0;
    }
    ~TPortUnderTest() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool GivenBack() const {
        termios now{};
        return tcgetattr(m_fd, &now) == 0 && SameLine(now, m_before);
    }

    TSimProcess Sim;

private:
    int m_fd = -1;
    termios m_before{};
};

// Waits until the condition holds, the process has ended, or the guard ran out.
bool WaitWhileRunning(QProcess& process, const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(GuardMs);
    process.waitForStarted(GuardMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        if (condition())
            return true;
        process.waitForFinished(20);
    }
    return condition();
}

// How the tool is started: as from an interactive shell; under nohup(1), which leaves SIGHUP
// ignored; or as a job started with & from a script, which the shell starts with SIGINT
// ignored (its process id then comes first on standard output).
enum TLaunch { laShell, laNohup, laScriptJob };

// One of the programs, run as a normal user on the simulator's port and brought to where a
// signal matters: "window" connected; "flash" sending page data; "read" connecting;
// "write" sending its changes, each acknowledged answerMs after it arrived.
class TToolUnderTest {
public:
    bool Start(const QString& tool, TLaunch launch = laShell, int answerMs = 3000) {
        const bool flash = tool == QLatin1String("flash");
        const bool read = tool == QLatin1String("read");
        const bool write = tool == QLatin1String("write");
        // The paced line keeps a 32 KiB update going for a minute and more: it is still writing
        // when the signals come, however slow the machine.
        // A slow device keeps kq6ctl read waiting for its answers for seconds.
        if (!Port.Start(flash   ? QStringList{"--pace", "--no-announce"}
                        : read  ? QStringList{"--delay-ms", "400"}
                        : write ? QStringList{"--delay-ms", "100"}
                                : QStringList{}))
            return Fail("the simulator did not start");
        TSimProcess& sim = Port.Sim;
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        if (flash) {
            QByteArray bytes(32 * 1024, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char(i * 13 + 0x21);
            const QString image = WriteReadable(QStringLiteral("ZT-3test.hex"), HexText(bytes));
            Launch(QStringLiteral(KQ6CTL_PATH), {"flash", "--port", sim.Pty(), image}, launch);
            // The Program button is pressed once the line is at the boot loader's speed, again
            // now and then while no command comes (an announcement before the tool listens is
            // lost, as on the device), until page data is going out.
            QElapsedTimer sincePress;
            return WaitFor([&] {
                const int commands = int(sim.BootCommands().size());
                if (commands == 0 && !(sincePress.isValid() && sincePress.elapsed() < 1000) &&
                    sim.DumpLine(QStringLiteral("BAUD")) == "19200") {
                    sim.Command(QStringLiteral("announce"));
                    sincePress.start();
                }
                return commands >= 40;
            });
        }
        if (read) {
            Launch(QStringLiteral(KQ6CTL_PATH), {"read", "--port", sim.Pty(), "--timeout", "600"},
                   launch);
            return WaitFor([&] { return !sim.RecordedOfKind(QStringLiteral("TX")).isEmpty(); });
        }
        if (write) {
            QString text = QStringLiteral("[segments]\n");
            for (int n = 1; n <= 8; ++n)
                text += QStringLiteral("%1 = 100 - 200\n").arg(n);
            const QString file = WriteReadable(QStringLiteral("station.txt"), text.toUtf8());
            Launch(QStringLiteral(KQ6CTL_PATH),
                   {"write", "-v", "--no-backup", "--port", sim.Pty(), "--timeout", "600", file},
                   launch);
            if (!WaitFor([&] { return Err().contains("sending segment"); }))
                return false;
            // From the next change on, each answer takes seconds: long enough for two signals
            // to come while the change is under way.
            sim.Command(QStringLiteral("delay %1").arg(answerMs));
            const qsizetype received = sim.Received().size();
            return WaitFor([&] { return sim.Received().size() > received; });
        }
        Launch(QStringLiteral(KQ6SETUP_PATH), {"--port", sim.Pty()}, launch);
        // Connected: the device has answered a poll.
        return WaitFor([&] { return PollReplies() > 0; });
    }

    // The program itself, or the job of the script's shell, only while it runs.
    bool Signal(int signo) { return m_pid > 0 && SignalRunningChild(Process, signo, m_pid); }

    // Standard error so far.
    QByteArray Err() {
        m_err += Process.readAllStandardError();
        return m_err;
    }

    bool WaitForErr(const QByteArray& text) {
        return WaitFor([&] { return Err().contains(text); });
    }

    int Polls() const { return int(Port.Sim.Received().count(QStringLiteral("[R29T03H]"))); }

    // Polls since the last connect sequence loaded its last page, the segments. A link reply
    // that finds the link still connecting starts a sequence of its own, about a second after
    // the one before; two polls, 2.3 s apart, after the last one mean there are no more.
    int PollsSinceConnect() const {
        const QStringList received = Port.Sim.Received();
        const qsizetype last = received.lastIndexOf(QStringLiteral("[R29T22H00]"));
        return last < 0 ? 0 : int(received.mid(last).count(QStringLiteral("[R29T03H]")));
    }

    int PollReplies() const {
        return int(Port.Sim.RecordedOfKind(QStringLiteral("TX"))
                       .count(QStringLiteral("[T87R0029H00M02]")));
    }

    bool WaitFor(const std::function<bool()>& condition) {
        return WaitWhileRunning(Process, condition) || Fail("the tool ended or hung");
    }

    QProcess Process;
    TPortUnderTest Port;

private:
    bool Fail(const char* what) {
        m_err += QByteArray("\n[test: ") + what + "]";
        return false;
    }

    QString WriteReadable(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        file.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        return path;
    }

    void Launch(const QString& program, const QStringList& arguments, TLaunch launch) {
        switch (launch) {
        case laShell:
            StartAsUser(Process, program, arguments);
            break;
        case laNohup:
            StartAsUser(Process, QStringLiteral("nohup"), QStringList{program} + arguments);
            break;
        case laScriptJob:
            StartAsUser(Process, QStringLiteral("sh"),
                        QStringList{"-c", "\"$0\" \"$@\" & echo $!; wait $!", program} + arguments);
            break;
        }
        Process.waitForStarted(GuardMs);
        m_pid = pid_t(Process.processId());
        if (launch == laScriptJob && Process.waitForReadyRead(GuardMs))
            m_pid = pid_t(Process.readLine().trimmed().toLongLong());
    }

    QTemporaryDir m_dir;
    QByteArray m_err;
    pid_t m_pid = 0;
};

} // namespace

class TestSignals : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ending_data();
    void ending();
    void ignoredSignalStaysIgnored_data();
    void ignoredSignalStaysIgnored();
    void repeatedSignal_data();
    void repeatedSignal();
    void signalCancelsOpenQuestion();
};

// The tools start as from an interactive shell, whatever this test inherited: a signal ignored
// here would stay ignored in them.
void TestSignals::initTestCase() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

void TestSignals::ending_data() {
    QTest::addColumn<QString>("tool");    // "window", "flash" or "read" (kq6ctl flash, read)
    QTest::addColumn<QList<int>>("sent"); // signals, one right after the other
    QTest::addColumn<bool>("endedBy");    // a signal ends the process; else it exits
    QTest::addColumn<int>("exitCode");    // when it exits
    QTest::addColumn<bool>("givenBack");  // the port's former settings are back

    const std::pair<int, QByteArray> asked[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signo, name] : asked) {
        QTest::newRow(("window, " + name).constData())
            << "window" << QList<int>{signo} << false << 0 << true;
        QTest::newRow(("kq6ctl flash, " + name).constData())
            << "flash" << QList<int>{signo} << false << 1 << true;
    }
    // A read stops its connect where it is and says so, the port given back.
    QTest::newRow("kq6ctl read, SIGTERM") << "read" << QList<int>{SIGTERM} << false << 1 << true;
    QTest::newRow("kq6ctl read, SIGHUP") << "read" << QList<int>{SIGHUP} << false << 1 << true;
    QTest::newRow("kq6ctl flash, a second signal ends it at once")
        << "flash" << QList<int>{SIGTERM, SIGINT} << true << 0 << true;
    QTest::newRow("window crashes") << "window" << QList<int>{SIGABRT} << true << 0 << true;
    QTest::newRow("kq6ctl flash crashes") << "flash" << QList<int>{SIGABRT} << true << 0 << true;
    // Nothing runs on SIGKILL: the settings stay, but the port must not stay closed to users.
    QTest::newRow("window killed") << "window" << QList<int>{SIGKILL} << true << 0 << false;
    QTest::newRow("kq6ctl flash killed") << "flash" << QList<int>{SIGKILL} << true << 0 << false;
}

void TestSignals::ending() {
    QFETCH(QString, tool);
    QFETCH(QList<int>, sent);
    QFETCH(bool, endedBy);
    QFETCH(int, exitCode);
    QFETCH(bool, givenBack);

    TToolUnderTest run;
    QVERIFY2(run.Start(tool), run.Err().constData());
    QCOMPARE(run.Process.state(), QProcess::Running);

    for (const int signo : sent)
        QVERIFY(run.Signal(signo));
    QVERIFY(run.Process.waitForFinished(GuardMs));
    const QByteArray err = run.Err();
    if (endedBy) {
        // By one of the signals sent; of two pending at once the lower number comes first.
        QCOMPARE(run.Process.exitStatus(), QProcess::CrashExit);
        QVERIFY2(sent.contains(run.Process.exitCode()),
                 qPrintable(QString::number(run.Process.exitCode())));
    } else {
        QVERIFY2(run.Process.exitStatus() == QProcess::NormalExit, err.constData());
        QCOMPARE(run.Process.exitCode(), exitCode);
        if (tool == QLatin1String("flash"))
            QVERIFY2(err.contains("stopping at the next safe point"), err.constData());
        if (tool == QLatin1String("read"))
            QVERIFY2(err.contains("stopped during the connect"), err.constData());
    }
    if (givenBack)
        QVERIFY2(run.Port.GivenBack(), "the port keeps the tool's settings");

    QString answer;
    QVERIFY2(NormalUserCanOpen(run.Port.Sim.Pty(), &answer), qPrintable(answer));
}

void TestSignals::ignoredSignalStaysIgnored_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("launch");
    QTest::addColumn<int>("ignored"); // the signal the launch leaves ignored, sent first

    for (const QString& tool : {QStringLiteral("window"), QStringLiteral("flash")}) {
        QTest::newRow(qPrintable(tool + ", nohup, SIGHUP")) << tool << int(laNohup) << SIGHUP;
        QTest::newRow(qPrintable(tool + ", a script's job, Ctrl-C"))
            << tool << int(laScriptJob) << SIGINT;
    }
}

// A session that drops under nohup, or a Ctrl-C in the terminal of the script that started the
// job, changes nothing; SIGTERM still ends the program in order.
void TestSignals::ignoredSignalStaysIgnored() {
    QFETCH(QString, tool);
    QFETCH(int, launch);
    QFETCH(int, ignored);
    const bool flash = tool == QLatin1String("flash");

    TToolUnderTest run;
    QVERIFY2(run.Start(tool, TLaunch(launch)), run.Err().constData());
    if (!flash)
        QVERIFY2(run.WaitFor([&] { return run.PollsSinceConnect() >= 2; }), run.Err().constData());
    QVERIFY(run.Signal(ignored));
    if (flash) {
        // A stop is reported with the signal that asked for it.
        QVERIFY(run.Signal(SIGTERM));
        QVERIFY2(run.WaitForErr("stopping at the next safe point"), run.Err().constData());
        QVERIFY2(run.Err().contains("SIGTERM: stopping"), run.Err().constData());
    } else {
        // The window still polls the device two polls later (the first may have left before
        // the signal was handled; the second, 2.3 s on, cannot have). The signal comes once the
        // connect is over: during it the window would finish loading the pages before it
        // closed, and go on polling meanwhile.
        const int polls = run.Polls();
        QVERIFY2(run.WaitFor([&] { return run.Polls() >= polls + 2; }), run.Err().constData());
        QCOMPARE(run.Process.state(), QProcess::Running);
        QVERIFY(run.Signal(SIGTERM));
    }
    QVERIFY(run.Process.waitForFinished(GuardMs));
    const QByteArray err = run.Err();
    // Under the script's shell the job's own ending is its exit status.
    QVERIFY2(run.Process.exitStatus() == QProcess::NormalExit, err.constData());
    QCOMPARE(run.Process.exitCode(), flash ? 1 : 0);
    QVERIFY2(!err.contains(TTerminationSignals::Name(ignored).toLatin1()), err.constData());
    QVERIFY2(run.Port.GivenBack(), "the port keeps the tool's settings");
}

void TestSignals::repeatedSignal_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("secondLater"); // the repeat comes over a second after the stop notice

    QTest::newRow("kq6ctl flash, Ctrl-C twice") << "flash" << false;
    QTest::newRow("kq6ctl write, Ctrl-C twice") << "write" << false;
    QTest::newRow("kq6ctl write, Ctrl-C again a second later") << "write" << true;
}

// Under timeout(1) one Ctrl-C arrives twice, from the terminal and forwarded: a repeat of the
// signal close behind the first is the same request, and the command still stops at its safe
// point and says where it left the device. A Ctrl-C pressed again later ends it at once.
void TestSignals::repeatedSignal() {
    QFETCH(QString, tool);
    QFETCH(bool, secondLater);
    const bool flash = tool == QLatin1String("flash");

    TToolUnderTest run;
    // For the later repeat, the change under way is answered after a minute: the command is
    // still waiting for it when the repeat comes, however slow the machine.
    QVERIFY2(run.Start(tool, laShell, secondLater ? 60000 : 3000), run.Err().constData());
    QVERIFY(run.Signal(SIGINT));
    if (secondLater) {
        QVERIFY2(run.WaitForErr("stopping at the next safe point"), run.Err().constData());
        QTest::qWait(1500); // at least this long after the notice; a slow machine makes it more
    }
    // The repeat close behind goes out at once, as timeout(1) forwards it, before anything is
    // waited for: a stall of this test cannot put it more than a second after the first.
    QVERIFY(run.Signal(SIGINT));
    QVERIFY2(run.WaitForErr("stopping at the next safe point"), run.Err().constData());
    QVERIFY(run.Process.waitForFinished(GuardMs));
    const QByteArray err = run.Err();
    if (secondLater) {
        QCOMPARE(run.Process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(run.Process.exitCode(), SIGINT);
    } else {
        QVERIFY2(run.Process.exitStatus() == QProcess::NormalExit, err.constData());
        QCOMPARE(run.Process.exitCode(), 1);
        QCOMPARE(err.count("stopping at the next safe point"), 1);
        // Where it left the device.
        QVERIFY2(err.contains(flash ? "boot loader" : "changes were written"), err.constData());
    }
    QVERIFY2(run.Port.GivenBack(), "the port keeps the tool's settings");
}

// A signal while a dialog waits for an answer: the question is answered with its cancel (so the
// defaults are not sent) and the window closes, instead of the dialog's own loop keeping the
// program alive behind a closed window.
void TestSignals::signalCancelsOpenQuestion() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TfmMain w;
    w.CreateDialogs();
    w.Timer1->setInterval(5);
    w.show();
    TTerminationSignals endSignals(false);
    QObject::connect(&endSignals, &TTerminationSignals::Received, &w,
                     [&w](int signo) { w.CloseOnSignal(TTerminationSignals::Name(signo)); });
    w.CommListBox->addItem(sim.Pty());
    w.CommListBox->setCurrentRow(w.CommListBox->count() - 1);
    w.CommListBoxClick();
    QTRY_COMPARE_WITH_TIMEOUT(w.ledComm->text(), QString("Connected"), 15000);

    bool raised = false, leftOpen = false;
    QElapsedTimer sinceSignal;
    QTimer user;
    user.setInterval(2);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!raised && modal) {
            raised = true;
            sinceSignal.start();
            raise(SIGTERM);
        } else if (modal && sinceSignal.isValid() && sinceSignal.hasExpired(GuardMs / 3)) {
            // A guard, so that the fault fails instead of hanging.
            leftOpen = true;
            modal->close();
        }
    });
    user.start();
    w.btnRadioDefaults->click(); // returns once the question has been answered
    user.stop();
    QVERIFY(raised);
    QVERIFY(!leftOpen);
    QVERIFY(!w.isVisible());
    // Whatever else was sent, the defaults were not.
    sim.Dump();
    for (const QString& frame : sim.Received())
        QVERIFY2(!frame.contains(QLatin1String("T08H")), qPrintable(frame));
}

QTEST_MAIN(TestSignals)
#include "tst_signals.moc"
