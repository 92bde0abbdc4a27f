// The event record: one line per frame or boot-loader command, time-stamped in
// milliseconds since the start of the run and flushed at once, so that a test can read
// the file while the simulator still runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class Recorder {
public:
    explicit Recorder(int64_t startNs) : StartNs(startNs) {}
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool Open(const std::string& path, std::string& error);

    // kind is RX, TX, BRX or BTX; text is the frame text or the hex bytes.
    void Write(int64_t nowNs, const char* kind, const std::string& text);

private:
    int64_t StartNs;
    FILE* File = nullptr;
};
