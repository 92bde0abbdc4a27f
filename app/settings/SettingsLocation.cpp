// Choosing the settings file's place; see SettingsLocation.h.
#include "SettingsLocation.h"

#include "BoundedRead.h"
#include "IniFile.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SettingsFolderUnder(const QString& configBase) {
    return configBase + QStringLiteral("/kq6setup");
}

// The home folder of the password database, which sudo -E and a kept environment leave alone.
QString OwnHomeFolder() {
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? QFile::decodeName(entry->pw_dir)
                                                             : QStringLiteral("/root");
}

// A new file in path, or in what of it is still to be made, would be created inside a folder
// that root does not own.
bool UnderAnotherUsersFolder(const QString& path) {
    QString at = QDir::cleanPath(QDir(path).absolutePath());
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) == 0 && st.st_uid != 0)
            return true;
        if (at == QLatin1String("/") || at.isEmpty())
            return false;
        at = QFileInfo(at).path();
    }
}

// Root never creates or writes files in a folder of another user: the user could no longer
// change them, and would lose the relay names from then on.
bool RootKeepsOut(const QString& folder) {
    return geteuid() == 0 && UnderAnotherUsersFolder(folder);
}

} // namespace

QString UserSettingsFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString folder = SettingsFolderUnder(base);
    // sudo -E, or any environment that keeps a user's HOME or XDG_CONFIG_HOME for root.
    if (RootKeepsOut(folder))
        return SettingsFolderUnder(OwnHomeFolder() + QStringLiteral("/.config"));
    return folder;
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
    // Read as the settings file is read: a FIFO or a device beside the program is no starting
    // point, and must not block the start either.
    const ProgramFile::TRead start = ProgramFile::ReadSettingsFile(beside);
    if (start.Outcome == ProgramFile::TRead::Missing)
        return own;
    if (start.Outcome == ProgramFile::TRead::Refused)
        return folderMade ? own : beside;
    // Written whole and synced, or not at all: a copy cut short by a full disk would be taken
    // for the user's own file at every later start.
    if (!folderMade ||
        ProgramFile::CreateNew(own, start.Bytes).Outcome != ProgramFile::TCreated::Created)
        return beside;
    // The user's own file must stay writable by the user.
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
    // access() answers for this user and also says no on a read-only file system. Root may
    // write anywhere, but not beside a copy in another user's folder.
    const bool writable =
        ::access(QFile::encodeName(folder).constData(), W_OK) == 0 && !RootKeepsOut(folder);
    return ChooseSettingsFile(programPath, writable, userFolder);
}

QString SettingsFileToRead(const QString& programPath, const QStringList& installPrefixes,
                           const QString& userFolder) {
    const QString beside = SettingsFilePath(programPath);
    const QString folder = QFileInfo(programPath).absolutePath();
    const bool besideWritable = !IsInstalledProgram(programPath, installPrefixes) &&
                                ::access(QFile::encodeName(folder).constData(), W_OK) == 0 &&
                                !RootKeepsOut(folder);
    if (besideWritable)
        return beside;
    // The user's own file, or the one beside the program that would be its starting point.
    const QString own = userFolder + QLatin1Char('/') + QFileInfo(beside).fileName();
    return QFileInfo::exists(own) ? own : beside;
}
