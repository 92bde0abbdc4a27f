// Walks a path as the kernel does, link by link, to find a link that the rule forbids.
#include "SharedFolder.h"

#include "SystemReason.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProgramFile {

namespace {

constexpr int MaxLinks = 40; // as the kernel's own limit; the open then reports the loop

QString Join(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

QString Parent(const QString& folder) {
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

QStringList Names(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// True when path itself is a symbolic link: one that LinkRefusal let pass may be followed.
bool IsLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

QString LinkRefusal(const QString& path) {
    QStringList pending = Names(path);
    QString folder = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QDir::currentPath();
    for (int links = 0; !pending.isEmpty();) {
        const QString name = pending.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            folder = Parent(folder);
            continue;
        }
        const QString entry = Join(folder, name);
        struct stat link {};
        if (::lstat(QFile::encodeName(entry).constData(), &link) != 0)
            return QString(); // nothing there to follow: the open says what is missing
        if (!S_ISLNK(link.st_mode)) {
            folder = entry;
            continue;
        }
        struct stat shared {};
        if (::stat(QFile::encodeName(folder).constData(), &shared) == 0 &&
            (shared.st_mode & S_ISVTX) && (shared.st_mode & S_IWOTH) &&
            link.st_uid != ::geteuid() && link.st_uid != shared.st_uid)
            return QStringLiteral("%1 is another user's symbolic link in the shared folder %2, "
                                  "which is not followed")
                .arg(entry, folder);
        if (++links > MaxLinks)
            return QString();
        char target[PATH_MAX];
        const ssize_t n = ::readlink(QFile::encodeName(entry).constData(), target, sizeof target);
        if (n <= 0)
            return QString();
        const QString to = QFile::decodeName(QByteArray(target, n));
        if (to.startsWith(QLatin1Char('/')))
            folder = QStringLiteral("/");
        pending = Names(to) + pending;
    }
    return QString();
}

TOpened OpenForWriting(const QString& path) {
    TOpened opened;
    opened.Error = LinkRefusal(path);
    if (!opened.Error.isEmpty())
        return opened;
    // A link that passed is followed; where there was none, none planted meanwhile is.
    const int flags =
        O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC | (IsLink(path) ? 0 : O_NOFOLLOW);
    opened.Fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (opened.Fd < 0)
        opened.Error = SystemReason(errno);
    return opened;
}

} // namespace ProgramFile
