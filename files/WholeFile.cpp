// Whole-file writes of the program's files; see WholeFile.h.
#include "WholeFile.h"

#include "SharedFolder.h"
#include "SystemReason.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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

QString Replace(const QString& path, const QByteArray& bytes) {
    const QString refusal = LinkRefusal(path);
    if (!refusal.isEmpty())
        return refusal;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Written past QSaveFile's buffer: commit() writes out what a small file left in the
    // buffer without looking at the result, and on a full disk it would put an empty file in
    // place of the old one. Every byte goes to the temporary file here and is synced, and any
    // failure cancels the save.
    const int error = WriteWhole(int(file.handle()), bytes);
    if (error != 0) {
        file.cancelWriting();
        return SystemReason(error);
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

TCreated CreateNew(const QString& path, const QByteArray& bytes) {
    TCreated created;
    created.Reason = LinkRefusal(path);
    if (!created.Reason.isEmpty()) {
        created.Outcome = TCreated::Failed;
        return created;
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        created.Outcome = errno == EEXIST ? TCreated::Exists : TCreated::Failed;
        created.Reason = SystemReason(errno);
        return created;
    }
    int error = WriteWhole(fd, bytes);
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        ::unlink(name.constData());
        created.Outcome = TCreated::Failed;
        created.Reason = SystemReason(error);
    }
    return created;
}

} // namespace ProgramFile
