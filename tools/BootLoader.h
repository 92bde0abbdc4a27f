// The device's boot loader: 64 KiB of flash in 256-byte pages and the AVR109-style
// single-letter commands, the block commands where it is told to offer them, with switchable
// faults for testing the uploader.
#pragma once

#include "Hex.h"

#include <array>
#include <cstdint>
#include <string>

constexpr size_t FlashSize = 65536;
constexpr size_t PageSize = 256;

struct BootFaults {
    long MissAck = 0;     // this command (counted from 1) gets no acknowledgement
    long ShortRead = 0;   // this read, "R" or "g" (counted from 1), lacks its last byte
    long Corrupt = -1;    // read-back of this byte offset comes back XOR 0x5A
    long VanishAfter = 0; // after this command the adapter disappears
};

// What the boot loader answers to "b", the question for block support.
struct BootBlocks {
    enum Answer { Silent, Offer, No, Unknown };
    Answer Kind = Silent; // Silent: "b" is not known and goes unanswered, as "B" and "g"
    long Size = 0;        // Offer: the block size, sent high byte first
    long DelayMs = 0;     // the answer comes this late
    // Also answer the identification commands of AVR109 (S, V, v, p, a, t, T, s) as an
    // ATmega644's loader does, and acknowledge "E", for a peer programmer such as avrdude.
    bool Identify = false;
};

class BootLoader {
public:
    struct Step {
        bool Complete = false; // a whole command (or an unknown byte) was taken
        Bytes Command;         // its bytes as received
        Bytes Reply;           // what to send back, possibly nothing
        bool Exit = false;     // "E": back to the application
        bool Vanish = false;   // the adapter is to disappear now
        long DelayMs = 0;      // the reply leaves this late (programming time, a slow answer)
    };

    explicit BootLoader(BootFaults faults = {}, BootBlocks blocks = {}, long pageWriteMs = 0);

    // Takes one received byte; a command is complete when its last operand arrived.
    Step Feed(uint8_t byte);

    // Drops a command whose operands are still missing (on leaving boot mode).
    void ResetParser() { Pending.clear(); }

    std::array<uint8_t, FlashSize>& Flash() { return Memory; }
    bool LoadFlash(const std::string& path, std::string& error);
    bool SaveFlash(const std::string& path, std::string& error) const;

private:
    Step Execute();
    // Bytes a command takes after its letter, -1 for an unknown byte; for "B" known only once
    // its size has arrived.
    int OperandCount() const;
    bool BlocksOffered() const { return Blocks.Kind == BootBlocks::Offer; }
    void WriteBlock(Step& step);
    void ReadBlock(Step& step);

    BootFaults Faults;
    BootBlocks Blocks;
    long PageWriteMs = 0;
    std::array<uint8_t, FlashSize> Memory;
    std::array<uint8_t, PageSize> PageBuffer;
    uint16_t WordAddress = 0;
    Bytes Pending;
    long CommandCount = 0;
    long ReadCount = 0;
};
