// Another user who keeps swapping a symbolic link in and out of a shared folder while the
// program runs: the name is a link to the victim's file, then nothing, then the link again,
// without end. A check by name that is followed by a second look, or by an open that resolves
// the name by itself, is beaten by it sooner or later; a decision on what was opened never is.
#pragma once

#include <QByteArray>

#include <cerrno>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class TLinkSwapper {
public:
    // A child that runs as user uid and swaps folder/name between a link to target and
    // nothing. Needs root, to become that user.
    TLinkSwapper(const QByteArray& folder, const QByteArray& name, const QByteArray& target,
                 uid_t uid) {
        const QByteArray spare = folder + "/.swap-" + name;
        const QByteArray path = folder + '/' + name;
        m_pid = fork();
        if (m_pid != 0)
            return;
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
            _exit(1);
        for (;;) {
            // Put in place at once: the name is never a half-made link.
            ::unlink(spare.constData());
            if (::symlink(target.constData(), spare.constData()) == 0)
                ::rename(spare.constData(), path.constData());
            ::unlink(path.constData());
        }
    }
    ~TLinkSwapper() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    TLinkSwapper(const TLinkSwapper&) = delete;
    TLinkSwapper& operator=(const TLinkSwapper&) = delete;

    bool IsRunning() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};
