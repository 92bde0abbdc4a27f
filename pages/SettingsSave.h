// Saving the device's settings to a file, as both programs do it: everything about the file is
// settled before the device is asked anything (the shared-folder rule, a file there that may
// not be read, a folder where nothing can be created), and the file is then replaced only once
// its new bytes are on disk. A settings file there keeps its comments, layout and line ends.
#pragma once

#include "DeviceSettings.h"

#include <QString>

#include <optional>

namespace SettingsSave {

struct TTarget {
    QString Path;
    enum TOutcome {
        Ready,
        Refused,     // the file there is not one to read (a FIFO, over 1 MiB, ...)
        CannotWrite, // the rule, or the folder, lets nothing be written there
    };
    TOutcome Outcome = Ready;
    QString Message; // not Ready: "PATH: ...; nothing was read"
    std::optional<QString> Existing;
    bool IsReady() const { return Outcome == Ready; }
};

// The checks before the device is read.
TTarget Check(const QString& path);

// Writes values to a Ready target; empty on success, else "PATH: cannot be written (reason);
// the file is as it was" (or "nothing was written" where there was none).
QString Write(const TTarget& target, const DeviceSettings::TValues& values, int radioNumber);

} // namespace SettingsSave
