// The bottom layer of a network line: one TCP connection to a serial server on the UI thread's
// event loop. It looks the name up, tries each of its addresses in turn (the next one starting
// while the earlier is still pending, as RFC 8305 advises), tunes the connection for a
// stop-and-wait dialogue, reads in bounded chunks and, at the end, hands the last bytes over
// before it closes. It knows nothing of telnet.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

class TTcpStream : public QObject {
    Q_OBJECT
public:
    // What the socket takes from the system before it is read: a server that floods meets
    // TCP's own flow control.
    static constexpr qint64 kChunk = 64 * 1024;
    // Data the server does not take: beyond this the server is gone.
    static constexpr qsizetype kSendLimit = 1 << 20;
    // The next address is tried this long after the last one started, while it is pending.
    static constexpr int kAttemptDelayMs = 250;
    // The whole hand-over at the close: what was written leaves, and the server's end is read.
    static constexpr int kHandOverMs = 500;

    explicit TTcpStream(QObject* parent = nullptr);
    ~TTcpStream() override;

    // Starts connecting; Connected or Failed follows, Failed possibly before this returns (a
    // kernel that refuses at once: no route). Ends with Failed when nothing answers within
    // timeoutMs.
    void Connect(const QString& host, quint16 port, int timeoutMs);
    bool IsConnected() const { return m_socket && !m_failed; }

    // One chunk of what the server sent, at most kChunk bytes; more is announced again.
    QByteArray Read();
    bool HasUnread() const;
    // What still waits in the system's buffer after the connection broke (a server that turned
    // us away, whose reason a failed write of ours left unread): a few reads at most.
    QByteArray TakeUnread();

    // Out at once. False, with Failed emitted, when the server has stopped taking data.
    bool Write(const QByteArray& bytes);

    // The network's round trip as the system measures it (the least seen on the connection),
    // in microseconds; -1 unknown.
    qint64 RoundTripUs() const;

    // Ends the connection. With handOver, what was written reaches the server first and its
    // own end is read (within kHandOverMs), so that its side does not reset the connection
    // and throw away the last bytes.
    void Close(bool handOver);

signals:
    void Connected();
    void ReadyRead();
    // The connection could not be made, or ended: the reason, as it completes "Cannot open X: ".
    void Failed(const QString& reason);

private:
    void Looked(const QList<QHostAddress>& addresses, const QString& lookupError);
    void StartNextAttempt();
    void AttemptFailed(QTcpSocket* attempt, const QString& reason);
    void Won(QTcpSocket* attempt);
    void Fail(const QString& reason);
    void DropAttempts();
    QString ReasonOf(QTcpSocket* socket) const;

    QString m_host;
    quint16 m_port = 0;
    int m_lookupId = -1;
    QList<QHostAddress> m_addresses; // still to try
    QList<QTcpSocket*> m_attempts;   // pending
    QString m_lastFailure;
    QTimer* m_nextAttempt = nullptr;
    QTimer* m_deadline = nullptr;
    int m_timeoutMs = 0;
    QTcpSocket* m_socket = nullptr; // the connection, once made
    bool m_failed = true;           // Failed said, or nothing started: nothing more to say
};
