// Whole-file writes of the program's files; see WholeFile.h.
#include "WholeFile.h"

#include "PathWalk.h"
#include "SystemReason.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProgramFile {

namespace {

// True once the file's bytes are on the disk. A file system that cannot sync (a pipe, some
// virtual file systems) has nothing more to lose.
bool Synced(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// 0 once every byte is written and synced, otherwise the system's error.
int WriteWhole(int fd, const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n > 0) {
            at += n;
            left -= n;
        } else if (n == 0) {
            return EIO; // a regular file that takes nothing will take nothing more
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return Synced(fd) ? 0 : errno;
}

// All of bytes at offset, or the system's error.
int WriteWholeAt(int fd, const QByteArray& bytes, off_t offset) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, at, size_t(left), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? ENOSPC : errno;
        at += n;
        left -= n;
        offset += n;
    }
    return 0;
}

// The rewrite of an open regular file: 0, or the system's error.
int RewriteOpen(int fd, const QByteArray& bytes, off_t oldSize) {
    const off_t newSize = off_t(bytes.size());
    if (newSize > oldSize) {
        // Emulated by the C library where the file system has no fallocate of its own.
        const int error = ::posix_fallocate(fd, oldSize, newSize - oldSize);
        if (error != 0) {
            // Whatever was added goes again; the old bytes were never touched.
            [[maybe_unused]] const int dropped = ::ftruncate(fd, oldSize);
            return error;
        }
    }
    if (const int error = WriteWholeAt(fd, bytes, 0); error != 0)
        return error;
    if (newSize < oldSize && ::ftruncate(fd, newSize) != 0)
        return errno;
    return Synced(fd) ? 0 : errno;
}

} // namespace

QString FolderRefusesNewFiles(const QString& folder) {
    // The one sure test: create a file there, as the write will, and take it away again.
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".kq6ctl-XXXXXX")));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return SystemReason(errno);
    ::close(fd);
    ::unlink(name.constData());
    return QString();
}

namespace {

enum class TSwapped { No, Yes };

// One attempt of Replace: empty on success, otherwise why not, and whether the name was
// swapped under it, so that a new walk may judge what is there now.
QString ReplaceOnce(const QString& path, const QByteArray& bytes, TSwapped& swapped) {
    swapped = TSwapped::No;
    const TPlace place = Walk(path, TLastLink::Follow);
    if (!place.IsFound())
        return place.Problem();
    if (place.MagicLink || (place.Exists && !S_ISREG(place.Stat.st_mode)))
        return QStringLiteral("not a regular file");
    if (place.Exists) {
        const QString refusal = OtherUsersFile(place, place.Stat);
        if (!refusal.isEmpty())
            return refusal;
        // A file that its owner made read-only stays as it is, although the folder would let
        // a new file take its name.
        if (::faccessat(place.Folder, place.Name.constData(), W_OK, AT_EACCESS) != 0)
            return QStringLiteral("Existing file %1 is not writable").arg(path);
    }
    // The new bytes go to a temporary file in the folder that was checked, and only a file
    // that holds them all, synced, takes the name there.
    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary =
            '.' + place.Name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // Unreadable to others until it has the old file's permissions.
        fd = ::openat(place.Folder, temporary.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                      place.Exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return SystemReason(errno);
    }
    if (fd < 0)
        return SystemReason(EEXIST);
    int error = WriteWhole(fd, bytes);
    if (error == 0 && place.Exists && ::fchmod(fd, place.Stat.st_mode & 07777) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    // The rename never follows a link at the name: one planted since the walk is replaced
    // itself, or, being another user's in a shared folder, refuses the rename.
    if (error == 0 && ::renameat(place.Folder, temporary.constData(), place.Folder,
                                 place.Name.constData()) != 0) {
        error = errno;
        if (error == EPERM || error == EACCES)
            swapped = TSwapped::Yes;
    }
    if (error != 0) {
        ::unlinkat(place.Folder, temporary.constData(), 0);
        return SystemReason(error);
    }
    // The new name on disk as well; a folder that cannot be synced has its own ways.
    ::fsync(place.Folder);
    return QString();
}

} // namespace

QString Replace(const QString& path, const QByteArray& bytes) {
    QString problem;
    TSwapped swapped = TSwapped::Yes;
    for (int walk = 0; walk < MaxWalks && swapped == TSwapped::Yes; ++walk)
        problem = ReplaceOnce(path, bytes, swapped);
    return problem;
}

QString Rewrite(const QString& path, const QByteArray& bytes) {
    for (int walk = 0; walk < MaxWalks; ++walk) {
        const TPlace place = Walk(path, TLastLink::Follow);
        if (!place.IsFound())
            return place.Problem();
        if (!place.Exists)
            return SystemReason(ENOENT);
        if (place.MagicLink || !S_ISREG(place.Stat.st_mode))
            return QStringLiteral("not a regular file");
        const QString refusal = OtherUsersFile(place, place.Stat);
        if (!refusal.isEmpty())
            return refusal;
        const int fd = ::openat(place.Folder, place.Name.constData(),
                                O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ELOOP)
                continue; // a link put there since the walk
            return SystemReason(errno);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_dev != place.Stat.st_dev ||
            st.st_ino != place.Stat.st_ino) {
            ::close(fd); // another file put there since the walk
            continue;
        }
        int error = RewriteOpen(fd, bytes, st.st_size);
        if (::close(fd) != 0 && error == 0 && errno != EINTR)
            error = errno;
        return error == 0 ? QString() : SystemReason(error);
    }
    return SystemReason(ELOOP);
}

TCreated CreateNew(const QString& path, const QByteArray& bytes) {
    TCreated created;
    // A link as the last name is something there already: it is never followed.
    const TPlace place = Walk(path, TLastLink::Keep);
    if (!place.IsFound()) {
        created.Outcome = TCreated::Failed;
        created.Reason = place.Problem();
        return created;
    }
    const int fd = ::openat(place.Folder, place.Name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        created.Outcome = errno == EEXIST ? TCreated::Exists : TCreated::Failed;
        created.Reason = SystemReason(errno);
        return created;
    }
    int error = WriteWhole(fd, bytes);
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        ::unlinkat(place.Folder, place.Name.constData(), 0);
        created.Outcome = TCreated::Failed;
        created.Reason = SystemReason(error);
        return created;
    }
    ::fsync(place.Folder);
    return created;
}

} // namespace ProgramFile
