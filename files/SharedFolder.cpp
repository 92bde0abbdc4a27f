// The shared-folder rule asked before anything starts, and the files opened under it.
#include "SharedFolder.h"

#include "PathWalk.h"
#include "SystemReason.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ProgramFile {

namespace {

bool Same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

QString SharedFolderRefusal(const QString& path) {
    const TPlace place = Walk(path, TLastLink::Follow);
    if (!place.Refusal.isEmpty() || !place.IsFound() || !place.Exists || place.MagicLink)
        return place.Refusal;
    return OtherUsersFile(place, place.Stat);
}

TOpened OpenForWriting(const QString& path) {
    TOpened opened;
    int lastError = ELOOP;
    for (int walk = 0; walk < MaxWalks; ++walk) {
        const TPlace place = Walk(path, TLastLink::Follow);
        if (!place.IsFound()) {
            opened.Error = place.Problem();
            return opened;
        }
        // Never emptied at the open: a file that the rule keeps is left as it was.
        const int flags = place.MagicLink ? O_WRONLY | O_NOCTTY | O_CLOEXEC
                                          : O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
        const int fd = ::openat(place.Folder, place.Name.constData(), flags, 0666);
        if (fd < 0) {
            // A link put there since the walk fails the open (ELOOP, or EACCES where the
            // kernel keeps its own rule for another user's link), and may be gone again
            // before anyone could look: a new walk judges what is there.
            lastError = errno;
            if (!place.MagicLink && (errno == ELOOP || errno == EACCES))
                continue;
            opened.Error = SystemReason(errno);
            return opened;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            opened.Error = SystemReason(errno);
            ::close(fd);
            return opened;
        }
        if (!place.MagicLink) {
            if (place.Exists && !Same(st, place.Stat)) { // swapped since the walk
                ::close(fd);
                continue;
            }
            opened.Error = OtherUsersFile(place, st);
            if (!opened.Error.isEmpty()) {
                ::close(fd);
                return opened;
            }
        }
        if (S_ISREG(st.st_mode) && st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
            opened.Error = SystemReason(errno);
            ::close(fd);
            return opened;
        }
        opened.Fd = fd;
        return opened;
    }
    // Every walk was beaten: what the last open met is the reason (a folder that may not be
    // written says so every time).
    opened.Error = SystemReason(lastError);
    return opened;
}

} // namespace ProgramFile
