// The serial port of the program: a named line to the device, a local device or a network
// serial server, with its receive event on the UI thread.
#pragma once

#include "Line.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class TNetLine;
class TTermiosLine;

// The port holds one line (TLine) picked by the device's name: a local device path is a
// termios line, rfc2217://HOST:PORT or tcp://HOST:PORT a line behind a network serial server
// (whose Open waits in the event loop for the connection). Nothing here or above asks which.
// Received bytes are announced by RxData on the thread that owns the port; the handler fetches
// them with ReadAvailable. RxData is raised again for new bytes even while an earlier handler
// is still running and waits inside a nested event loop.
class TSerialPort : public QObject {
    Q_OBJECT
public:
    explicit TSerialPort(QObject* parent = nullptr);
    ~TSerialPort() override;

    void SetDevice(const QString& device) { m_device = device; }
    QString Device() const { return m_device; }

    // Opens Device at BaudRate. On failure the port stays closed and error says why, with a
    // hint where the user can act on it (for instance the group that grants access); a port
    // held by another program reads "Cannot open <device>: in use by another program". A
    // malformed name is refused here too, with why.
    bool Open(QString* error = nullptr);
    void Close();
    bool Active() const;
    // Whether the reason of the last failed Open is news worth the message log (a port that
    // another program holds, a server that cannot be had), beyond the port label's tool tip.
    bool OpenFailureIsNews() const { return m_failureIsNews; }

    // True once the device has gone away under an open port (adapter unplugged, server gone):
    // the port stays Active until closed, but reads nothing and writes fail. A network line is
    // tried again in the background and, once its server answers, is no longer lost.
    bool Lost() const;
    // What was lost, as it completes "Link lost: ".
    QString LostReason() const;

    TPortWriteResult Write(const QByteArray& bytes);
    QByteArray ReadAvailable();

    int BaudRate() const { return m_baudRate; }
    // Changes the speed; on an open port at once, keeping the other settings. Bytes written
    // after the change go out at the new speed.
    bool SetBaudRate(int baud);
    // Why a firmware update cannot run over the open line (a network line that carries bytes
    // alone, or one whose server has not agreed to carry every byte value); empty when it can.
    QString UpdateRefusal() const;
    // What the other end sent by itself as the line opened, when that is not the device's (a
    // network server's greeting); empty otherwise.
    QString OpeningText() const;

    // Gives every open local port's line back as it was before the open, without closing it.
    // Only async-signal-safe calls: for a handler that ends the process on a signal.
    static void GiveBackLines();

signals:
    void RxData();
    // A network line lost, or back: a sentence for the message log.
    void Note(const QString& text);
    // What the user can mend in the line's set-up (a serial server that holds every answer),
    // said once: for the message log and kq6ctl's standard error.
    void Advice(const QString& text);

private:
    void Adopt(TLine* line);

    QString m_device = QStringLiteral("COM1");
    int m_baudRate = 57600;
    bool m_failureIsNews = false;
    // One line object of each kind for the port's life, so that an Open that waits may be
    // closed, or followed by another Open, from inside its wait.
    std::unique_ptr<TTermiosLine> m_termios;
    std::unique_ptr<TNetLine> m_net;
    TLine* m_line = nullptr; // the one in use, or none
};
