// SIGINT, SIGTERM and SIGHUP as an event of the UI thread, so that a program ends in order
// (its port closed and given back) when it is asked to end, its terminal closes or Ctrl-C is
// pressed. The handler only writes the signal's number into a pipe; the event loop, which every
// wait runs, reads it and raises Received. One object at a time; it puts the former handlers
// back when it goes.
//
// As shells and daemons do, SIGINT and SIGHUP that were ignored when the program started
// (nohup, a job started with & from a script) stay ignored; SIGTERM is always heard. A repeat
// of the signal last received, within a second of it or of the moment its Received handlers
// returned, is the same request and is dropped: under timeout(1) one Ctrl-C arrives twice.
#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // With endOnSecond, a second request before the program has ended (another signal, or the
    // same one more than a second later) does not wait for the event loop: the serial lines
    // are given back at once and the signal ends the program as it ends one that does not
    // catch it (for a program stuck where the first cannot reach it).
    explicit TTerminationSignals(bool endOnSecond, QObject* parent = nullptr);
    ~TTerminationSignals() override;

    // "SIGTERM", "SIGINT", "SIGHUP".
    static QString Name(int signo);

signals:
    void Received(int signo);

private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
};
