// Boot-loader command interpreter. Each acknowledged command answers with one CR; "R"
// answers the word high byte first; "E" answers nothing.
#include "BootLoader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t Ack = 0x0D;
constexpr size_t WordsPerPage = PageSize / 2;
// Works as a mask because the flash holds 32768 words, a power of two: the value is 0x7FFF, so
// word address 0x8000 wraps to word 0.
constexpr uint16_t WordMask = FlashSize / 2 - 1;

// Number of operand bytes that follow a command letter, or -1 for an unknown byte.
int OperandCount(uint8_t command) {
    switch (command) {
    case 'P':
    case 'e':
    case 'm':
    case 'L':
    case 'R':
    case 'E':
        return 0;
    case 'c':
    case 'C':
        return 1;
    case 'A':
        return 2;
    default:
        return -1;
    }
}

} // namespace

BootLoader::BootLoader(BootFaults faults) : Faults(faults) {
    Memory.fill(0xFF);
    PageBuffer.fill(0xFF);
}

// Collects bytes in Pending until the operand count of the first one is met, then lets Execute act
// on them. Only the first byte is looked up, so a 0x50 arriving as the operand of "c" is data and
// not a "P" command. An unknown first byte is reported as a complete step with no reply and does
// not advance CommandCount.
BootLoader::Step BootLoader::Feed(uint8_t byte) {
    Pending.push_back(byte);
    int operands = OperandCount(Pending[0]);
    if (operands < 0) {
        Step step;
        step.Complete = true;
        step.Command = Pending;
        Pending.clear();
        return step;
    }
    if (Pending.size() < static_cast<size_t>(operands) + 1)
        return {};
    Step step = Execute();
    Pending.clear();
    return step;
}

BootLoader::Step BootLoader::Execute() {
    Step step;
    step.Complete = true;
    step.Command = Pending;
    ++CommandCount;
    // "A" 01 80 sets word 0x0180, which is byte offset 0x0300, the start of page 3.
    size_t wordIndex = WordAddress & WordMask;
    switch (Pending[0]) {
    case 'P':
    case 'L':
        step.Reply = {Ack};
        break;
    case 'e':
        Memory.fill(0xFF);
        step.Reply = {Ack};
        break;
    case 'A':
        WordAddress = static_cast<uint16_t>(Pending[1] << 8 | Pending[2]);
        step.Reply = {Ack};
        break;
    case 'c':
        PageBuffer[(wordIndex % WordsPerPage) * 2] = Pending[1];
        step.Reply = {Ack};
        break;
    case 'C':
        PageBuffer[(wordIndex % WordsPerPage) * 2 + 1] = Pending[1];
        // Only the high byte moves the address, so "c" must come before "C" for the same word.
        // Filling a whole page leaves the address on the next one, so "A" has to be sent again
        // before "m".
        ++WordAddress;
        step.Reply = {Ack};
        break;
    case 'm': {
        size_t page = wordIndex / WordsPerPage;
        std::memcpy(&Memory[page * PageSize], PageBuffer.data(), PageSize);
        PageBuffer.fill(0xFF);
        step.Reply = {Ack};
        break;
    }
    case 'R': {
        ++ReadCount;
        size_t offset = wordIndex * 2;
        uint8_t low = Memory[offset];
        uint8_t high = Memory[offset + 1];
        // The faults alter the local copies, so Memory and a later SaveFlash keep the true bytes.
        if (Faults.Corrupt == static_cast<long>(offset))
            low ^= 0x5A;
        if (Faults.Corrupt == static_cast<long>(offset + 1))
            high ^= 0x5A;
        ++WordAddress;
        step.Reply = {high, low};
        if (ReadCount == Faults.ShortRead)
            step.Reply.resize(1);
        break;
    }
    case 'E':
        step.Exit = true;
        break;
    }
    // Tested after the command took effect, so a lost acknowledgement still leaves flash and
    // address changed. CommandCount is at least 1 here, so a fault number of 0 matches nothing.
    if (CommandCount == Faults.MissAck)
        step.Reply.clear();
    if (CommandCount == Faults.VanishAfter)
        step.Vanish = true;
    return step;
}

bool BootLoader::LoadFlash(const std::string& path, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    Memory.fill(0xFF);
    // A shorter file fills the flash from offset 0; the rest stays erased.
    size_t read = std::fread(Memory.data(), 1, Memory.size(), file);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        error = "cannot read " + path;
    return !failed && read <= Memory.size();
}

bool BootLoader::SaveFlash(const std::string& path, std::string& error) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(Memory.data(), 1, Memory.size(), file) == Memory.size();
    // fclose stands first in the expression so that the file is closed even after a short write,
    // and a failure to flush the last bytes still counts.
    written = std::fclose(file) == 0 && written;
    if (!written)
        error = "cannot write " + path;
    return written;
}
