// Reading UUCP lock files.
#include "UucpLock.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace UucpLock {
namespace {

// The lock file's name for a device: its path without /dev/, each further / as _ (the way
// ser2net names one for a device outside /dev: LCK.._home_me_ttyZT).
QString LockName(const QString& path) {
    QString name = path;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

// The process id in a lock file: ten digits as text (or, from old programs, a binary int).
qint64 LockPid(const QString& file) {
    QFile lock(file);
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = lock.read(64);
    bool ok = false;
    const qint64 pid = bytes.trimmed().toLongLong(&ok);
    if (ok)
        return pid;
    if (bytes.size() == 4) {
        int binary = 0;
        memcpy(&binary, bytes.constData(), 4);
        return binary;
    }
    return 0;
}

} // namespace

QString Holder(const QString& path, const QString& lockFolder) {
    QStringList names{LockName(path)};
    const QString target = QFileInfo(path).canonicalFilePath();
    if (!target.isEmpty() && LockName(target) != names.first())
        names << LockName(target);
    for (const QString& name : names) {
        const qint64 pid = LockPid(lockFolder + QLatin1Char('/') + name);
        if (pid <= 0 || pid == qint64(::getpid()))
            continue;
        // Alive, whoever's: EPERM says it is there and another user's.
        if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString program = comm.open(QIODevice::ReadOnly)
                                    ? QString::fromLocal8Bit(comm.readAll().trimmed())
                                    : QString();
        return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                 : QStringLiteral("%1 (process %2)").arg(program).arg(pid);
    }
    return QString();
}

} // namespace UucpLock
