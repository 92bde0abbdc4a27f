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

} // namespace

class TestSignals : public QObject {
    Q_OBJECT
private slots:
    void ending_data();
    void ending();
    void signalCancelsOpenQuestion();
};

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
    const bool flash = tool == QLatin1String("flash");
    const bool read = tool == QLatin1String("read");

    TPortUnderTest port;
    // The paced line keeps a 32 KiB update going for a minute and more: it is still writing
    // when the signals come, however slow the machine.
    // A slow device keeps kq6ctl read waiting for its answers for seconds.
    QVERIFY(port.Start(flash  ? QStringList{"--pace", "--no-announce"}
                       : read ? QStringList{"--delay-ms", "400"}
                              : QStringList{}));
    TSimProcess& sim = port.Sim;

    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    QProcess process;
    if (flash) {
        const QString image = dir.filePath(QStringLiteral("ZT-3test.hex"));
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(32 * 1024, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 13 + 0x21);
        file.write(HexText(bytes));
        file.close();
        QFile::setPermissions(image, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        StartAsUser(process, QStringLiteral(KQ6CTL_PATH), {"flash", "--port", sim.Pty(), image});
        // The Program button is pressed once the line is at the boot loader's speed, again
        // now and then while no command comes (an announcement before the tool listens is
        // lost, as on the device), until page data is going out.
        QElapsedTimer sincePress;
        QVERIFY2(WaitWhileRunning(process,
                                  [&] {
                                      const int commands = int(sim.BootCommands().size());
                                      if (commands == 0 &&
                                          !(sincePress.isValid() && sincePress.elapsed() < 1000) &&
                                          sim.DumpLine(QStringLiteral("BAUD")) == "19200") {
                                          sim.Command(QStringLiteral("announce"));
                                          sincePress.start();
                                      }
                                      return commands >= 40;
                                  }),
                 process.readAllStandardError().constData());
    } else if (read) {
        StartAsUser(process, QStringLiteral(KQ6CTL_PATH),
                    {"read", "--port", sim.Pty(), "--timeout", "600"});
        QVERIFY2(WaitWhileRunning(
                     process, [&] { return !sim.RecordedOfKind(QStringLiteral("TX")).isEmpty(); }),
                 process.readAllStandardError().constData());
    } else {
        StartAsUser(process, QStringLiteral(KQ6SETUP_PATH), {"--port", sim.Pty()});
        // Connected: the device has answered a poll.
        QVERIFY2(WaitWhileRunning(process,
                                  [&] {
                                      return sim.RecordedOfKind(QStringLiteral("TX"))
                                          .contains(QStringLiteral("[T87R0029H00M02]"));
                                  }),
                 process.readAllStandardError().constData());
    }
    QCOMPARE(process.state(), QProcess::Running);

    for (const int signo : sent)
        QVERIFY(SignalRunningChild(process, signo));
    QVERIFY(process.waitForFinished(GuardMs));
    const QByteArray err = process.readAllStandardError();
    if (endedBy) {
        // By one of the signals sent; of two pending at once the lower number comes first.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QVERIFY2(sent.contains(process.exitCode()),
                 qPrintable(QString::number(process.exitCode())));
    } else {
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, err.constData());
        QCOMPARE(process.exitCode(), exitCode);
        if (flash)
            QVERIFY2(err.contains("stopping at the next safe point"), err.constData());
        if (read)
            QVERIFY2(err.contains("stopped during the connect"), err.constData());
    }
    if (givenBack)
        QVERIFY2(port.GivenBack(), "the port keeps the tool's settings");

    QString answer;
    QVERIFY2(NormalUserCanOpen(sim.Pty(), &answer), qPrintable(answer));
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
