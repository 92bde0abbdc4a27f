// The network line: its state, the open and its wait, the held-back writes of a speed change,
// loss and the attempts to reach the server again.
#include "NetLine.h"

#include "TelnetClient.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <unistd.h>

namespace {

// How long a tcp:// server has, after accepting, to turn the connection away (a serial server
// tells a second client so and closes); there is no negotiation to wait for instead.
constexpr int kRawTcpSettleMs = 250;
constexpr qsizetype kLongestServerText = 200;
// How long a telnet server that has not spoken first is given before the client greets it.
constexpr int kGreetingDelayMs = 100;
// What the server may take beyond the wire time to pass the last bytes on to its port.
constexpr qint64 kDrainMarginMs = 5;
// The longest wait for the line to drain before the close sends a speed change still due.
constexpr qint64 kCloseDrainMs = 100;
constexpr int kInUseRetryMs = 250;

QString ServerClosedText() {
    return QStringLiteral("the server closed the connection");
}

} // namespace

TNetLine::TNetLine(QObject* parent) : TLine(parent) {
    m_clock.start();
    m_stream = new TTcpStream(this);
    connect(m_stream, &TTcpStream::Connected, this, &TNetLine::StreamConnected);
    connect(m_stream, &TTcpStream::ReadyRead, this, &TNetLine::StreamReadable);
    connect(m_stream, &TTcpStream::Failed, this, &TNetLine::StreamFailed);
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &TNetLine::StartConnection);
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        const int baud = m_state == nsChangingSpeed ? m_changingTo : m_baud;
        StreamFailed(QStringLiteral("the server did not confirm %1 baud within %2 s")
                         .arg(baud)
                         .arg(kConnectMs / 1000));
    });
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, &TNetLine::Negotiated);
    m_drain = new QTimer(this);
    m_drain->setSingleShot(true);
    // A coarse timer may fire 5 % early, beyond the margin, and cut off the last bytes.
    m_drain->setTimerType(Qt::PreciseTimer);
    connect(m_drain, &QTimer::timeout, this, &TNetLine::SendSpeedRequest);
}

TNetLine::~TNetLine() {
    Close();
}

void TNetLine::SetAddress(const TNetPortName& address, const QString& name) {
    m_address = address;
    m_name = name;
}

bool TNetLine::Open(int baud, QString* error) {
    Close();
    // The wait below runs events: a Close, or another Open, may come from inside it. Such an
    // Open has the line then, and this one has failed.
    const int attempt = ++m_attempts;
    m_baud = baud;
    m_failure.clear();
    m_openDeadline = QDeadlineTimer(2 * kConnectMs);
    StartConnection();
    // A connection the system refuses at once (no route) has failed before any wait.
    if (m_state == nsConnecting || m_state == nsNegotiating) {
        QEventLoop loop;
        m_wait = &loop;
        loop.exec();
        if (attempt != m_attempts) {
            if (error)
                *error = QStringLiteral("Cannot open %1: closed while connecting").arg(m_name);
            return false;
        }
        m_wait = nullptr;
    }
    if (m_state != nsReady) {
        const QString failure = m_failure;
        Close();
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(m_name, failure);
        return false;
    }
    m_open = true;
    return true;
}

int TNetLine::PhaseMs() const {
    if (m_open)
        return kConnectMs;
    return int(std::clamp<qint64>(m_openDeadline.remainingTime(), 1, kConnectMs));
}

void TNetLine::Close() {
    m_retryTimer->stop();
    m_deadline->stop();
    m_settle->stop();
    if (Working()) {
        SendWhatWaitsAtClose();
        m_stream->Close(true);
    } else {
        m_stream->Close(false);
    }
    m_drain->stop();
    m_codec.reset();
    m_state = nsClosed;
    m_open = false;
    m_lossSaid = false;
    m_queue.clear();
    m_queuedBytes = 0;
    m_rx.clear();
    if (m_wait) {
        m_failure = QStringLiteral("closed while connecting");
        m_wait->quit();
        m_wait = nullptr;
    }
}

// What the program meant to send goes out before the hand-over, in order: a speed change
// still waiting for the line to drain (a few milliseconds at most), and what was held behind
// it. The server's port is left at the speed the program meant.
void TNetLine::SendWhatWaitsAtClose() {
    if (m_state == nsChangingSpeed && !m_requestSent) {
        ::usleep(useconds_t(std::min(DrainMs(), kCloseDrainMs) * 1000));
        SendSpeedRequest();
    }
    for (const TStep& step : std::exchange(m_queue, {})) {
        if (step.Baud > 0) {
            ::usleep(useconds_t(std::min(DrainMs(), kCloseDrainMs) * 1000));
            m_stream->Write(m_codec->RequestSpeed(step.Baud));
            m_lineBaud = step.Baud;
        } else {
            Send(step.Bytes);
        }
    }
}

void TNetLine::StartConnection() {
    m_deadline->stop();
    m_settle->stop();
    m_drain->stop();
    if (IsRfc2217())
        m_codec = std::make_unique<TTelnetClient>();
    else
        m_codec = std::make_unique<TRawCodec>();
    m_serverText.clear();
    m_queue.clear();
    m_queuedBytes = 0;
    m_greeted = false;
    m_requestSent = false;
    m_holds.Restart();
    m_state = nsConnecting;
    // Failed may come from inside: then the state has moved on already.
    m_stream->Connect(m_address.Host, m_address.Port, PhaseMs());
}

void TNetLine::StreamConnected() {
    m_state = nsNegotiating;
    if (!IsRfc2217()) {
        m_settle->start(kRawTcpSettleMs);
        return;
    }
    m_deadline->start(PhaseMs());
    // The greeting waits for the server's first words (or a moment): a server that turns a
    // client away says why and closes at once, and bytes of ours that it never read would make
    // its side reset the connection.
    QTimer::singleShot(kGreetingDelayMs, m_stream, [this] { Greet(); });
}

void TNetLine::Greet() {
    // tcp:// has nothing to say: the bytes alone go over it.
    if (m_greeted || m_state != nsNegotiating || !m_codec->ControlsSpeed())
        return;
    m_greeted = true;
    m_lineBaud = m_baud;
    m_stream->Write(m_codec->Start(m_baud));
}

void TNetLine::StreamReadable() {
    // One chunk for each announcement of the stream, whose buffer holds no more than that:
    // the rest comes with the next turn of the event loop, so that a server that never stops
    // sending cannot keep the ticks and the deadlines from running.
    const QByteArray chunk = m_stream->Read();
    if (chunk.isEmpty() || !m_codec)
        return;
    if (m_state == nsNegotiating)
        Greet();
    QByteArray reply;
    const QByteArray data = m_codec->Receive(chunk, &reply);
    Decoded(data, reply);
}

void TNetLine::Decoded(const QByteArray& data, const QByteArray& reply) {
    // Kept before the reply goes out: a server that turned us away is gone by then, and what
    // it said is the reason.
    if (!Working()) {
        m_serverText += data.left(kLongestServerText - m_serverText.size());
    } else if (!data.isEmpty()) {
        TimeAnswer(data.size());
        m_rx += data.left(kReceiveLimit - m_rx.size());
        QueueRxData();
    }
    if (!reply.isEmpty() && !m_stream->Write(reply))
        return;
    if (!m_codec)
        return;
    if (const QString refusal = m_codec->Refusal(); !refusal.isEmpty()) {
        StreamFailed(refusal);
        return;
    }
    if (m_state == nsNegotiating && m_greeted && !m_codec->SpeedPending()) {
        Negotiated();
        return;
    }
    if (m_state == nsChangingSpeed && m_requestSent && !m_codec->SpeedPending()) {
        m_deadline->stop();
        m_lineBaud = m_changingTo;
        m_state = nsReady;
    }
    if (m_state == nsReady)
        Flush();
}

void TNetLine::Negotiated() {
    m_deadline->stop();
    m_settle->stop();
    m_state = nsReady;
    m_lineBaud = m_baud;
    m_openingText.clear();
    if (!IsRfc2217() && !m_serverText.isEmpty()) {
        // Over the bytes alone, what came first is the device's, or another server's greeting.
        m_rx += m_serverText;
        QueueRxData();
        if (!m_serverText.startsWith('['))
            m_openingText = ServerText();
    }
    m_serverText.clear();
    if (m_wait) {
        m_wait->quit();
        return;
    }
    if (m_lossSaid) {
        m_lossSaid = false;
        emit Note(QStringLiteral("%1 is back").arg(m_name));
    }
}

void TNetLine::StreamFailed(const QString& reason) {
    if (m_state == nsClosed || m_state == nsLost)
        return;
    const bool wasWorking = Working();
    const bool wasConnected = m_state != nsConnecting;
    // What the server still sent: the device's last bytes, or why it turned us away.
    if (m_codec) {
        QByteArray unusedReply;
        const QByteArray data = m_codec->Receive(m_stream->TakeUnread(), &unusedReply);
        if (wasWorking && !data.isEmpty()) {
            m_rx += data.left(kReceiveLimit - m_rx.size());
            QueueRxData();
        } else if (!wasWorking) {
            m_serverText += data.left(kLongestServerText - m_serverText.size());
        }
    }
    m_stream->Close(false);
    m_deadline->stop();
    m_settle->stop();
    m_drain->stop();
    m_queue.clear();
    m_queuedBytes = 0;

    const QString said = ServerText();
    if (wasWorking)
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

    if (!m_open) {
        // A server that has only just let the last client go (kq6ctl run twice in a row) may
        // still be closing the device: asked again a little later within the connection's
        // time, it takes the new one.
        const bool inUse = m_failure.startsWith(QLatin1String("in use"));
        if (inUse && m_wait && m_openDeadline.remainingTime() > kConnectMs + kInUseRetryMs) {
            m_state = nsConnecting;
            m_retryTimer->start(kInUseRetryMs);
            return;
        }
        m_state = nsClosed;
        if (m_wait)
            m_wait->quit();
        return;
    }
    m_state = nsLost;
    m_rx.clear();
    if (!m_lossSaid) {
        m_lossSaid = true;
        emit Note(QStringLiteral("%1 lost: %2; trying again every %3 s")
                      .arg(m_name, m_failure)
                      .arg(kRetryMs / 1000));
    }
    m_retryTimer->start(kRetryMs);
}

QString TNetLine::LostReason() const {
    return QStringLiteral("%1: %2").arg(m_name, m_failure);
}

bool TNetLine::Send(const QByteArray& bytes) {
    if (!m_stream->Write(m_codec->Encode(bytes)))
        return false;
    m_holds.Asked(bytes.size(), m_clock.nsecsElapsed());
    // When the server's port will have sent these, at 10 bits a byte.
    m_lineFreeAtNs = std::max(m_lineFreeAtNs, m_clock.nsecsElapsed()) +
                     bytes.size() * 10 * 1000000000LL / std::max(m_lineBaud, 300);
    return true;
}

TPortWriteResult TNetLine::Write(const QByteArray& bytes) {
    if (!m_open)
        return TPortWriteResult::NotOpen;
    if (!Working())
        return TPortWriteResult::Failed;
    if (m_state == nsChangingSpeed || m_codec->Suspended() || !m_queue.isEmpty()) {
        if (m_queuedBytes + bytes.size() > kSendLimit)
            return TPortWriteResult::Failed;
        if (m_queue.isEmpty() || m_queue.last().Baud > 0)
            m_queue << TStep();
        m_queue.last().Bytes += bytes;
        m_queuedBytes += bytes.size();
        return TPortWriteResult::Written;
    }
    return Send(bytes) && Working() ? TPortWriteResult::Written : TPortWriteResult::Failed;
}

// What waited goes out, in order, as far as the line lets it: up to the next speed change, or
// until the server suspends our sending.
void TNetLine::Flush() {
    while (m_state == nsReady && !m_queue.isEmpty() && !m_codec->Suspended()) {
        const TStep step = m_queue.takeFirst();
        if (step.Baud > 0) {
            StartSpeedChange(step.Baud);
            return;
        }
        m_queuedBytes -= step.Bytes.size();
        if (!Send(step.Bytes))
            return;
    }
}

QByteArray TNetLine::ReadAvailable() {
    return std::exchange(m_rx, QByteArray());
}

bool TNetLine::SetBaudRate(int baud) {
    if (!IsRfc2217())
        return baud == m_baud;
    if (baud <= 0)
        return false;
    m_baud = baud;
    // A line not (yet, or no longer) there is set to the speed when it connects.
    if (!m_open || !Working())
        return true;
    // One change at a time: a new one waits, with what is written after it, until the server
    // has answered the one before.
    if (m_state == nsChangingSpeed || !m_queue.isEmpty()) {
        m_queue << TStep{baud, {}};
        return true;
    }
    StartSpeedChange(baud);
    return true;
}

qint64 TNetLine::DrainMs() const {
    return std::max<qint64>(0, (m_lineFreeAtNs - m_clock.nsecsElapsed()) / 1000000) +
           kDrainMarginMs;
}

void TNetLine::StartSpeedChange(int baud) {
    m_state = nsChangingSpeed;
    m_changingTo = baud;
    m_requestSent = false;
    // As a local line drains before its speed changes: the bytes written so far are on their
    // way out of the server's port at the old speed, and a change asked for at once could cut
    // off the last of them (the command that lets the device leave its boot loader).
    const qint64 drainMs = DrainMs();
    m_deadline->start(kConnectMs + int(drainMs));
    m_drain->start(int(drainMs));
}

void TNetLine::SendSpeedRequest() {
    m_drain->stop();
    if (m_state != nsChangingSpeed || m_requestSent)
        return;
    m_requestSent = true;
    m_stream->Write(m_codec->RequestSpeed(m_changingTo));
}

QString TNetLine::UpdateRefusal() const {
    if (!IsRfc2217())
        return QStringLiteral("%1 carries the bytes alone and cannot change the line's speed; a "
                              "firmware update needs the server's RFC 2217 port, rfc2217://%2")
            .arg(m_name, m_address.Host.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]:PORT").arg(m_address.Host)
                             : m_address.Host + QStringLiteral(":PORT"));
    // Outside binary telnet changes a CR into CR NUL on its way (RFC 854): the boot loader
    // would take other bytes than the image's, and the read-back would not match.
    if (m_codec && !m_codec->Binary())
        return QStringLiteral("the server of %1 has not agreed to carry every byte unchanged "
                              "(telnet's binary transmission, RFC 856), which a firmware update "
                              "needs")
            .arg(m_name);
    return QString();
}

// Said once, with the two settings that end it, when the timed answers show the server
// holding them.
void TNetLine::TimeAnswer(qsizetype answerBytes) {
    const TAnswerHolds::THold hold =
        m_holds.Arrived(answerBytes, m_clock.nsecsElapsed(), m_lineBaud, m_stream->RoundTripUs());
    if (hold.Ms <= 0)
        return;
    emit Advice(QStringLiteral("%1: the server holds %2 for about %3 ms before it passes it "
                               "on, which slows a firmware update; on the station, "
                               "\"tcp(nodelay)\" in the accepter and \"chardelay: false\" in "
                               "the options of ser2net.yaml hand each answer on at once")
                    .arg(m_name, hold.Rest ? QStringLiteral("the rest of each answer")
                                           : QStringLiteral("each answer"))
                    .arg(hold.Ms));
}

QString TNetLine::ServerText() const {
    QString text;
    for (const char c : m_serverText)
        text += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(QLatin1Char(' '));
    return text.simplified();
}

void TNetLine::QueueRxData() {
    // Announced from the event loop rather than from the stream's signal: a handler that waits
    // in a nested event loop would otherwise keep the stream from announcing more data.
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
