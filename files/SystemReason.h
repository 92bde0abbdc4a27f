// The system's own words for an error number, as every message of the program gives them.
#pragma once

#include <QString>

#include <cstring>

namespace ProgramFile {

inline QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace ProgramFile
