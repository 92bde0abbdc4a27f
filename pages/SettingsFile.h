// A settings file of kq6ctl on disk or on standard input, read whole and judged before anything
// else happens (ProgramFile::ReadSettingsFile): anything above 1 MiB, and anything that is not
// a regular file (a device, a FIFO that would block, a folder), is refused before a byte of it
// is read.
#pragma once

#include "BoundedRead.h"

#include <QString>

namespace SettingsFile {

// The path that stands for standard input (read) and standard output (written).
QString StandardStream(); // "-"

using TRead = ProgramFile::TRead;

// The whole file, or standard input for "-" (where a pipe is expected, and only the size
// counts).
TRead Read(const QString& path);

} // namespace SettingsFile
