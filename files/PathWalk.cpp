// The path walk of every write; see PathWalk.h.
#include "PathWalk.h"

#include "SystemReason.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace ProgramFile {

namespace {

// Resolves a path one name at a time, holding the folder reached as an open descriptor, and
// returns a TPlace with that folder, the last name and what was found under it. Walk puts the
// target of a followed link in front of the names still pending, after testing who owns a link in
// a shared folder; OtherUsersFile makes a like test for the file itself. Failures leave through
// Error or Refusal, which Problem turns into text. The TPlace owns its folder descriptor until it
// is destroyed or moved from.
constexpr int MaxLinks = 40; // as the kernel's own limit

QString Join(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// "/a/b" gives "/a"; "/a" and "/" both give "/", as the root is its own parent.
QString Parent(const QString& folder) {
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

// Empty parts are dropped, so "/a//b" gives "a" and "b". The leading slash is lost as well, and
// callers must look for it themselves.
QList<QByteArray> Names(const QByteArray& path) {
    QList<QByteArray> names = path.split('/');
    names.removeAll(QByteArray());
    return names;
}

int OpenFolder(const char* path) {
    // O_PATH needs no read permission on the folder, and the descriptor still serves as a start
    // for openat and for fstat.
    return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A link that /proc makes for an open file (/dev/stderr leads to one) names no path that could
// be walked; the kernel opens the file itself. Nobody but the process may change it.
bool OnProc(int folder) {
    struct statfs fs {};
    return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

} // namespace

TPlace::TPlace(TPlace&& other) noexcept {
    *this = std::move(other);
}

TPlace& TPlace::operator=(TPlace&& other) noexcept {
    if (this != &other) {
        if (Folder >= 0)
            ::close(Folder);
        Folder = other.Folder;
        // With -1 the other's destructor closes nothing; otherwise the descriptor would be closed
        // twice, the second time perhaps after its number had gone to another file.
        other.Folder = -1;
        FolderStat = other.FolderStat;
        Name = std::move(other.Name);
        Shown = std::move(other.Shown);
        FolderShown = std::move(other.FolderShown);
        Exists = other.Exists;
        Stat = other.Stat;
        MagicLink = other.MagicLink;
        Refusal = std::move(other.Refusal);
        Error = other.Error;
    }
    return *this;
}

TPlace::~TPlace() {
    if (Folder >= 0)
        ::close(Folder);
}

QString TPlace::Problem() const {
    // A refusal in words goes before the system's error; an empty result means that the walk
    // succeeded.
    return !Refusal.isEmpty() ? Refusal : Error != 0 ? SystemReason(Error) : QString();
}

bool IsSharedFolder(const struct stat& folder) {
    // Sticky and writable by everyone, as /tmp is: any user may add names there, so an entry's
    // owner has to be looked at.
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

QString OtherUsersFile(const TPlace& place, const struct stat& file) {
    // In a /tmp owned by root, the user's own files and root's pass, and a third user's file is
    // reported. This relies on FolderStat, which Walk fills in when it reaches the last name.
    if (!S_ISREG(file.st_mode) || !IsSharedFolder(place.FolderStat) || file.st_uid == ::geteuid() ||
        file.st_uid == place.FolderStat.st_uid)
        return QString();
    return QStringLiteral("%1 is another user's file in the shared folder %2, which is not "
                          "written")
        .arg(place.Shown, place.FolderShown);
}

TPlace Walk(const QString& path, TLastLink last) {
    TPlace place;
    const QByteArray bytes = QFile::encodeName(path);
    const bool absolute = bytes.startsWith('/');
    place.Folder = OpenFolder(absolute ? "/" : ".");
    place.FolderShown = absolute ? QStringLiteral("/") : QDir::currentPath();
    if (place.Folder < 0) {
        place.Error = errno;
        return place;
    }
    QList<QByteArray> pending = Names(bytes);
    if (pending.isEmpty()) { // "/" or "": no name to write
        place.Error = bytes.isEmpty() ? ENOENT : EISDIR;
        return place;
    }
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        const bool isLast = pending.isEmpty();
        if (name == "." || name == "..") {
            if (isLast) { // a folder, which is never written as a file
                place.Error = EISDIR;
                return place;
            }
            if (name == ".")
                continue;
            // Opened from the folder actually reached, so after a followed link ".." is the parent
            // of the link's target, not of the link.
            const int up = ::openat(place.Folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) {
                place.Error = errno;
                return place;
            }
            ::close(place.Folder);
            place.Folder = up;
            place.FolderShown = Parent(place.FolderShown);
            continue;
        }
        const QString entry = Join(place.FolderShown, QFile::decodeName(name));
        // With O_PATH and O_NOFOLLOW the descriptor stands for the entry itself, even if it is a
        // link. The type, the owner and the link's target are then all taken from one object,
        // whatever happens to the name meanwhile.
        const int fd = ::openat(place.Folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && isLast) { // a new file, to be made here
                if (fstat(place.Folder, &place.FolderStat) != 0)
                    place.Error = errno;
                place.Name = name;
                place.Shown = entry;
                return place;
            }
            place.Error = errno;
            return place;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            place.Error = errno;
            ::close(fd);
            return place;
        }
        // With Keep, a link as the last name is not followed: it drops through to the isLast
        // branch and is returned with its own stat.
        if (S_ISLNK(st.st_mode) && !(isLast && last == TLastLink::Keep)) {
            struct stat folder {};
            if (fstat(place.Folder, &folder) != 0) {
                place.Error = errno;
                ::close(fd);
                return place;
            }
            // Only links of this user or of the folder's owner are followed here, since anyone
            // could have put the others there.
            if (IsSharedFolder(folder) && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid) {
                place.Refusal = QStringLiteral("%1 is another user's symbolic link in the shared "
                                               "folder %2, which is not followed")
                                    .arg(entry, place.FolderShown);
                ::close(fd);
                return place;
            }
            // The count runs over the whole walk. A link to itself would put its own name back
            // into pending forever; the 41st link ends that with ELOOP.
            if (++links > MaxLinks) {
                place.Error = ELOOP;
                ::close(fd);
                return place;
            }
            if (isLast && OnProc(place.Folder)) {
                place.FolderStat = folder;
                place.Name = name;
                place.Shown = entry;
                place.Exists = true;
                place.Stat = st;
                place.MagicLink = true;
                ::close(fd);
                return place;
            }
            char target[PATH_MAX];
            // The empty path makes readlinkat read the link that fd stands for. The result has no
            // terminating zero, and a completely filled buffer may be a cut-off target, so it
            // counts as too long.
            const ssize_t n = ::readlinkat(fd, "", target, sizeof target);
            ::close(fd);
            if (n <= 0 || n >= ssize_t(sizeof target)) {
                place.Error = n < 0 ? errno : ENAMETOOLONG;
                return place;
            }
            const QByteArray to(target, n);
            // An absolute target starts again at the root, wherever the link lies.
            if (to.startsWith('/')) {
                const int root = OpenFolder("/");
                if (root < 0) {
                    place.Error = errno;
                    return place;
                }
                ::close(place.Folder);
                place.Folder = root;
                place.FolderShown = QStringLiteral("/");
            }
            const QList<QByteArray> more = Names(to);
            if (more.isEmpty()) { // a link to "/" names a folder
                place.Error = EISDIR;
                return place;
            }
            // For "a/l/c" with l leading to "x/y", pending is "c" here and becomes "x", "y", "c".
            // A relative target goes on from the link's own folder, which Folder still holds.
            pending = more + pending;
            continue;
        }
        if (isLast) {
            ::close(fd);
            // The folder's descriptor stays open for the caller. If this fstat fails, the other
            // fields are filled in all the same, so Problem has to be asked before they are used.
            if (fstat(place.Folder, &place.FolderStat) != 0)
                place.Error = errno;
            place.Name = name;
            place.Shown = entry;
            place.Exists = true;
            place.Stat = st;
            return place;
        }
        if (!S_ISDIR(st.st_mode)) {
            place.Error = ENOTDIR;
            ::close(fd);
            return place;
        }
        ::close(place.Folder);
        // Ownership of fd passes to place, so it is not closed here as it is on the other ways
        // out.
        place.Folder = fd;
        place.FolderShown = entry;
    }
    place.Error = ENOENT; // not reached: the last name returns above
    return place;
}

} // namespace ProgramFile
