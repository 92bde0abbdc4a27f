// The kernel's rules for shared folders (its protected_symlinks and protected_regular), kept by
// the program itself for the files it writes, since the kernel's may be switched off: in a
// folder that everyone may write to and that has the sticky bit (/tmp), a link is followed only
// when it belongs to the caller or to the folder's owner, and an existing regular file only
// when it belongs to one of them. Another user's link planted there would otherwise make the
// program create or replace, as the caller, whatever file the link names. The rule is decided
// on what was opened, a name at a time (PathWalk.h), so that a link swapped in between a check
// and the open cannot slip through.
#pragma once

#include <QString>

namespace ProgramFile {

// Empty when the rule lets path be written: no link on the way breaks it, and what lies there
// is no other user's file in a shared folder; otherwise why path is not written. Asked before
// anything starts, so that a command refuses before it sends a byte; every write below asks
// again on what it opens.
QString SharedFolderRefusal(const QString& path);

// The file at path opened for writing and emptied, created when missing (a trace). Fd is -1
// and Error says why when it cannot be written.
struct TOpened {
    int Fd = -1;
    QString Error;
    bool IsOpen() const { return Fd >= 0; }
};
TOpened OpenForWriting(const QString& path);

} // namespace ProgramFile
