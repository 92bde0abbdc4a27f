// Writing one of the program's files whole, or not at all. Every write goes through the
// shared-folder rule (SharedFolder.h), is synced before it counts, and is closed with its
// result checked: a full disk, a quota or a file-size limit is said with the system's reason
// and never leaves a short file behind.
#pragma once

#include <QByteArray>
#include <QString>

namespace ProgramFile {

// Replaces the file at path with bytes only once they are all on disk: a failure leaves the
// old file as it was, byte for byte, and no temporary file beside it. A link that the rule lets
// pass is followed, and its target replaced. Empty on success, otherwise why not.
QString Replace(const QString& path, const QByteArray& bytes);

// Rewrites the existing file at path in place, for a file that may be written in a folder that
// may not (no temporary file can be made beside it): no longer safe from a crash, but the name
// is kept rather than lost. The old bytes are overwritten only once the file holds room for the
// new ones, so that a full disk, a quota or a file-size limit fails before anything changes.
// Empty on success, otherwise why not.
QString Rewrite(const QString& path, const QByteArray& bytes);

// Creates a new file at path holding bytes; an existing file is never touched. A file that
// could not be written whole is removed again, so that nothing half-written stays behind.
struct TCreated {
    enum TOutcome { Created, Exists, Failed };
    TOutcome Outcome = Created;
    QString Reason; // Failed: why
};
TCreated CreateNew(const QString& path, const QByteArray& bytes);

// Empty when a new file can be created in folder; otherwise the system's reason.
QString FolderRefusesNewFiles(const QString& folder);

} // namespace ProgramFile
