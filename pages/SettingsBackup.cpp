// Backups of the device's settings, as a write takes them.
#include "SettingsBackup.h"

#include "SettingsFile.h"
#include "SettingsText.h"
#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace SettingsBackup {

namespace {

// The part of a backup's name that comes from the settings file. Only the last suffix is dropped,
// so "shack.old.txt" gives "shack.old"; a name such as ".conf" has nothing before its suffix and
// is used whole, as the stem would otherwise be empty.
QString Stem(const QString& settingsPath) {
    const QFileInfo info(settingsPath);
    if (settingsPath == SettingsFile::StandardStream())
        return QStringLiteral("stdin");
    return info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
}

// The number shows only from n = 2 on: the first name ends in the bare stamp, the next in "-2"
// before ".txt".
QString PathOf(const QString& folder, const QString& settingsPath, const QDateTime& when, int n) {
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(folder).filePath(Stem(settingsPath) + QStringLiteral(".backup-") + stamp +
                                 (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) +
                                 QStringLiteral(".txt"));
}

} // namespace

QString Folder(const QString& settingsPath, const QString& backupDir) {
    if (!backupDir.isEmpty())
        return backupDir;
    if (settingsPath == SettingsFile::StandardStream())
        return QStringLiteral(".");
    return QFileInfo(settingsPath).absolutePath();
}

QString FolderError(const QString& folder) {
    const QFileInfo info(folder);
    // Asked before isDir, which is false for a missing path too and would give the wrong reason.
    if (!info.exists())
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    if (!info.isDir())
        return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    return ProgramFile::FolderRefusesNewFiles(folder);
}

QString Text(const DeviceSettings::TValues& values, const QString& settingsPath, int radioNumber,
             const QDateTime& when) {
    const QString written = settingsPath == SettingsFile::StandardStream()
                                ? QStringLiteral("standard input")
                                : QFileInfo(settingsPath).fileName();
    // Format turns each header line into a # comment, so the backup stays a settings file that
    // SettingsText::Parse can read.
    return SettingsText::Format(values,
                                QStringList{QStringLiteral("Backup taken before writing %1 on %2.")
                                                .arg(written, when.toString(Qt::ISODate))} +
                                    SettingsText::FileHeader(radioNumber));
}

QString FirstPath(const QString& folder, const QString& settingsPath, const QDateTime& when) {
    // Save tries this same name first when it is given the same when.
    return PathOf(folder, settingsPath, when, 1);
}

TSaved Save(const QString& folder, const QString& settingsPath, const QString& text,
            const QDateTime& when) {
    const QByteArray bytes = text.toUtf8();
    // Any outcome other than Created or Failed moves on to the next number, up to -999; a failure
    // ends the search at once with its reason.
    for (int n = 1; n < 1000; ++n) {
        const QString path = PathOf(folder, settingsPath, when, n);
        const ProgramFile::TCreated created = ProgramFile::CreateNew(path, bytes);
        if (created.Outcome == ProgramFile::TCreated::Created)
            return {path, QString()};
        if (created.Outcome == ProgramFile::TCreated::Failed)
            return {QString(), created.Reason};
    }
    return {QString(), QStringLiteral("every name of this second is taken")};
}

} // namespace SettingsBackup
