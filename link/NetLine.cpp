// The network line: connection, telnet, the held-back writes of a speed change, loss and the
// attempts to reach the server again.
#include "NetLine.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long a tcp:// server has, after accepting, to turn the connection away (a serial server
// tells a second client so and closes); there is no negotiation to wait for instead.
constexpr int kRawTcpSettleMs = 250;
// A server that stops acknowledging what is sent is gone after this, and so is an idle one
// that stops answering keep-alive probes after about as long: the line is then lost and tried
// again, instead of waiting for the system's quarter of an hour.
constexpr int kUnacknowledgedMs = 10000;
constexpr int kKeepAliveIdleS = 5;
constexpr int kKeepAliveIntervalS = 2;
constexpr int kKeepAliveProbes = 3;
constexpr qsizetype kLongestServerText = 200;
constexpr int kHandOverMs = 1000;
// How long a telnet server that has not spoken first is given before the client greets it.
constexpr int kGreetingDelayMs = 100;
// What the server may take beyond the wire time to pass the last bytes on to its port.
constexpr qint64 kDrainMarginMs = 5;
constexpr int kInUseRetryMs = 250;
constexpr qint64 kSocketBuffer = 64 * 1024;

void TuneSocket(QTcpSocket* socket) {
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

// Ends a working connection so that what was written reaches the line: the last bytes (the
// command that lets the device leave its boot loader, the speed set back) would be thrown away
// by the server if the connection were reset, and a close with received bytes left unread is
// such a reset. So the sending side is shut first, and what the server still sends is read up
// to its own end, for a short while at most.
void HandOver(QTcpSocket* socket) {
    socket->flush();
    if (socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(kHandOverMs);
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || ::shutdown(fd, SHUT_WR) != 0)
        return;
    const QDeadlineTimer deadline(kHandOverMs);
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            return;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            return;
    }
}

QString ServerClosedText() {
    return QStringLiteral("the server closed the connection");
}

} // namespace

TNetLine::TNetLine(QObject* parent) : QObject(parent) {
    m_clock.start();
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(kRetryMs);
    connect(m_retryTimer, &QTimer::timeout, this, &TNetLine::StartConnection);
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (!m_connected)
            SocketGone(QStringLiteral("no answer from %1 port %2 within %3 s")
                           .arg(m_address.Host)
                           .arg(m_address.Port)
                           .arg(kConnectMs / 1000));
        else if (!IsRfc2217())
            Restored(); // the server kept the connection: the line is ours
        else
            SocketGone(QStringLiteral("the server did not confirm %1 baud within %2 s")
                           .arg(m_baud)
                           .arg(kConnectMs / 1000));
    });
}

TNetLine::~TNetLine() {
    Close();
}

bool TNetLine::Open(const TNetPortName& address, const QString& name, int baud, QString* error) {
    Close();
    // The wait below runs events: a Close, or another Open, may come from inside it. Such an
    // Open has the line then, and this one has failed.
    const int attempt = ++m_attempts;
    m_address = address;
    m_name = name;
    m_baud = baud;
    m_failure.clear();
    m_inUseFailure.clear();
    m_openStartedNs = m_clock.nsecsElapsed();
    StartConnection();
    if (!m_ready) {
        QEventLoop loop;
        m_wait = &loop;
        loop.exec();
        if (attempt != m_attempts) {
            if (error)
                *error = QStringLiteral("Cannot open %1: closed while connecting").arg(name);
            return false;
        }
        m_wait = nullptr;
    }
    if (!m_ready) {
        const QString failure = m_failure;
        Close();
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(m_name, failure);
        return false;
    }
    m_open = true;
    return true;
}

void TNetLine::Close() {
    m_retryTimer->stop();
    m_deadline->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        // A speed change still waiting for the line to drain goes out first, once drained (a
        // few milliseconds at most): the server's port is left at the speed the program meant.
        if (!m_speedRequest.isEmpty()) {
            const qint64 drainNs = m_speedRequestAtNs - m_clock.nsecsElapsed();
            if (drainNs > 0)
                ::usleep(useconds_t(std::min<qint64>(drainNs / 1000, 100000)));
            SendSpeedRequest();
        }
        if (m_ready)
            HandOver(m_socket);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_open = m_lost = m_connected = m_ready = m_speedWait = false;
    m_speedRequest.clear();
    m_rx.clear();
    m_held.clear();
    if (m_wait) {
        m_failure = QStringLiteral("closed while connecting");
        m_wait->quit();
        m_wait = nullptr;
    }
}

void TNetLine::StartConnection() {
    m_connected = m_ready = m_speedWait = false;
    m_telnet = TTelnetClient();
    m_serverText.clear();
    m_held.clear();
    m_socket = new QTcpSocket(this);
    // What the socket takes from the system before it is read here stays bounded too: a server
    // that floods meets TCP's own flow control.
    m_socket->setReadBufferSize(kSocketBuffer);
    connect(m_socket, &QTcpSocket::connected, this, &TNetLine::Connected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TNetLine::ReadSocket);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { SocketGone(ServerClosedText()); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        switch (e) {
        case QAbstractSocket::ConnectionRefusedError:
            SocketGone(QStringLiteral("nothing listens at %1 port %2 (connection refused)")
                           .arg(m_address.Host)
                           .arg(m_address.Port));
            break;
        case QAbstractSocket::HostNotFoundError:
            SocketGone(QStringLiteral("the host name %1 is not found").arg(m_address.Host));
            break;
        case QAbstractSocket::RemoteHostClosedError:
            SocketGone(ServerClosedText());
            break;
        default:
            SocketGone(m_socket->errorString());
            break;
        }
    });
    m_deadline->start(kConnectMs);
    m_socket->connectToHost(m_address.Host, m_address.Port);
}

void TNetLine::Connected() {
    m_connected = true;
    TuneSocket(m_socket);
    if (!IsRfc2217()) {
        m_deadline->start(kRawTcpSettleMs);
        return;
    }
    m_speedWait = true;
    m_deadline->start(kConnectMs);
    // The greeting waits for the server's first words (or a moment): a server that turns a
    // client away says why and closes at once, and bytes of ours that it never read would make
    // its side reset the connection.
    m_greeted = false;
    QTimer::singleShot(kGreetingDelayMs, m_socket, [this] { Greet(); });
}

void TNetLine::Greet() {
    if (m_greeted || !m_socket)
        return;
    m_greeted = true;
    SendRaw(m_telnet.Greeting() + m_telnet.RequestSpeed(m_baud));
}

void TNetLine::ReadSocket() {
    // One chunk for each announcement of the socket, whose buffer holds no more than that:
    // the rest comes with the next turn of the event loop, so that a server that never stops
    // sending cannot keep the ticks and the deadlines from running.
    if (!m_socket || m_socket->bytesAvailable() <= 0)
        return;
    const QByteArray chunk = m_socket->read(kSocketBuffer);
    QByteArray data = chunk;
    QByteArray reply;
    if (IsRfc2217()) {
        Greet();
        data = m_telnet.Receive(chunk, &reply);
    }
    // Kept before the reply goes out: a server that turned us away is gone by then, and what
    // it said is the reason.
    if (!m_ready) {
        m_serverText += data.left(kLongestServerText - m_serverText.size());
    } else if (!data.isEmpty()) {
        m_rx += data.left(kReceiveLimit - m_rx.size());
        QueueRxData();
    }
    if (!reply.isEmpty())
        SendRaw(reply);
    if (m_socket && m_speedWait && !m_telnet.SpeedPending())
        SpeedSettled();
}

void TNetLine::SpeedSettled() {
    m_speedWait = false;
    m_deadline->stop();
    if (m_telnet.SpeedRefused()) {
        SocketGone(m_telnet.ComPortRefused()
                       ? QStringLiteral("the server does not offer RFC 2217 control of the line "
                                        "(tcp:// carries the bytes alone)")
                       : QStringLiteral("the server refused %1 baud").arg(m_baud));
        return;
    }
    m_lineBaud = m_telnet.ConfirmedBaud();
    if (!m_ready) {
        Restored();
        return;
    }
    const QByteArray held = std::exchange(m_held, QByteArray());
    if (!held.isEmpty())
        SendRaw(held);
}

void TNetLine::SendRaw(const QByteArray& bytes) {
    if (!m_socket)
        return;
    if (m_socket->bytesToWrite() + bytes.size() > kSendLimit) {
        SocketGone(QStringLiteral("the server takes no data"));
        return;
    }
    m_socket->write(bytes);
    // Out now, not at the next turn of the event loop.
    m_socket->flush();
}

QString TNetLine::ServerText() const {
    QString text;
    for (const char c : m_serverText)
        text += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(QLatin1Char(' '));
    return text.simplified();
}

void TNetLine::SocketGone(const QString& reason) {
    if (!m_socket)
        return;
    for (int chunks = 0; m_socket && m_socket->bytesAvailable() > 0 && chunks < 4; ++chunks)
        ReadSocket();
    if (!m_socket)
        return;
    // What a server that turned us away said may still wait in the system's buffer, where a
    // failed write of ours left it unread.
    if (!m_ready && m_socket->socketDescriptor() >= 0) {
        char buffer[512];
        const int fd = int(m_socket->socketDescriptor());
        // A few reads at most: a server that floods would never let the buffer run dry.
        ssize_t n = 0;
        for (int reads = 0; reads < 4 && (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;
             ++reads) {
            QByteArray unused;
            const QByteArray chunk(buffer, qsizetype(n));
            const QByteArray data = IsRfc2217() ? m_telnet.Receive(chunk, &unused) : chunk;
            m_serverText += data.left(kLongestServerText - m_serverText.size());
        }
    }
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    m_deadline->stop();
    const bool wasReady = m_ready;
    const bool wasConnected = m_connected;
    m_connected = m_ready = m_speedWait = false;
    m_held.clear();
    m_speedRequest.clear();

    const QString said = ServerText();
    if (wasReady)
        m_failure = reason;
    else if (said.isEmpty() && wasConnected && reason == ServerClosedText())
        // A serial server that serves another client closes a new one at once; its reason can
        // be lost when the close crosses our first bytes.
        m_failure = QStringLiteral("in use by another program, or refused (the server closed "
                                   "the connection at once)");
    else if (said.isEmpty())
        m_failure = reason;
    else if (said.contains(QLatin1String("in use"), Qt::CaseInsensitive))
        m_failure = QStringLiteral("in use by another program (the server says \"%1\")").arg(said);
    else
        m_failure = QStringLiteral("%1 (the server says \"%2\")").arg(reason, said);

    if (m_wait) {
        // A server that has only just let the last client go (kq6ctl run twice in a row) may
        // still be closing the device: asked again a little later within the connection's
        // time, it takes the new one.
        const bool inUse = m_failure.startsWith(QLatin1String("in use"));
        if (inUse &&
            m_openStartedNs + (kConnectMs - kInUseRetryMs) * 1000000LL > m_clock.nsecsElapsed()) {
            QTimer::singleShot(kInUseRetryMs, this, [this, attempt = m_attempts] {
                if (m_wait && attempt == m_attempts && !m_socket)
                    StartConnection();
            });
            return;
        }
        m_wait->quit();
        return;
    }
    if (!m_open)
        return;
    if (!m_lost)
        MarkLost(m_failure);
    m_retryTimer->start();
}

void TNetLine::MarkLost(const QString& reason) {
    m_lost = true;
    m_rx.clear();
    emit Note(QStringLiteral("%1 lost: %2; trying again every %3 s")
                  .arg(m_name, reason)
                  .arg(kRetryMs / 1000));
}

void TNetLine::Restored() {
    m_deadline->stop();
    m_ready = true;
    m_lineBaud = m_baud;
    m_serverText.clear();
    if (m_wait) {
        m_wait->quit();
        return;
    }
    if (m_lost) {
        m_lost = false;
        emit Note(QStringLiteral("%1 is back").arg(m_name));
    }
}

void TNetLine::QueueRxData() {
    // Announced from the event loop rather than from the socket's signal: a handler that waits
    // in a nested event loop would otherwise keep the socket from announcing more data.
    if (m_rxQueued)
        return;
    m_rxQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rxQueued = false;
            if (!m_rx.isEmpty())
                emit RxData();
        },
        Qt::QueuedConnection);
}

TPortWriteResult TNetLine::Write(const QByteArray& bytes) {
    if (!m_open)
        return TPortWriteResult::NotOpen;
    if (m_lost || !m_ready)
        return TPortWriteResult::Failed;
    const QByteArray encoded = IsRfc2217() ? m_telnet.Encode(bytes) : bytes;
    if (m_speedWait) {
        if (m_held.size() + encoded.size() > kSendLimit)
            return TPortWriteResult::Failed;
        m_held += encoded;
        return TPortWriteResult::Written;
    }
    SendRaw(encoded);
    // When the server's port will have sent these, at 10 bits a byte.
    m_lineFreeAtNs = std::max(m_lineFreeAtNs, m_clock.nsecsElapsed()) +
                     bytes.size() * 10 * 1000000000LL / std::max(m_lineBaud, 300);
    return m_socket ? TPortWriteResult::Written : TPortWriteResult::Failed;
}

QByteArray TNetLine::ReadAvailable() {
    return std::exchange(m_rx, QByteArray());
}

bool TNetLine::SetBaudRate(int baud) {
    if (!IsRfc2217())
        return baud == m_baud;
    m_baud = baud;
    // A line not (yet, or no longer) there is set to the speed when it connects.
    if (!m_open || !m_ready || !m_socket)
        return true;
    const QByteArray request = m_telnet.RequestSpeed(baud);
    if (m_telnet.SpeedRefused())
        return false;
    m_speedWait = true;
    // As a local line drains before its speed changes: the bytes written so far are on their
    // way out of the server's port at the old speed, and a change asked for at once could cut
    // off the last of them (the command that lets the device leave its boot loader).
    const qint64 drainMs =
        std::max<qint64>(0, (m_lineFreeAtNs - m_clock.nsecsElapsed()) / 1000000) + kDrainMarginMs;
    m_deadline->start(kConnectMs + int(drainMs));
    m_speedRequest = request;
    m_speedRequestAtNs = m_clock.nsecsElapsed() + drainMs * 1000000;
    QTimer::singleShot(int(drainMs), m_socket, [this] { SendSpeedRequest(); });
    return true;
}

void TNetLine::SendSpeedRequest() {
    const QByteArray request = std::exchange(m_speedRequest, QByteArray());
    if (!request.isEmpty())
        SendRaw(request);
}

QString TNetLine::FixedSpeedReason() const {
    if (IsRfc2217())
        return QString();
    return QStringLiteral("%1 carries the bytes alone and cannot change the line's speed; a "
                          "firmware update needs the server's RFC 2217 port, rfc2217://%2")
        .arg(m_name, m_address.Host.contains(QLatin1Char(':'))
                         ? QStringLiteral("[%1]:PORT").arg(m_address.Host)
                         : m_address.Host + QStringLiteral(":PORT"));
}
