// Choosing the settings file's place; see SettingsLocation.h.
#include "SettingsLocation.h"

#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

QString UserSettingsFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kq6setup");
}

QString ChooseSettingsFile(const QString& programPath, bool besideWritable,
                           const QString& userFolder) {
    const QString beside = SettingsFilePath(programPath);
    if (besideWritable)
        return beside;
    const QString own = userFolder + QLatin1Char('/') + QFileInfo(beside).fileName();
    if (QFileInfo::exists(own))
        return own;
    // The first rename writes the file, and needs its folder.
    const bool folderMade = QDir().mkpath(userFolder);
    if (!QFileInfo::exists(beside))
        return own;
    if (!folderMade || !QFile::copy(beside, own))
        return beside;
    // The copy carries the original's mode; the user's own file must stay writable by the user.
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::ReadOther);
    return own;
}

QStringList InstallPrefixes() {
    return QString::fromUtf8(ZT_INSTALL_PREFIXES).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

bool IsInstalledProgram(const QString& programPath, const QStringList& installPrefixes) {
    const QString folder = QFileInfo(QFileInfo(programPath).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    for (const QString& prefix : installPrefixes) {
        const QString real = QFileInfo(prefix).canonicalFilePath();
        if (real.isEmpty())
            continue;
        if (folder == real || real == QLatin1String("/") ||
            folder.startsWith(real + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString SettingsFileFor(const QString& programPath, const QStringList& installPrefixes,
                        const QString& userFolder) {
    // A file beside an installed program would belong to no package and outlive its removal.
    if (IsInstalledProgram(programPath, installPrefixes))
        return ChooseSettingsFile(programPath, false, userFolder);
    const QString folder = QFileInfo(programPath).absolutePath();
    // access() answers for this user and also says no on a read-only file system.
    const bool writable = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    return ChooseSettingsFile(programPath, writable, userFolder);
}
