// The device's boot loader: 64 KiB of flash in 256-byte pages and the AVR109-style
// single-letter commands, with switchable faults for testing the uploader.
#pragma once

#include "Hex.h"

#include <array>
#include <cstdint>
#include <string>

constexpr size_t FlashSize = 65536;
constexpr size_t PageSize = 256;

struct BootFaults {
    long MissAck = 0;     // this command (counted from 1) gets no acknowledgement
    long ShortRead = 0;   // this "R" (counted from 1) gets one byte only
    long Corrupt = -1;    // read-back of this byte offset comes back XOR 0x5A
    long VanishAfter = 0; // after this command the adapter disappears
};

class BootLoader {
public:
    struct Step {
        bool Complete = false; // a whole command (or an unknown byte) was taken
        Bytes Command;         // its bytes as received
        Bytes Reply;           // what to send back, possibly nothing
        bool Exit = false;     // "E": back to the application
        bool Vanish = false;   // the adapter is to disappear now
    };

    explicit BootLoader(BootFaults faults = {});

    // Takes one received byte; a command is complete when its last operand arrived.
    Step Feed(uint8_t byte);

    // Drops a command whose operands are still missing (on leaving boot mode).
    void ResetParser() { Pending.clear(); }

    std::array<uint8_t, FlashSize>& Flash() { return Memory; }
    bool LoadFlash(const std::string& path, std::string& error);
    bool SaveFlash(const std::string& path, std::string& error) const;

private:
    Step Execute();

    BootFaults Faults;
    std::array<uint8_t, FlashSize> Memory;
    std::array<uint8_t, PageSize> PageBuffer;
    uint16_t WordAddress = 0;
    Bytes Pending;
    long CommandCount = 0;
    long ReadCount = 0;
};
