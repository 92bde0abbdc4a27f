// A serial line behind a network serial server, stacked as serial servers stack their
// transports: a TCP stream (TTcpStream) with a codec on top, raw bytes for tcp:// or telnet
// with the com-port option for rfc2217:// (TTelnetClient), and one state. The program only
// ever connects out.
#pragma once

#include "AnswerHolds.h"
#include "Line.h"
#include "LineCodec.h"
#include "NetPortName.h"
#include "TcpStream.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <memory>

class QEventLoop;
class QTimer;

class TNetLine : public TLine {
    Q_OBJECT
public:
    // Longest wait for the connection, and then for the server's agreement to the line's
    // speed; an open takes no longer than the two together, whatever the server does.
    static constexpr int kConnectMs = 3000;
    // A line lost under an open port is tried again this often, until the port is closed.
    static constexpr int kRetryMs = 3000;
    // Received data not yet fetched, and data held back: beyond these a broken or hostile
    // server is not followed (received data is dropped as a full UART drops it; a server that
    // takes nothing loses the line).
    static constexpr qsizetype kReceiveLimit = 1 << 20;
    static constexpr qsizetype kSendLimit = TTcpStream::kSendLimit;

    // Where the line is. Connecting and negotiating happen at the open and, once the line was
    // lost, again at each attempt to reach the server.
    enum TState {
        nsClosed,
        nsConnecting,    // looking the name up, connecting
        nsNegotiating,   // connected; the server has not yet agreed to the line's settings
        nsReady,         // the line carries the device's bytes
        nsChangingSpeed, // a new speed asked for; what is written meanwhile waits for it
        nsLost,          // the connection broke under the open port; tried again soon
    };

    explicit TNetLine(QObject* parent = nullptr);
    ~TNetLine() override;

    void SetAddress(const TNetPortName& address, const QString& name);

    // Connects and, for rfc2217://, sets the line to baud with the device's framing; waits in
    // the event loop, at most kConnectMs for the connection and as long again for the server's
    // answer. False, with error naming the port and the reason, when the line cannot be had.
    bool Open(int baud, QString* error) override;
    void Close() override;
    bool Active() const override { return m_open; }
    bool Lost() const override { return m_open && !Working(); }
    QString LostReason() const override;
    bool FailureIsNews() const override { return true; }
    TPortWriteResult Write(const QByteArray& bytes) override;
    QByteArray ReadAvailable() override;
    // rfc2217://: asks the server for the speed; what is written meanwhile is held back and
    // goes out only once the server has confirmed it. tcp://: false, as the line's speed cannot
    // be changed, but for the speed the line was opened at.
    bool SetBaudRate(int baud) override;
    QString UpdateRefusal() const override;
    // tcp://: what the server sent before anything was asked, when it is not the device's
    // (whose lines begin with "["): another server's greeting, such as an SSH server's.
    QString OpeningText() const override { return m_openingText; }

    TState State() const { return m_state; }

private:
    // Bytes to send, or (Baud above 0) a speed change, waiting behind a speed change that the
    // server has not yet confirmed, or while the server has suspended our sending.
    struct TStep {
        int Baud = 0;
        QByteArray Bytes;
    };

    bool Working() const { return m_state == nsReady || m_state == nsChangingSpeed; }
    bool IsRfc2217() const { return m_address.Kind == TNetPortName::nkRfc2217; }
    int PhaseMs() const;
    void StartConnection();
    void StreamConnected();
    void Greet();
    void StreamReadable();
    void Decoded(const QByteArray& data, const QByteArray& reply);
    void StreamFailed(const QString& reason);
    void Negotiated();
    bool Send(const QByteArray& bytes);
    void Flush();
    void StartSpeedChange(int baud);
    void SendSpeedRequest();
    qint64 DrainMs() const;
    void SendWhatWaitsAtClose();
    void QueueRxData();
    QString ServerText() const;
    void TimeAnswer(qsizetype answerBytes);

    TNetPortName m_address;
    QString m_name;
    TState m_state = nsClosed;
    bool m_open = false; // Open succeeded, and no Close since
    TTcpStream* m_stream = nullptr;
    std::unique_ptr<TLineCodec> m_codec;
    QTimer* m_retryTimer = nullptr;
    QTimer* m_deadline = nullptr; // the server's agreement, or a speed it has not confirmed
    QTimer* m_settle = nullptr;   // tcp://: the moment a server has to turn us away
    QTimer* m_drain = nullptr;    // a speed change waiting for the bytes before it to leave
    QEventLoop* m_wait = nullptr; // the wait of Open
    QDeadlineTimer m_openDeadline;
    int m_attempts = 0;
    int m_baud = 57600;     // the speed asked for
    int m_lineBaud = 57600; // the speed the server's port runs at
    int m_changingTo = 0;
    bool m_requestSent = false;
    bool m_greeted = false;
    bool m_lossSaid = false;
    QElapsedTimer m_clock;
    qint64 m_lineFreeAtNs = 0; // when the bytes written so far have left the server's port
    QString m_failure;         // why the last connection ended
    QByteArray m_rx;
    QByteArray m_serverText; // what the server sent before the line was ready
    QString m_openingText;
    QList<TStep> m_queue;
    qsizetype m_queuedBytes = 0;
    bool m_rxQueued = false;
    TAnswerHolds m_holds; // said once for the line, not once for each connection
};
