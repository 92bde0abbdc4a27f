// A local serial device: a raw termios port with its receive event on the UI thread.
#pragma once

#include "Line.h"

#include <termios.h>

class QSocketNotifier;
class QTimer;

// 8 data bits, no parity, 1 stop bit, no flow control, no modem-line tests, no line-end
// conversion and no lock file. The port is held exclusively while open (a lock on the
// descriptor, and on a real serial device TIOCEXCL as well), so that a second program, or a
// second window, cannot talk to the device at the same time. Whatever the open changes on the
// line (its terminal settings, the exclusive mode, the driver's low-latency flag) is given back
// at the close, and by GiveBackLines when the process ends by a signal.
//
// A program that held the device just before may still be closing it as the line opens: a
// serial server without lock files (ser2net -u) gives the device its former settings back some
// milliseconds after its client left, over ours, and the device no longer hears the speed the
// tool speaks (a boot loader waits at 19,200 baud in vain). Nothing tells of such a program
// (it takes no lock, and a pseudo-terminal has no exclusive mode), so the settings are read
// back for a while after each change of ours; changed by someone else, they are set again and
// the user is told once.
class TTermiosLine : public TLine {
    Q_OBJECT
public:
    explicit TTermiosLine(QObject* parent = nullptr);
    ~TTermiosLine() override;

    void SetPath(const QString& path) { m_path = path; }

    // On failure error says why, with a hint where the user can act on it (for instance the
    // group that grants access); a port held by another program reads "Cannot open <device>:
    // in use by another program".
    bool Open(int baud, QString* error) override;
    void Close() override;
    bool Active() const override { return m_fd >= 0; }
    bool Lost() const override { return m_lost; }
    QString LostReason() const override;
    bool FailureIsNews() const override { return m_failureIsNews; }
    TPortWriteResult Write(const QByteArray& bytes) override;
    QByteArray ReadAvailable() override;
    bool SetBaudRate(int baud) override;
    QString UpdateRefusal() const override { return QString(); }

    // Gives every open device's line back as it was before the open, without closing it. Only
    // async-signal-safe calls: for a handler that ends the process on a signal.
    static void GiveBackLines();

    // How long after each change of ours the settings are read back, and how often.
    static constexpr int kWatchChecks = 3;
    static constexpr int kWatchMs[kWatchChecks] = {50, 250, 1000};

private:
    bool ApplySettings();
    bool Applied(bool set);
    void CheckSettings();
    void GiveBackLine();
    void MarkLost();

    QString m_path;
    int m_baudRate = 57600;
    int m_fd = -1;
    bool m_lost = false;
    bool m_failureIsNews = false;
    bool m_isPseudoTerminal = false;
    int m_heldLine = -1; // this line's entry among the lines to give back
    QSocketNotifier* m_notifier = nullptr;
    termios m_settings{}; // as read back after our last change
    QTimer* m_watch = nullptr;
    int m_watchCheck = 0; // the next of kWatchMs
    bool m_changeSaid = false;
};
