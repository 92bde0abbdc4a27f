// Runs a piece of a test as a normal user. The suite runs as root in CI, where permission
// bits bind nobody; the part that needs them runs in a child that has given root up.
#pragma once

#include <QByteArray>

#include <functional>

#include <cerrno>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// The job's text, or a text starting "child:" when the child could not run it. Directly in
// this process when it is not root; otherwise in a forked child as nobody/nogroup, the text
// coming back through a pipe. The job must not need the event loop.
inline QByteArray AsNormalUser(const std::function<QByteArray()>& job) {
    if (geteuid() != 0)
        return job();
    int fds[2];
    if (pipe(fds) != 0)
        return "child: no pipe";
    const pid_t pid = fork();
    if (pid < 0)
        return "child: no fork";
    if (pid == 0) {
        close(fds[0]);
        QByteArray text;
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
            geteuid() == 0)
            text = "child: cannot drop root";
        else
            text = job();
        const char* at = text.constData();
        qsizetype left = text.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], at, size_t(left));
            if (n <= 0)
                break;
            at += n;
            left -= n;
        }
        _exit(0);
    }
    close(fds[1]);
    QByteArray text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, n);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        return "child: ended abnormally";
    return text;
}
