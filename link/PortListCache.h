// The port list of the periodic refresh, looked up again only when the system says that device
// files may have come or gone. The refresh runs every 4 or 46 ticks; the set of ports changes
// a few times a day.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TPortListCache {
public:
    // The ports of PortNames::PresentPorts(devDirectory), watched in devDirectory, /dev and
    // /dev/pts.
    explicit TPortListCache(const QString& devDirectory = QStringLiteral("/dev"));
    // Ports from lookUp, watched in the given folders and in the folder of each port found.
    TPortListCache(const QStringList& watchedDirectories, std::function<QStringList()> lookUp);
    ~TPortListCache();
    TPortListCache(const TPortListCache&) = delete;
    TPortListCache& operator=(const TPortListCache&) = delete;

    // The ports as one text (PortNames::JoinPortNames), as they stand now: any change that the
    // system had made by the time of the call shows in its result.
    QString PortNamesText();

    // How often the ports were looked up; for tests and benchmarks.
    int Lookups() const { return m_lookups; }
    // False where no watch could be set up: then every call looks the ports up.
    bool Watching() const { return m_inotify >= 0 && m_watchesComplete; }

private:
    bool ChangeReported();
    void WatchDirectory(const QString& path, bool needed);

    QStringList m_watchedDirectories;
    std::function<QStringList()> m_lookUp;
    QString m_text;
    int m_inotify = -1;
    bool m_watchesComplete = true;
    bool m_lookedUp = false;
    bool m_lookAgain = false;
    int m_lookups = 0;
};
