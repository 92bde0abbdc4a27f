// The relay names come from the settings file with one read per load, however many names
// there are: the kernel's own count of opens (inotify) tells how often the window read it.
#include "../SignalChild.h"
#include "Controls.h"
#include "MainForm.h"
#include "SimProcess.h"

#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts the opens of one file from the moment it is made.
class TOpenCounter {
public:
    explicit TOpenCounter(const QString& path) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Opens and closes alternate, so that the kernel never merges two opens into one event.
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(),
                                        IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
    }
    ~TOpenCounter() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsValid() const { return m_fd >= 0 && m_watch >= 0; }

    int Opens() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++m_opens;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_opens;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
    int m_opens = 0;
};

} // namespace

class TestRelayNamesFile : public QObject {
    Q_OBJECT
private slots:
    void namesAreReadWithOneOpenPerLoad();
    void fileThatIsNoSettingsFileIsSaidAndLeftAlone();
    void programStartsBesideAFifo();
};

void TestRelayNamesFile::namesAreReadWithOneOpenPerLoad() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kq6setup.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Radio-1]\nRelay-1=Beam\nRelay-12=Vertical\n[Radio-2]\nRelay-5=Loop\n");
    file.close();

    TfmMain w;
    w.IniFileName = path;
    TOpenCounter counter(path);
    QVERIFY(counter.IsValid());

    w.LoadRelayNames();
    QCOMPARE(counter.Opens(), 1);
    QCOMPARE(w.RelayPanels[1]->text(), QString("Beam"));
    QCOMPARE(w.RelayPanels[2]->text(), QString("Relay 2"));
    QCOMPARE(w.RelayPanels[12]->text(), QString("Vertical"));

    // Another radio: one more read for all twelve names.
    w.cbRadioNumber->setCurrentIndex(1);
    QCOMPARE(counter.Opens(), 2);
    QCOMPARE(w.RelayPanels[5]->text(), QString("Loop"));
    QCOMPARE(w.RelayPanels[1]->text(), QString("Relay 1"));
}

// A FIFO where the settings file should be: the window does not wait for a writer, keeps the
// built-in names and says why in its message log. A guard ends a reader that blocks.
void TestRelayNamesFile::fileThatIsNoSettingsFileIsSaidAndLeftAlone() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kq6setup.ini"));
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    TfmMain w;
    w.IniFileName = path;
    w.MsgMemo->clear();
    alarm(30);
    w.LoadRelayNames();
    alarm(0);
    for (int relay = 1; relay <= 12; ++relay)
        QCOMPARE(w.RelayPanels[relay]->text(), QStringLiteral("Relay %1").arg(relay));
    QCOMPARE(w.MsgMemo->toPlainText(),
             QStringLiteral("Cannot read settings file %1: not a regular file; the relays keep "
                            "their built-in names")
                 .arg(path));
}

// The program itself, started as a normal user beside a FIFO named as its settings file: it
// opens its window and polls the device, instead of waiting at start for a writer that never
// comes; the FIFO stays a FIFO.
void TestRelayNamesFile::programStartsBesideAFifo() {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("kq6setup"));
    QVERIFY(QFile::copy(QStringLiteral(KQ6SETUP_PATH), program));
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("kq6setup.ini")));
    QCOMPARE(mkfifo(fifo.constData(), 0666), 0);
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    QProcess process;
    if (geteuid() == 0) {
        // The copy's folder is the normal user's own, as a build folder is.
        QCOMPARE(chown(QFile::encodeName(dir.path()).constData(), 65534, 65534), 0);
        QCOMPARE(chmod(QFile::encodeName(sim.Pty()).constData(), 0666), 0);
        process.start(QStringLiteral("setpriv"),
                      {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program,
                       "--port", sim.Pty()});
    } else {
        process.start(program, {"--port", sim.Pty()});
    }
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(sim.Received().contains(QStringLiteral("[R29T03H]")), 30000);
    QVERIFY(SignalRunningChild(process, SIGTERM));
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    struct stat st {};
    QCOMPARE(lstat(fifo.constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

QTEST_MAIN(TestRelayNamesFile)
#include "tst_relay_names_file.moc"
