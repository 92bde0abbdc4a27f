// The serial line to the device: a raw termios port with its receive event on the UI thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;
class TNetLine;

enum class TPortWriteResult { Written, NotOpen, Failed };

// 8 data bits, no parity, 1 stop bit, no flow control, no modem-line tests, no line-end
// conversion and no lock file. The port is held exclusively while open (a lock on the
// descriptor, and on a real serial device TIOCEXCL as well), so that a second program, or a
// second window, cannot talk to the device at the same time. Whatever the open changes on the
// line (its terminal settings, the exclusive mode, the driver's low-latency flag) is given back
// at the close, and by GiveBackLines when the process ends by a signal. Received bytes are
// announced by RxData on the thread that owns the port; the handler fetches them with
// ReadAvailable. RxData is raised again for new bytes even while an earlier handler is still
// running and waits inside a nested event loop.
//
// A device named rfc2217://HOST:PORT or tcp://HOST:PORT is a line behind a network serial server
// (TNetLine); everything here works the same on it, and Open waits in the event loop for the
// connection.
class TSerialPort : public QObject {
    Q_OBJECT
public:
    explicit TSerialPort(QObject* parent = nullptr);
    ~TSerialPort() override;

    void SetDevice(const QString& device) { m_device = device; }
    QString Device() const { return m_device; }

    // Opens Device at BaudRate. On failure the port stays closed and error says why, with a
    // hint where the user can act on it (for instance the group that grants access); a port
    // held by another program reads "Cannot open <device>: in use by another program".
    bool Open(QString* error = nullptr);
    void Close();
    bool Active() const;

    // True once the device has gone away under an open port (adapter unplugged, server gone):
    // the port stays Active until closed, but reads nothing and writes fail. A network line is
    // tried again in the background and, once its server answers, is no longer lost.
    bool Lost() const;

    TPortWriteResult Write(const QByteArray& bytes);
    QByteArray ReadAvailable();

    int BaudRate() const { return m_baudRate; }
    // Changes the speed; on an open port at once, keeping the other settings. Bytes written
    // after the change go out at the new speed.
    bool SetBaudRate(int baud);
    // Why the open line's speed cannot be changed (a network line that carries bytes alone);
    // empty when it can.
    QString FixedSpeedReason() const;

    // Gives every open port's line back as it was before the open, without closing it. Only
    // async-signal-safe calls: for a handler that ends the process on a signal.
    static void GiveBackLines();

signals:
    void RxData();
    // A network line lost, or back: a sentence for the message log.
    void Note(const QString& text);

private:
    bool ApplySettings();
    void GiveBackLine();
    void MarkLost();

    QString m_device = QStringLiteral("COM1");
    int m_baudRate = 57600;
    int m_fd = -1;
    bool m_lost = false;
    bool m_isPseudoTerminal = false;
    int m_heldLine = -1; // this port's entry among the lines to give back
    QSocketNotifier* m_notifier = nullptr;
    std::unique_ptr<TNetLine> m_net;
    bool m_useNet = false; // Device names a network line
};
