// Ctrl-C (SIGINT), SIGTERM or SIGHUP during a command that changes the device: the command stops
// at its next safe point and ends in order, its port closed and given back. A second request
// ends the program at once, the port given back all the same; the same signal again within a
// second (timeout(1) forwards the terminal's Ctrl-C, which reached us already) is no second
// request.
#pragma once

#include <QObject>

class TTerminationSignals;

class TStopSignal : public QObject {
    Q_OBJECT
public:
    TStopSignal();
    ~TStopSignal() override;

    bool Requested() const { return m_requested; }

private:
    void OnSignal(int signo);

    TTerminationSignals* m_signals = nullptr;
    bool m_requested = false;
};
