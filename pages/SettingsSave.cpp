// The checks and the write of a save of the device's settings.
#include "SettingsSave.h"

#include "SettingsFile.h"
#include "SettingsText.h"
#include "SharedFolder.h"
#include "WholeFile.h"

#include <QFileInfo>

namespace SettingsSave {

TTarget Check(const QString& path) {
    TTarget target;
    target.Path = path;
    // Before the file is read: its comments would otherwise come from wherever the link points.
    const QString link = ProgramFile::SharedFolderRefusal(path);
    if (!link.isEmpty()) {
        target.Outcome = TTarget::CannotWrite;
        target.Message =
            QStringLiteral("%1: cannot be written (%2); nothing was read").arg(path, link);
        return target;
    }
    const SettingsFile::TRead read = SettingsFile::Read(path);
    if (read.Outcome == SettingsFile::TRead::Refused) {
        target.Outcome = TTarget::Refused;
        target.Message = QStringLiteral("%1: %2; nothing was read").arg(path, read.Reason);
        return target;
    }
    if (read.IsRead())
        target.Existing = QString::fromUtf8(read.Bytes);
    const QString folder = QFileInfo(path).absolutePath();
    const QString refusal = ProgramFile::FolderRefusesNewFiles(folder);
    if (!refusal.isEmpty()) {
        target.Outcome = TTarget::CannotWrite;
        target.Message = QStringLiteral("%1: cannot be written (%2 in %3); nothing was read")
                             .arg(path, refusal, folder);
    }
    return target;
}

QString Write(const TTarget& target, const DeviceSettings::TValues& values, int radioNumber) {
    const QString text = SettingsText::SavedText(target.Existing, values, radioNumber);
    // The rule is asked again on what is written: a link may have been planted while the
    // device was read.
    const QString error = ProgramFile::Replace(target.Path, text.toUtf8());
    if (error.isEmpty())
        return QString();
    return QStringLiteral("%1: cannot be written (%2); %3")
        .arg(target.Path, error,
             target.Existing ? QStringLiteral("the file is as it was")
                             : QStringLiteral("nothing was written"));
}

} // namespace SettingsSave
