// termios implementation of the serial line.
#include "SerialPort.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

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

// Claims the port for this descriptor alone. TIOCEXCL makes further opens fail with EBUSY,
// but not for root; the lock also stops root and every program that locks as we do. A lock
// on the descriptor dies with it, so no stale lock file can block the port after a crash.
bool ClaimExclusive(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    ioctl(fd, TIOCEXCL);
    return true;
}

// Low latency makes the USB serial drivers hand over each byte at once instead of after their
// latency timer; it matters for the boot loader, where every byte waits for an answer. Drivers
// (and pseudo-terminals) that do not support it are left as they are.
void RequestLowLatency(int fd) {
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0)
        return;
    ss.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &ss);
}

} // namespace

TSerialPort::TSerialPort(QObject* parent) : QObject(parent) {}

TSerialPort::~TSerialPort() {
    Close();
}

bool TSerialPort::Open(QString* error) {
    Close();
    const QByteArray path = m_device.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno == EBUSY ? InUseText(m_device) : OpenErrorText(m_device, errno);
        return false;
    }
    if (isatty(fd) && !ClaimExclusive(fd)) {
        const int err = errno;
        ::close(fd);
        if (error)
            *error = err == EWOULDBLOCK ? InUseText(m_device) : OpenErrorText(m_device, err);
        return false;
    }
    m_fd = fd;
    if (!isatty(fd) || !ApplySettings()) {
        const int err = isatty(fd) ? errno : ENOTTY;
        Close();
        if (error)
            *error = OpenErrorText(m_device, err);
        return false;
    }
    m_isPseudoTerminal = IsPseudoTerminal(fd);
    m_lost = false;
    RequestLowLatency(fd);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TSerialPort::RxData);
    return true;
}

void TSerialPort::Close() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        // The exclusive mode belongs to the terminal, not to our descriptor: it would outlive
        // the close while another holder (a simulator, a getty) keeps the terminal open.
        ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
    }
    m_lost = false;
}

bool TSerialPort::ApplySettings() {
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
    return tcsetattr(m_fd, TCSANOW, &tio) == 0;
}

bool TSerialPort::SetBaudRate(int baud) {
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
    return tcsetattr(m_fd, m_isPseudoTerminal ? TCSANOW : TCSADRAIN, &tio) == 0;
}

TPortWriteResult TSerialPort::Write(const QByteArray& bytes) {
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

QByteArray TSerialPort::ReadAvailable() {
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

void TSerialPort::MarkLost() {
    m_lost = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
}
