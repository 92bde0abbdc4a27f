// Where the settings file lives. Beside the program, as always, when the program's folder may
// be written; otherwise (an installed program in /usr/bin) the same file name in the user's
// configuration folder, which starts as a copy of the file beside the program, if there is one.
#pragma once

#include <QString>

// The user's folder for this tool's settings: $XDG_CONFIG_HOME/kq6setup, or ~/.config/kq6setup
// when XDG_CONFIG_HOME is unset, empty or not an absolute path.
QString UserSettingsFolder();

// The settings file for the program at programPath. besideWritable tells whether the program's
// folder may be written; userFolder is where the user's own file goes otherwise, and is made
// when missing. When the user's file does not exist yet and a file lies beside the program,
// that file is copied there as the starting point; should that fail, the file beside the
// program is read as before (and a rename reports that it cannot be written).
QString ChooseSettingsFile(const QString& programPath, bool besideWritable,
                           const QString& userFolder);

// The same for this process: the writability of the program's folder as the user has it, and
// UserSettingsFolder().
QString SettingsFileFor(const QString& programPath);
