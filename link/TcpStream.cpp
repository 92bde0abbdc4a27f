// The TCP connection of a network line.
#include "TcpStream.h"

#include <QDeadlineTimer>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A server that stops acknowledging what is sent is gone after this, and so is an idle one
// that stops answering keep-alive probes after about as long: the line is then lost and tried
// again, instead of waiting for the system's quarter of an hour.
constexpr int kUnacknowledgedMs = 10000;
constexpr int kKeepAliveIdleS = 5;
constexpr int kKeepAliveIntervalS = 2;
constexpr int kKeepAliveProbes = 3;

void Tune(QTcpSocket* socket) {
    // Stop-and-wait: every small write must leave at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = int(socket->socketDescriptor());
    if (fd < 0)
        return;
    const int unacknowledged = kUnacknowledgedMs;
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleS, sizeof kKeepAliveIdleS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalS, sizeof kKeepAliveIntervalS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
}

// IPv6 and IPv4 taken in turn, each family in the order the system gave it.
QList<QHostAddress> Interleaved(const QList<QHostAddress>& addresses) {
    QList<QHostAddress> first, second;
    const auto family =
        addresses.isEmpty() ? QAbstractSocket::IPv6Protocol : addresses.first().protocol();
    for (const QHostAddress& a : addresses)
        (a.protocol() == family ? first : second) << a;
    QList<QHostAddress> out;
    for (qsizetype i = 0; i < std::max(first.size(), second.size()); ++i) {
        if (i < first.size())
            out << first.at(i);
        if (i < second.size())
            out << second.at(i);
    }
    return out;
}

} // namespace

TTcpStream::TTcpStream(QObject* parent) : QObject(parent) {
    m_nextAttempt = new QTimer(this);
    m_nextAttempt->setSingleShot(true);
    connect(m_nextAttempt, &QTimer::timeout, this, &TTcpStream::StartNextAttempt);
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("no answer from %1 port %2 within %3 s")
                 .arg(m_host)
                 .arg(m_port)
                 .arg(m_timeoutMs / 1000.0));
    });
}

TTcpStream::~TTcpStream() {
    Close(false);
}

void TTcpStream::Connect(const QString& host, quint16 port, int timeoutMs) {
    Close(false);
    m_host = host;
    m_port = port;
    m_timeoutMs = timeoutMs;
    m_lastFailure.clear();
    m_failed = false;
    m_deadline->start(timeoutMs);
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        Looked({literal}, QString());
        return;
    }
    m_lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
        m_lookupId = -1;
        Looked(info.addresses(),
               info.error() == QHostInfo::NoError ? QString() : info.errorString());
    });
}

void TTcpStream::Looked(const QList<QHostAddress>& addresses, const QString& lookupError) {
    if (addresses.isEmpty()) {
        Fail(lookupError.isEmpty() ||
                     lookupError.contains(QLatin1String("not found"), Qt::CaseInsensitive)
                 ? QStringLiteral("the host name %1 is not found").arg(m_host)
                 : QStringLiteral("the host name %1 is not found (%2)").arg(m_host, lookupError));
        return;
    }
    m_addresses = Interleaved(addresses);
    StartNextAttempt();
}

void TTcpStream::StartNextAttempt() {
    if (m_socket || m_addresses.isEmpty())
        return;
    const QHostAddress address = m_addresses.takeFirst();
    auto* attempt = new QTcpSocket(this);
    attempt->setReadBufferSize(kChunk);
    m_attempts << attempt;
    connect(attempt, &QTcpSocket::connected, this, [this, attempt] { Won(attempt); });
    connect(attempt, &QTcpSocket::errorOccurred, this,
            [this, attempt](QAbstractSocket::SocketError) {
                AttemptFailed(attempt, ReasonOf(attempt));
            });
    if (!m_addresses.isEmpty())
        m_nextAttempt->start(kAttemptDelayMs);
    // The kernel may refuse at once (no route): then the error comes before this returns.
    attempt->connectToHost(address, m_port);
}

QString TTcpStream::ReasonOf(QTcpSocket* socket) const {
    switch (socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("nothing listens at %1 port %2 (connection refused)")
            .arg(m_host)
            .arg(m_port);
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("the host name %1 is not found").arg(m_host);
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    default:
        return socket->errorString();
    }
}

void TTcpStream::AttemptFailed(QTcpSocket* attempt, const QString& reason) {
    if (attempt == m_socket) {
        Fail(reason);
        return;
    }
    if (!m_attempts.removeOne(attempt))
        return;
    attempt->disconnect(this);
    attempt->abort();
    attempt->deleteLater();
    m_lastFailure = reason;
    if (!m_addresses.isEmpty()) {
        // A failure at once leaves no reason to wait for the next address.
        m_nextAttempt->stop();
        QTimer::singleShot(0, this, &TTcpStream::StartNextAttempt);
        return;
    }
    if (m_attempts.isEmpty())
        Fail(reason);
}

void TTcpStream::Won(QTcpSocket* attempt) {
    m_attempts.removeOne(attempt);
    DropAttempts();
    m_deadline->stop();
    m_socket = attempt;
    m_socket->disconnect(this);
    Tune(m_socket);
    connect(m_socket, &QTcpSocket::readyRead, this, &TTcpStream::ReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this,
            [this] { Fail(QStringLiteral("the server closed the connection")); });
    connect(m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) { Fail(ReasonOf(m_socket)); });
    emit Connected();
}

void TTcpStream::DropAttempts() {
    m_nextAttempt->stop();
    m_addresses.clear();
    for (QTcpSocket* attempt : std::exchange(m_attempts, {})) {
        attempt->disconnect(this);
        attempt->abort();
        attempt->deleteLater();
    }
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
}

void TTcpStream::Fail(const QString& reason) {
    if (m_failed)
        return;
    m_failed = true;
    m_deadline->stop();
    DropAttempts();
    // The socket stays until Close, so that what it still holds can be read.
    if (m_socket)
        m_socket->disconnect(this);
    emit Failed(reason);
}

QByteArray TTcpStream::Read() {
    if (!m_socket || m_socket->bytesAvailable() <= 0)
        return {};
    return m_socket->read(kChunk);
}

bool TTcpStream::HasUnread() const {
    return m_socket && m_socket->bytesAvailable() > 0;
}

QByteArray TTcpStream::TakeUnread() {
    QByteArray out = Read();
    if (!m_socket || m_socket->socketDescriptor() < 0)
        return out;
    const int fd = int(m_socket->socketDescriptor());
    char buffer[512];
    // A few reads at most: a server that floods would never let the buffer run dry.
    ssize_t n = 0;
    for (int reads = 0; reads < 4 && (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;
         ++reads)
        out.append(buffer, qsizetype(n));
    return out;
}

bool TTcpStream::Write(const QByteArray& bytes) {
    if (!m_socket || m_failed)
        return false;
    if (m_socket->bytesToWrite() + bytes.size() > kSendLimit) {
        Fail(QStringLiteral("the server takes no data"));
        return false;
    }
    m_socket->write(bytes);
    // Out now, not at the next turn of the event loop.
    m_socket->flush();
    return true;
}

long long MinRoundTripUs(int fd); // TcpInfo.cpp

qint64 TTcpStream::RoundTripUs() const {
    if (!m_socket || m_socket->socketDescriptor() < 0)
        return -1;
    return MinRoundTripUs(int(m_socket->socketDescriptor()));
}

void TTcpStream::Close(bool handOver) {
    m_deadline->stop();
    DropAttempts();
    m_failed = true; // nothing more to say about this connection
    if (!m_socket)
        return;
    QTcpSocket* socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    const int fd = int(socket->socketDescriptor());
    if (handOver && fd >= 0) {
        // One deadline for both halves: the close never holds the program longer, whatever
        // the server does.
        const QDeadlineTimer deadline(kHandOverMs);
        socket->flush();
        while (socket->bytesToWrite() > 0 && !deadline.hasExpired() &&
               socket->waitForBytesWritten(int(deadline.remainingTime())))
            ;
        if (::shutdown(fd, SHUT_WR) == 0) {
            char buffer[4096];
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                    break;
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0 && !(n < 0 && errno == EINTR))
                    break;
            }
        }
    }
    socket->abort();
    socket->deleteLater();
}
