// The kernel's rule for symbolic links in shared folders (its protected_symlinks), kept by
// kq6ctl itself for the files it writes, since the rule may be switched off: in a folder that
// everyone may write to and that has the sticky bit (/tmp), a link is followed only when it
// belongs to the caller or to the folder's owner. Another user's link planted there would
// otherwise make kq6ctl create or replace, as the caller, whatever file the link names.
#pragma once

#include <QString>

namespace SharedFolder {

// Empty when no link on the way to path breaks the rule; otherwise why path is not written.
QString LinkRefusal(const QString& path);

// True when path itself is a symbolic link: one that LinkRefusal let pass may be followed.
bool IsLink(const QString& path);

} // namespace SharedFolder
