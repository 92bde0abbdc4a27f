// Signals a child process that a test started, and only while it runs. A QProcess that has
// ended reports process id 0, and kill(0, ...) signals the whole process group: the test
// itself, ctest and every test running beside it.
#pragma once

#include <QProcess>

#include <csignal>
#include <sys/types.h>

// True when the signal went to the running child; false, sending nothing, when the child is
// not running (or has no positive id). A child still starting is waited for: until the
// program is in place, a signal would end the copy of the test that will run it. A target
// other than the child itself (the job that a child shell started and waits for) is
// signalled only while that shell runs.
inline bool SignalRunningChild(QProcess& process, int signo, qint64 target = 0) {
    if (process.state() == QProcess::Starting)
        process.waitForStarted(10000);
    if (process.state() != QProcess::Running)
        return false;
    const qint64 pid = target != 0 ? target : process.processId();
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), signo) == 0;
}
