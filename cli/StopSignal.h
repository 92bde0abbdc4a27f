// Ctrl-C during a write or a flash: the signal handler only writes a byte into a pipe; the
// event loop, which every wait runs, reads it and raises the flag that the command checks at
// its next safe point. A second Ctrl-C ends the program at once, as without this.
#pragma once

#include <QObject>

class QSocketNotifier;

class TStopSignal : public QObject {
    Q_OBJECT
public:
    TStopSignal();
    ~TStopSignal() override;

    bool Requested() const { return m_requested; }

private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
    bool m_requested = false;
};
