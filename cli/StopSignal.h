// Ctrl-C (SIGINT), SIGTERM or SIGHUP during a command that changes the device: the command stops
// at its next safe point and ends in order, its port closed and given back. A second signal
// ends the program at once, the port given back all the same.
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
