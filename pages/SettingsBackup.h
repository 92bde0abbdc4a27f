// The backup of the device's settings that a write takes before it sends anything: a settings
// file of its own, named after the file written with the date and time, that writes the old
// values back. An existing file is never replaced, and a backup not written whole is removed.
#pragma once

#include "DeviceSettings.h"

#include <QDateTime>
#include <QString>

namespace SettingsBackup {

// backupDir when one is given, else the folder of the settings file (the current folder for
// standard input).
QString Folder(const QString& settingsPath, const QString& backupDir = QString());

// Empty when a backup can be saved in folder, otherwise the system's reason.
QString FolderError(const QString& folder);

// The device's values, after a line that says what was written over them and when.
QString Text(const DeviceSettings::TValues& values, const QString& settingsPath, int radioNumber,
             const QDateTime& when);

// The name a backup taken at when gets unless another file of that second has it:
// STEM.backup-yyyyMMdd-HHmmss.txt in folder.
QString FirstPath(const QString& folder, const QString& settingsPath, const QDateTime& when);

struct TSaved {
    QString Path;  // empty when none was saved
    QString Error; // the system's reason then
};
// Saves text under the first free name of its second (FirstPath, then -2, -3, ...).
TSaved Save(const QString& folder, const QString& settingsPath, const QString& text,
            const QDateTime& when);

} // namespace SettingsBackup
