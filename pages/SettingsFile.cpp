// Reading a settings file with its limits, from a file or from standard input.
#include "SettingsFile.h"

#include <unistd.h>

namespace SettingsFile {

QString StandardStream() {
    return QStringLiteral("-");
}

TRead Read(const QString& path) {
    if (path == StandardStream())
        return ProgramFile::ReadSettingsStream(STDIN_FILENO);
    return ProgramFile::ReadSettingsFile(path);
}

} // namespace SettingsFile
