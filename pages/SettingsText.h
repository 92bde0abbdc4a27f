// The settings file: plain text, one section per group and one entry per line, values as the
// window shows them. Lines beginning with '#' or ';' are comments. It is read whole before
// anything is sent, and every entry the window would refuse is reported with its line.
#pragma once

#include "DeviceSettings.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace SettingsText {

struct TRefusal {
    int Line = 0; // 1-based; 0 where the refusal belongs to no line of the file
    QString Message;
};

struct TParsed {
    DeviceSettings::TValues Values; // the entries present, as written (names unquoted)
    QMap<DeviceSettings::TKey, int> Lines;
    QVector<TRefusal> Refusals; // in line order
    bool HasSection = false;    // a known section's header was read, entries or not
    // Nothing but blank lines and comments (or nothing at all): most likely the output of a
    // command that failed, which must not read as "nothing to change".
    bool HoldsNothing() const { return !HasSection && Values.isEmpty() && Refusals.isEmpty(); }
};

// Reads a settings file. An entry may be left out: its setting then stays as the device has it.
TParsed Parse(const QString& text);

// Every entry of values (a device's complete settings), after the comment lines of header.
QString Format(const DeviceSettings::TValues& values, const QStringList& header);

// The comment lines at the top of a file that a read of the device saves, in either program.
QStringList FileHeader(int radioNumber);

// What a read of the device saves: an existing settings file brought up to values (see Update),
// keeping its comments, layout and line ends, or else a new file with FileHeader. Both programs
// save this text, so that either reads what the other wrote.
QString SavedText(const std::optional<QString>& existing, const DeviceSettings::TValues& values,
                  int radioNumber);

// An existing settings file brought up to values: each entry line gets its new value, comments,
// blank lines, order and the names as written stay, and entries the file lacks are added at the
// end of their section (a section it lacks at the end of the file).
QString Update(const QString& existing, const DeviceSettings::TValues& values);

// The line that states an entry, or of its section's radio type for a CI-V address that was
// left out; 0 when the file has neither.
int LineOf(const TParsed& parsed, const DeviceSettings::TKey& key);

} // namespace SettingsText
