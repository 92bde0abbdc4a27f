// A serial line behind a network serial server, on a TCP connection of the UI thread's event
// loop: rfc2217:// speaks telnet with the com-port option and can set the line's speed,
// tcp:// carries the bytes alone. TSerialPort uses it for a port named so; nothing above the
// serial port knows which kind of line it has. The program only ever connects out.
#pragma once

#include "NetPortName.h"
#include "SerialPort.h"
#include "TelnetClient.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QEventLoop;
class QTcpSocket;
class QTimer;

class TNetLine : public QObject {
    Q_OBJECT
public:
    // Longest wait for the connection, and then for the server's agreement to the line's speed.
    static constexpr int kConnectMs = 3000;
    // A line lost under an open port is tried again this often, until the port is closed.
    static constexpr int kRetryMs = 3000;
    // Received data not yet fetched, and data the server does not take: beyond these a broken
    // or hostile server is not followed (received data is dropped as a full UART drops it; a
    // server that takes nothing loses the line).
    static constexpr qsizetype kReceiveLimit = 1 << 20;
    static constexpr qsizetype kSendLimit = 1 << 20;

    explicit TNetLine(QObject* parent = nullptr);
    ~TNetLine() override;

    // Connects and, for rfc2217://, sets the line to baud with the device's framing; waits in
    // the event loop, at most kConnectMs for the connection and as long again for the server's
    // answer. False, with error naming the port and the reason, when the line cannot be had.
    bool Open(const TNetPortName& address, const QString& name, int baud, QString* error);
    void Close();
    bool Active() const { return m_open; }
    bool Lost() const { return m_lost; }

    TPortWriteResult Write(const QByteArray& bytes);
    QByteArray ReadAvailable();

    // rfc2217://: asks the server for the speed; what is written meanwhile is held back and
    // goes out only once the server has confirmed it. tcp://: false, as the line's speed cannot
    // be changed, but for the speed the line was opened at.
    bool SetBaudRate(int baud);

    // Why this line's speed cannot be changed; empty when it can.
    QString FixedSpeedReason() const;

signals:
    void RxData();
    // The line was lost, or is back: a sentence for the message log.
    void Note(const QString& text);

private:
    bool IsRfc2217() const { return m_address.Kind == TNetPortName::nkRfc2217; }
    void StartConnection();
    void Connected();
    void Greet();
    void ReadSocket();
    void SocketGone(const QString& reason);
    void SendRaw(const QByteArray& bytes);
    void SpeedSettled();
    void SendSpeedRequest();
    void MarkLost(const QString& reason);
    void Restored();
    void QueueRxData();
    QString ServerText() const;

    TNetPortName m_address;
    QString m_name;
    QTcpSocket* m_socket = nullptr;
    TTelnetClient m_telnet;
    QTimer* m_retryTimer = nullptr;
    QTimer* m_deadline = nullptr; // a connection attempt, or a speed the server has not confirmed
    QEventLoop* m_wait = nullptr; // the wait of Open
    int m_attempts = 0;
    int m_baud = 57600;     // the speed asked for
    int m_lineBaud = 57600; // the speed the server's port runs at
    QElapsedTimer m_clock;
    qint64 m_lineFreeAtNs = 0; // when the bytes written so far have left the server's port
    bool m_open = false;
    bool m_lost = false;
    bool m_connected = false;
    bool m_ready = false;     // connected, and for rfc2217:// the line's speed set
    bool m_speedWait = false; // a speed asked for and not yet confirmed
    bool m_greeted = false;
    QString m_inUseFailure; // a server's "in use", met while opening
    QString m_failure;      // why the last connection ended
    QByteArray m_rx;
    QByteArray m_serverText;   // what the server sent before the line was ready
    QByteArray m_held;         // written while a speed change waits for the server
    QByteArray m_speedRequest; // a speed change waiting for the line to drain
    qint64 m_speedRequestAtNs = 0;
    qint64 m_openStartedNs = 0;
    bool m_rxQueued = false;
};
