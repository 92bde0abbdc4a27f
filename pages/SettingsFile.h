// A settings file on disk, read whole and judged before anything else happens: a settings file
// is about 1.5 KB, so anything above 1 MiB, and anything that is not a regular file (a device,
// a FIFO that would block, a folder), is refused before a byte of it is read.
#pragma once

#include <QByteArray>
#include <QString>

namespace SettingsFile {

constexpr qint64 MaxSize = 1024 * 1024;

// The path that stands for standard input (read) and standard output (written).
QString StandardStream(); // "-"

struct TRead {
    enum TOutcome { Read, Missing, Refused };
    TOutcome Outcome = Read;
    QString Reason; // why a file was refused: "not a regular file", the system's reason, ...
    QByteArray Bytes;
    bool IsRead() const { return Outcome == Read; }
};

// The whole file, or standard input for "-" (where a pipe is expected, and only the size
// counts). The file is judged once it is open, so that nothing swapped in after a check can
// block or flood the reader.
TRead Read(const QString& path);

// The judgement of Read for a path, without reading: Missing when there is no such file.
TRead Check(const QString& path);

// Empty when a new file can be created in folder; otherwise the system's reason.
QString FolderRefusesNewFiles(const QString& folder);

// Replaces the file at path with bytes only once they are all on disk: a full disk, a quota or
// a file-size limit leaves the old file as it was, byte for byte, and no temporary file beside
// it. Empty on success, otherwise the system's reason.
QString Replace(const QString& path, const QByteArray& bytes);

// Creates a new file at path holding bytes; an existing file is never touched. A file that
// could not be written whole is removed again, so that nothing half-written stays behind.
struct TCreated {
    enum TOutcome { Created, Exists, Failed };
    TOutcome Outcome = Created;
    QString Reason; // Failed: the system's reason
};
TCreated CreateNew(const QString& path, const QByteArray& bytes);

} // namespace SettingsFile
