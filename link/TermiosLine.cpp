// termios implementation of the serial line.
#include "TermiosLine.h"

#include "KeptErrno.h"
#include "UucpLock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iterator>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

speed_t SpeedConstant(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

// Unix98 pseudo-terminal slaves have the majors 136..143.
bool IsPseudoTerminal(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
}

QString GroupOf(const QString& path) {
    struct stat st {};
    if (stat(path.toLocal8Bit().constData(), &st) != 0)
        return QString();
    const group* g = getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString();
}

QString OpenErrorText(const QString& path, int err) {
    // ENOTTY reads "Inappropriate ioctl for device", which names no problem a user knows.
    QString text = QStringLiteral("Cannot open %1: %2")
                       .arg(path, err == ENOTTY ? QStringLiteral("not a serial port")
                                                : QString::fromLocal8Bit(strerror(err)));
    if (err == EACCES || err == EPERM) {
        const QString group = GroupOf(path);
        if (!group.isEmpty() && group != QLatin1String("root"))
            text += QStringLiteral(". Members of the group '%1' may use it: "
                                   "sudo usermod -aG %1 $USER, then log in again")
                        .arg(group);
    }
    return text;
}

QString InUseText(const QString& path) {
    return QStringLiteral("Cannot open %1: in use by another program").arg(path);
}

// What an open changed on one line, to be given back at the close. The entries live in a fixed
// table outside the port objects, so that a handler of a fatal signal can reach them with
// neither a lock nor an allocation. Fd is written last when an entry is taken and first when
// it is let go, so that a handler sees either a whole entry or none.
struct THeldLine {
    termios Former{};
    bool HasFormer = false;
    bool SetExclusive = false;  // the open put the terminal in exclusive mode
    bool SetLowLatency = false; // the open raised the driver's low-latency flag
    volatile sig_atomic_t Fd = -1;
};

THeldLine g_heldLines[8];

int TakeHeldLine() {
    for (int i = 0; i < int(std::size(g_heldLines)); ++i)
        if (g_heldLines[i].Fd < 0)
            return i;
    return -1;
}

// Only async-signal-safe calls: it also runs in a handler of a fatal signal. Waiting for
// queued bytes to leave is for the close of a working real line; a pseudo-terminal has no line
// to drain, a lost one drains nothing, and a dying process must not wait.
void GiveBack(const THeldLine& line, int fd, bool drain) {
    if (line.HasFormer)
        tcsetattr(fd, drain ? TCSADRAIN : TCSANOW, &line.Former);
    if (line.SetLowLatency) {
        serial_struct ss{};
        if (ioctl(fd, TIOCGSERIAL, &ss) == 0) {
            ss.flags &= ~ASYNC_LOW_LATENCY;
            ioctl(fd, TIOCSSERIAL, &ss);
        }
    }
    if (line.SetExclusive)
        ioctl(fd, TIOCNXCL);
}

// The signals that end a program that does not catch them; SIGKILL is beyond reach.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGPIPE,
                                  SIGSEGV, SIGBUS, SIGABRT, SIGILL,  SIGFPE};

void GiveBackAndEnd(int signo) {
    const TKeptErrno keptErrno;
    TTermiosLine::GiveBackLines();
    // The disposition is back to the default (SA_RESETHAND): the signal, raised again or met
    // again at the faulting instruction, ends the process as it would have without this.
    raise(signo);
}

// Installed at the first open, for each ending signal that nobody handles: a program (or a
// sanitizer, or a test harness) that handles one keeps its own handler and closes the port
// itself.
void GuardEndingSignals() {
    static bool guarded = false;
    if (guarded)
        return;
    guarded = true;
    for (const int signo : kEndingSignals) {
        struct sigaction current {};
        if (sigaction(signo, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction action {};
        action.sa_handler = GiveBackAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signo, &action, nullptr);
    }
}

// Claims the port for this descriptor alone. The lock on the descriptor stops every program
// that locks as we do, root included, and dies with the descriptor, so that nothing can block
// the port after a crash or a SIGKILL. TIOCEXCL also keeps out programs that do not lock (not
// root), but it belongs to the terminal and outlives a killed holder while anything else keeps
// the terminal open: a pseudo-terminal always has its other side open, so it is claimed by the
// lock alone. On a real device the exclusive mode is given back at the close, also when the
// program ends by a signal, and the kernel drops it at the device's last close.
bool ClaimExclusive(int fd, bool pseudoTerminal, bool* setExclusive) {
    *setExclusive = false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    if (pseudoTerminal)
        return true;
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive)
        return true; // someone else's (root opens through it); theirs to give back
    *setExclusive = ioctl(fd, TIOCEXCL) == 0;
    return true;
}

// Field by field: the structure has padding, which tcgetattr leaves as it was.
bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// Low latency makes the USB serial drivers hand over each byte at once instead of after their
// latency timer; it matters for the boot loader, where every byte waits for an answer. Drivers
// (and pseudo-terminals) that do not support it are left as they are. True when this raised
// the flag, which the close then lowers again.
bool RequestLowLatency(int fd) {
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0 || (ss.flags & ASYNC_LOW_LATENCY))
        return false;
    ss.flags |= ASYNC_LOW_LATENCY;
    return ioctl(fd, TIOCSSERIAL, &ss) == 0;
}

} // namespace

TTermiosLine::TTermiosLine(QObject* parent) : TLine(parent) {
    m_watch = new QTimer(this);
    m_watch->setSingleShot(true);
    connect(m_watch, &QTimer::timeout, this, &TTermiosLine::CheckSettings);
}

TTermiosLine::~TTermiosLine() {
    Close();
}

bool TTermiosLine::Open(int baud, QString* error) {
    Close();
    m_baudRate = baud;
    m_failureIsNews = false;
    m_changeSaid = false;
    // A program that holds the device by a UUCP lock file (ser2net as a station runs it) takes
    // no lock of ours: both would talk to the device at once.
    if (const QString holder = UucpLock::Holder(m_path); !holder.isEmpty()) {
        m_failureIsNews = true;
        if (error)
            *error =
                QStringLiteral("Cannot open %1: in use by another program, %2").arg(m_path, holder);
        return false;
    }
    const QByteArray path = m_path.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_failureIsNews = errno == EBUSY;
        if (error)
            *error = errno == EBUSY ? InUseText(m_path) : OpenErrorText(m_path, errno);
        return false;
    }
    if (!isatty(fd)) {
        ::close(fd);
        if (error)
            *error = OpenErrorText(m_path, ENOTTY);
        return false;
    }
    m_heldLine = TakeHeldLine();
    if (m_heldLine < 0) {
        ::close(fd);
        if (error)
            *error = OpenErrorText(m_path, EMFILE);
        return false;
    }
    THeldLine& held = g_heldLines[m_heldLine];
    held = THeldLine();
    m_isPseudoTerminal = IsPseudoTerminal(fd);
    if (!ClaimExclusive(fd, m_isPseudoTerminal, &held.SetExclusive)) {
        const int err = errno;
        ::close(fd);
        m_heldLine = -1;
        m_failureIsNews = err == EWOULDBLOCK;
        if (error)
            *error = err == EWOULDBLOCK ? InUseText(m_path) : OpenErrorText(m_path, err);
        return false;
    }
    held.HasFormer = tcgetattr(fd, &held.Former) == 0;
    held.Fd = fd;
    GuardEndingSignals();
    m_fd = fd;
    if (!held.HasFormer || !ApplySettings()) {
        const int err = errno;
        Close();
        if (error)
            *error = OpenErrorText(m_path, err);
        return false;
    }
    m_lost = false;
    held.SetLowLatency = RequestLowLatency(fd);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TTermiosLine::RxData);
    return true;
}

QString TTermiosLine::LostReason() const {
    return QStringLiteral("port %1 is gone (adapter unplugged?)").arg(m_path);
}

void TTermiosLine::Close() {
    m_watch->stop();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        GiveBackLine();
        ::close(m_fd);
        m_fd = -1;
    }
    m_lost = false;
}

void TTermiosLine::GiveBackLine() {
    if (m_heldLine < 0)
        return;
    THeldLine& held = g_heldLines[m_heldLine];
    held.Fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    GiveBack(held, m_fd, !m_isPseudoTerminal && !m_lost);
    m_heldLine = -1;
}

void TTermiosLine::GiveBackLines() {
    for (const THeldLine& held : g_heldLines) {
        const int fd = held.Fd;
        if (fd >= 0)
            GiveBack(held, fd, false);
    }
}

bool TTermiosLine::ApplySettings() {
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN 1 a non-blocking read of an empty line fails with EAGAIN, so that a read of
    // 0 bytes can only mean that the device has gone (hang-up).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = SpeedConstant(m_baudRate);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return Applied(tcsetattr(m_fd, TCSANOW, &tio) == 0);
}

// After a change of ours: what the driver now holds is what later reads must find.
bool TTermiosLine::Applied(bool set) {
    if (!set || tcgetattr(m_fd, &m_settings) != 0)
        return false;
    m_watchCheck = 0;
    m_watch->start(kWatchMs[0]);
    return true;
}

void TTermiosLine::CheckSettings() {
    if (m_fd < 0 || m_lost)
        return;
    termios now{};
    // A device gone fails here; the reads find that out and say it.
    if (tcgetattr(m_fd, &now) != 0)
        return;
    if (SameSettings(now, m_settings)) {
        if (++m_watchCheck < kWatchChecks)
            m_watch->start(kWatchMs[m_watchCheck]);
        return;
    }
    if (tcsetattr(m_fd, TCSANOW, &m_settings) != 0 || !Applied(true))
        return;
    if (!std::exchange(m_changeSaid, true))
        emit Advice(QStringLiteral("Another program changed the settings of %1 as it was opened "
                                   "(a serial server such as ser2net giving the device its "
                                   "former settings back as it closes it); they were set again")
                        .arg(m_path));
}

bool TTermiosLine::SetBaudRate(int baud) {
    if (SpeedConstant(baud) == B0)
        return false;
    m_baudRate = baud;
    if (m_fd < 0 || m_lost)
        return true;
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0)
        return false;
    cfsetispeed(&tio, SpeedConstant(baud));
    cfsetospeed(&tio, SpeedConstant(baud));
    // On a real UART the bytes already queued leave at the old speed first. A pseudo-terminal
    // has no line to drain, and waiting there would hang until the other side reads.
    return Applied(tcsetattr(m_fd, m_isPseudoTerminal ? TCSANOW : TCSADRAIN, &tio) == 0);
}

TPortWriteResult TTermiosLine::Write(const QByteArray& bytes) {
    if (m_fd < 0)
        return TPortWriteResult::NotOpen;
    if (m_lost)
        return TPortWriteResult::Failed;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The driver's queue is full: wait for room, but not for ever.
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) > 0 && !(p.revents & (POLLERR | POLLHUP)))
                continue;
        }
        MarkLost();
        return TPortWriteResult::Failed;
    }
    return TPortWriteResult::Written;
}

QByteArray TTermiosLine::ReadAvailable() {
    QByteArray out;
    if (m_fd < 0 || m_lost)
        return out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // End of file or an I/O error: the device is gone. Stop listening, or the event loop
        // would wake up for it again and again.
        MarkLost();
        break;
    }
    return out;
}

void TTermiosLine::MarkLost() {
    m_lost = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
}
