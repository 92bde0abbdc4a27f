// Reading a settings file with its limits.
#include "SettingsFile.h"

#include <QDir>
#include <QFile>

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

} // namespace SettingsFile
