// Reading a settings file with its limits.
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFile {

namespace {

TRead Refused(const QString& reason) {
    TRead result;
    result.Outcome = TRead::Refused;
    result.Reason = reason;
    return result;
}

QString SystemReason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QString TooLarge() {
    return QStringLiteral("larger than 1 MiB, too large for a settings file");
}

TRead Judge(const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return Refused(QStringLiteral("not a regular file"));
    if (st.st_size > MaxSize)
        return Refused(TooLarge());
    return TRead();
}

// Reads fd to its end, refusing it as soon as it passes MaxSize.
TRead ReadAll(int fd) {
    TRead result;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.Bytes.append(buffer, n);
            if (result.Bytes.size() > MaxSize) // the file grew after it was judged
                return Refused(TooLarge());
        } else if (n == 0) {
            return result;
        } else if (errno != EINTR) {
            return Refused(SystemReason(errno));
        }
    }
}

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

QString StandardStream() {
    return QStringLiteral("-");
}

TRead Read(const QString& path) {
    if (path == StandardStream()) {
        struct stat st {};
        if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > MaxSize)
            return Refused(TooLarge());
        if (fstat(STDIN_FILENO, &st) == 0 && S_ISDIR(st.st_mode))
            return Refused(QStringLiteral("not a regular file"));
        return ReadAll(STDIN_FILENO);
    }
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) { // no such file, or no such folder
            TRead missing;
            missing.Outcome = TRead::Missing;
            missing.Reason = SystemReason(errno);
            return missing;
        }
        return Refused(SystemReason(errno));
    }
    struct stat st {};
    TRead result = fstat(fd, &st) == 0 ? Judge(st) : Refused(SystemReason(errno));
    if (result.IsRead()) {
        // The judged file is regular: reads no longer need to avoid blocking.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        result = ReadAll(fd);
    }
    ::close(fd);
    return result;
}

TRead Check(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        TRead result;
        result.Outcome = errno == ENOENT || errno == ENOTDIR ? TRead::Missing : TRead::Refused;
        result.Reason = SystemReason(errno);
        return result;
    }
    return Judge(st);
}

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

} // namespace SettingsFile
