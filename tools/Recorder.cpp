// Appends record lines; without a file every event is dropped.
#include "Recorder.h"

#include <cerrno>
#include <cstring>

// Opens the record file for appending, writes each event as one flushed line and closes the file
// on destruction.
Recorder::~Recorder() {
    if (File)
        std::fclose(File);
}

bool Recorder::Open(const std::string& path, std::string& error) {
    File = std::fopen(path.c_str(), "a");
    if (!File) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Recorder::Write(int64_t nowNs, const char* kind, const std::string& text) {
    if (!File)
        return;
    int64_t elapsed = nowNs - StartNs;
    // Whole milliseconds, then the microseconds within them: 1234567 ns prints as "1.234".
    std::fprintf(File, "%lld.%03lld %s %s\n", static_cast<long long>(elapsed / 1000000),
                 static_cast<long long>(elapsed / 1000 % 1000), kind, text.c_str());
    std::fflush(File);
}
