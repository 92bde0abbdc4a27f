// inotify watches on the folders that hold ports: the device folder, the pseudo-terminals that
// virtual ports point at, and every other folder a listed port lives in. The watch descriptor
// is read without blocking at each refresh, so a change is seen at the first refresh after it
// happened, with no event-loop round trip in between.
#include "PortListCache.h"

#include "PortNames.h"

#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

TPortListCache::TPortListCache(const QString& devDirectory)
    : TPortListCache({devDirectory, QStringLiteral("/dev"), QStringLiteral("/dev/pts")},
                     [devDirectory] { return PortNames::PresentPorts(devDirectory); }) {}

TPortListCache::TPortListCache(const QStringList& watchedDirectories,
                               std::function<QStringList()> lookUp)
    : m_watchedDirectories(watchedDirectories), m_lookUp(std::move(lookUp)) {
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

TPortListCache::~TPortListCache() {
    if (m_inotify >= 0)
        ::close(m_inotify);
}

void TPortListCache::WatchDirectory(const QString& path, bool needed) {
    if (m_inotify < 0)
        return;
    // Adding a folder that is watched already keeps its one watch.
    if (::inotify_add_watch(m_inotify, QFile::encodeName(path).constData(), kEntryEvents) < 0 &&
        needed)
        m_watchesComplete = false;
}

bool TPortListCache::ChangeReported() {
    if (!Watching())
        return true;
    bool changed = false;
    alignas(struct inotify_event) char events[4096];
    for (;;) {
        const ssize_t length = ::read(m_inotify, events, sizeof events);
        if (length <= 0)
            break;
        changed = true;
    }
    return changed;
}

QString TPortListCache::PortNamesText() {
    const bool changed = ChangeReported();
    if (m_lookedUp && !changed && !m_lookAgain)
        return m_text;

    // The kernel removes a device's node shortly before its sysfs entry; a look-up that falls
    // in between would keep the port listed with no further change to report, so a change is
    // followed by one more look at the next refresh.
    m_lookAgain = changed && m_lookedUp;
    m_watchesComplete = true;
    // A folder that is not there holds no port; one that is must be watched.
    for (const QString& directory : m_watchedDirectories)
        WatchDirectory(directory, QFileInfo::exists(directory));
    const QStringList ports = m_lookUp();
    for (const QString& port : ports)
        WatchDirectory(QFileInfo(port).absolutePath(), true);
    m_text = PortNames::JoinPortNames(ports);
    m_lookedUp = true;
    ++m_lookups;
    return m_text;
}
