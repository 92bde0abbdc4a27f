// Bounded reads of the program's files; see BoundedRead.h.
#include "BoundedRead.h"

#include "SystemReason.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProgramFile {

namespace {

// Reads whole files into memory under a size limit and returns content, absence and refusal alike
// as a TRead. Read opens the path, judges the open descriptor and then hands it to ReadAll, while
// Check stops at the judgement. ReadStream works on a descriptor that stays the caller's to close.
// The settings variants run the same functions with a fixed limit and pass the result through
// AsSettingsFile.
TRead Refused(TRead::TRefusal refusal, const QString& reason, int error = 0) {
    TRead result;
    result.Outcome = TRead::Refused;
    result.Refusal = refusal;
    result.Error = error;
    result.Reason = reason;
    return result;
}

TRead SystemRefusal(int error) {
    return Refused(TRead::rfSystem, SystemReason(error), error);
}

// Only a path that leads nowhere is a missing file.
TRead MissingOrRefused(int error) {
    // ENOTDIR comes when a name on the way is a file, as in "notes.txt/a". Other errors, such as
    // EACCES, are refusals, so a file that exists but cannot be reached is not taken for a missing
    // one.
    if (error != ENOENT && error != ENOTDIR)
        return SystemRefusal(error);
    TRead missing;
    missing.Outcome = TRead::Missing;
    missing.Error = error;
    missing.Reason = SystemReason(error);
    return missing;
}

QString SizeText(qint64 size) {
    // A larger unit is used only when it divides the size exactly: 1048576 gives "1 MiB", 2048
    // gives "2 KiB", but 1536 gives "1536 bytes".
    if (size >= 1024 * 1024 && size % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(size / (1024 * 1024));
    if (size >= 1024 && size % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(size / 1024);
    return QStringLiteral("%1 bytes").arg(size);
}

TRead TooLarge(qint64 maxSize) {
    return Refused(TRead::rfTooLarge, QStringLiteral("larger than ") + SizeText(maxSize));
}

TRead Judge(const struct stat& st, qint64 maxSize) {
    if (!S_ISREG(st.st_mode))
        return Refused(TRead::rfNotRegular, QStringLiteral("not a regular file"));
    if (st.st_size > maxSize)
        return TooLarge(maxSize);
    // A default TRead has the outcome Read with no bytes, which here means that the file passed. A
    // size of exactly maxSize passes too.
    return TRead();
}

// Reads fd to its end, refusing it as soon as it passes maxSize.
TRead ReadAll(int fd, qint64 maxSize, qint64 expected) {
    TRead result;
    // The expected size only saves reallocations; the end of the data is where read returns 0.
    if (expected > 0 && expected <= maxSize)
        result.Bytes.reserve(qsizetype(expected));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // The size is tested after the append, so Bytes may pass maxSize by up to one buffer
            // before the refusal, which is a new TRead without the partial content.
            result.Bytes.append(buffer, n);
            if (result.Bytes.size() > maxSize) // the file grew after it was judged
                return TooLarge(maxSize);
        } else if (n == 0) {
            // EINTR means that a signal came before any data did, so the loop simply reads again.
            return result;
        } else if (errno != EINTR) {
            return SystemRefusal(errno);
        }
    }
}

// A settings file's refusal names what it is too large for.
TRead AsSettingsFile(TRead read) {
    if (read.Refusal == TRead::rfTooLarge)
        read.Reason += QStringLiteral(", too large for a settings file");
    return read;
}

} // namespace

TRead ReadStream(int fd, qint64 maxSize) {
    struct stat st {};
    // A regular file tells its size beforehand and is refused unread; for a pipe, ReadAll has to
    // count the bytes as they come.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > maxSize)
        return TooLarge(maxSize);
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        return Refused(TRead::rfNotRegular, QStringLiteral("not a regular file"));
    return ReadAll(fd, maxSize, 0);
}

TRead Read(const QString& path, qint64 maxSize) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return MissingOrRefused(errno);
    struct stat st {};
    // The descriptor is judged, not the path, so the file judged is the file read even if the path
    // is replaced in between.
    TRead result = fstat(fd, &st) == 0 ? Judge(st, maxSize) : SystemRefusal(errno);
    if (result.IsRead()) {
        // The judged file is regular: reads no longer need to avoid blocking.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        result = ReadAll(fd, maxSize, qint64(st.st_size));
    }
    ::close(fd);
    return result;
}

// Nothing is opened here, so a file that passes may still be refused by Read, for example for want
// of read permission.
TRead Check(const QString& path, qint64 maxSize) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return MissingOrRefused(errno);
    return Judge(st, maxSize);
}

TRead ReadSettingsFile(const QString& path) {
    return AsSettingsFile(Read(path, SettingsFileMaxSize));
}

TRead CheckSettingsFile(const QString& path) {
    return AsSettingsFile(Check(path, SettingsFileMaxSize));
}

TRead ReadSettingsStream(int fd) {
    return AsSettingsFile(ReadStream(fd, SettingsFileMaxSize));
}

} // namespace ProgramFile
