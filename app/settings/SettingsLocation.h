// Where the settings file lives. Beside a program run from where it was built, as always, when
// the program's folder may be written; otherwise (an installed program in /usr/bin, root's
// included, or a folder that may not be written) the same file name in the user's
// configuration folder, which starts as a copy of the file beside the program, if there is one.
#pragma once

#include <QString>
#include <QStringList>

// The user's folder for this tool's settings: $XDG_CONFIG_HOME/kq6setup, or ~/.config/kq6setup
// when XDG_CONFIG_HOME is unset, empty or not an absolute path. Root whose environment names a
// folder that lies in another user's folder (sudo -E) gets root's own instead: .config/kq6setup
// in the home folder that the password database gives root.
QString UserSettingsFolder();

// The settings file for the program at programPath. besideWritable tells whether the program's
// folder may be written; userFolder is where the user's own file goes otherwise, and is made
// when missing. When the user's file does not exist yet and a file lies beside the program,
// that file is copied there as the starting point; should that fail, the file beside the
// program is read as before (and a rename reports that it cannot be written). A file beside the
// program that is no regular file of at most 1 MiB is no starting point, and is not read.
QString ChooseSettingsFile(const QString& programPath, bool besideWritable,
                           const QString& userFolder);

// Where this build installs its programs: the prefix it was configured with and /usr, where
// its Debian package puts them whatever the configured prefix.
QStringList InstallPrefixes();

// Whether the program at programPath lies under one of installPrefixes, each compared by its
// real path. A copy anywhere else (a build folder) is not installed.
bool IsInstalledProgram(const QString& programPath, const QStringList& installPrefixes);

// The settings file for this process. An installed program never writes beside itself, even
// run as root; any other copy keeps its file beside itself when it may write its folder, and
// root never in a folder that another user owns.
QString SettingsFileFor(const QString& programPath,
                        const QStringList& installPrefixes = InstallPrefixes(),
                        const QString& userFolder = UserSettingsFolder());

// The settings file that the program at programPath reads, found as SettingsFileFor finds it
// but without making or copying anything: for another program that only looks (kq6ctl ports
// lists the window's network ports).
QString SettingsFileToRead(const QString& programPath,
                           const QStringList& installPrefixes = InstallPrefixes(),
                           const QString& userFolder = UserSettingsFolder());
