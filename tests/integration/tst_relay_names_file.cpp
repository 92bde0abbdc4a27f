// The relay names come from the settings file with one read per load, however many names
// there are: the kernel's own count of opens (inotify) tells how often the window read it.
#include "Controls.h"
#include "MainForm.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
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

QTEST_MAIN(TestRelayNamesFile)
#include "tst_relay_names_file.moc"
