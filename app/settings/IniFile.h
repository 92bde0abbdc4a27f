// The settings file beside the program: plain INI text that keeps the relay display names.
//
// The file is opened for each read or write and never held open. A write rewrites the whole
// file atomically (a crash or a full disk leaves the old file in place) and keeps every other
// line - sections, keys, comments, blank lines, their order and their bytes - exactly as it was.
// Only a file that the user may write in a folder that the user may not is rewritten in place,
// as there is no room beside it for the replacement; the file is first grown to its new size, so
// that a full disk or a limit fails before any old byte changes.
//
// Text rules, so that any relay name survives a round trip:
// - The file is UTF-8. A byte-order mark is dropped at the start of the file only; elsewhere
//   U+FEFF is an ordinary character. Key and section names match case-insensitively; a written
//   key or section keeps the case it was given.
// - A value is everything after the first '=' of its line, with surrounding blanks trimmed,
//   so a hand-written "Relay-1 = Beam, 20m" reads as "Beam, 20m". Commas, semicolons, '=',
//   quotes and non-ASCII letters are ordinary characters inside a value.
// - A value that begins or ends with a blank, or that begins and ends with a double quote, is
//   written inside a pair of double quotes; reading removes one such pair. Leading and trailing
//   blanks of a name therefore survive verbatim.
// - A relay name is one line: every line break in a written value becomes one space.
// - Lines starting with ';' or '#' are comments. A line without '=' outside a section header
//   is kept but carries no key.
#pragma once

#include <QHash>
#include <QString>

// What one read of the settings file found. Lookups answer from memory, so that a caller that
// needs many keys reads the file once, however large it is.
class TIniSnapshot {
public:
    // As TIniFile::ReadString, at the time of the read.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;

    // Why the file that is there could not be read (not a regular file, larger than 1 MiB,
    // the system's reason), naming the file; empty when it was read or is missing.
    QString Problem() const { return FProblem; }

private:
    friend class TIniFile;
    QString FProblem;
    // Case-folded section name -> case-folded key -> value.
    QHash<QString, QHash<QString, QString>> FEntries;
};

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    QString FileName() const { return FFileName; }

    // The value of key in section, or defaultValue when the file, the section or the key is
    // missing or the file cannot be read. A present key with an empty value reads as "".
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // Reads the whole file once; a missing or unreadable file gives an empty snapshot. Only a
    // regular file of at most 1 MiB is read, opened without blocking.
    TIniSnapshot Read() const;
    // The same, keeping only the entries of section: all a caller needs to look up many keys
    // of one section with a single read.
    TIniSnapshot ReadSection(const QString& section) const;

    // Sets key in section to value and puts the whole file on disk at once. A new key goes
    // after the last entry of its section, a new section at the end of the file. On failure
    // the file on disk is unchanged, the result is false and *error (if given) names the file
    // and the reason. A file that cannot be read as Read reads it is neither written nor
    // replaced.
    bool WriteString(const QString& section, const QString& key, const QString& value,
                     QString* error = nullptr);

private:
    // All sections when onlySection (case-folded) is null.
    TIniSnapshot ReadEntries(const QString& onlySection) const;

    QString FFileName;
};

// The settings file of the program at programPath: the same path with the file's extension
// replaced by ".ini", or ".ini" appended when the file name has none. A dot in a directory name
// or at the start of the file name is not an extension.
QString SettingsFilePath(const QString& programPath);
