// Boot-loader command interpreter. Each acknowledged command answers with one CR; "R"
// answers the word high byte first; "E" answers nothing. Where blocks are offered, "b" answers
// "Y" and the block size, "B" size "F" data programs the data from the current address on and
// answers one CR, "g" size "F" answers the bytes from the current address on, in address order;
// both move the address on by the words they took.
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

constexpr uint8_t FlashMemory = 'F';

} // namespace

BootLoader::BootLoader(BootFaults faults, BootBlocks blocks, long pageWriteMs)
    : Faults(faults), Blocks(blocks), PageWriteMs(pageWriteMs) {
    Memory.fill(0xFF);
    PageBuffer.fill(0xFF);
}

int BootLoader::OperandCount() const {
    switch (Pending[0]) {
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
    case 'b':
        return Blocks.Kind == BootBlocks::Silent ? -1 : 0;
    case 'S':
    case 'V':
    case 'v':
    case 'p':
    case 'a':
    case 't':
    case 's':
        return Blocks.Identify ? 0 : -1;
    case 'T':
        return Blocks.Identify ? 1 : -1;
    case 'g':
        return BlocksOffered() ? 3 : -1;
    case 'B':
        if (!BlocksOffered())
            return -1;
        // Size (2) and memory type, then the data.
        return Pending.size() < 3 ? 3 : 3 + (Pending[1] << 8 | Pending[2]);
    default:
        return -1;
    }
}

BootLoader::Step BootLoader::Feed(uint8_t byte) {
    Pending.push_back(byte);
    int operands = OperandCount();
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
        ++WordAddress;
        step.Reply = {Ack};
        break;
    case 'm': {
        size_t page = wordIndex / WordsPerPage;
        std::memcpy(&Memory[page * PageSize], PageBuffer.data(), PageSize);
        PageBuffer.fill(0xFF);
        step.Reply = {Ack};
        step.DelayMs = PageWriteMs;
        break;
    }
    case 'R': {
        ++ReadCount;
        // ShortRead counts "R" and "g" alike.
        size_t offset = wordIndex * 2;
        uint8_t low = Memory[offset];
        uint8_t high = Memory[offset + 1];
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
        // A peer programmer waits for the acknowledgement that the update never awaits.
        if (Blocks.Identify)
            step.Reply = {Ack};
        break;
    case 'b':
        step.DelayMs = Blocks.DelayMs;
        if (Blocks.Kind == BootBlocks::Offer)
            step.Reply = {'Y', static_cast<uint8_t>(Blocks.Size >> 8),
                          static_cast<uint8_t>(Blocks.Size)};
        else
            step.Reply = {static_cast<uint8_t>(Blocks.Kind == BootBlocks::No ? 'N' : '?')};
        break;
    case 'B':
        WriteBlock(step);
        break;
    case 'S':
        step.Reply = {'A', 'V', 'R', 'B', 'O', 'O', 'T'};
        break;
    case 'V':
        step.Reply = {'1', '0'};
        break;
    case 'v':
        step.Reply = {'?'};
        break;
    case 'p':
        step.Reply = {'S'};
        break;
    case 'a':
        step.Reply = {'Y'};
        break;
    case 't':
        step.Reply = {0x74, 0x00}; // the ATmega644's device code, then the end of the list
        break;
    case 'T':
        step.Reply = {Ack};
        break;
    case 's':
        step.Reply = {0x09, 0x96, 0x1E}; // the signature, last byte first
        break;
    case 'g':
        ReadBlock(step);
        break;
    }
    if (CommandCount == Faults.MissAck)
        step.Reply.clear();
    if (CommandCount == Faults.VanishAfter)
        step.Vanish = true;
    return step;
}

void BootLoader::WriteBlock(Step& step) {
    const size_t size = Pending[1] << 8 | Pending[2];
    // A block larger than the loader's buffer, or of another memory, is refused unwritten.
    if (Pending[3] != FlashMemory || size > static_cast<size_t>(Blocks.Size)) {
        step.Reply = {'?'};
        return;
    }
    size_t offset = (WordAddress & WordMask) * size_t(2);
    for (size_t i = 0; i < size; ++i)
        Memory[(offset + i) % FlashSize] = Pending[4 + i];
    WordAddress = static_cast<uint16_t>(WordAddress + (size + 1) / 2);
    // One acknowledgement, once the page is programmed.
    step.Reply = {Ack};
    step.DelayMs = PageWriteMs;
}

void BootLoader::ReadBlock(Step& step) {
    const size_t size = Pending[1] << 8 | Pending[2];
    if (Pending[3] != FlashMemory || size > static_cast<size_t>(Blocks.Size)) {
        step.Reply = {'?'};
        return;
    }
    ++ReadCount;
    size_t offset = (WordAddress & WordMask) * size_t(2);
    for (size_t i = 0; i < size; ++i) {
        size_t at = (offset + i) % FlashSize;
        uint8_t byte = Memory[at];
        if (Faults.Corrupt == static_cast<long>(at))
            byte ^= 0x5A;
        step.Reply.push_back(byte);
    }
    WordAddress = static_cast<uint16_t>(WordAddress + (size + 1) / 2);
    if (ReadCount == Faults.ShortRead && !step.Reply.empty())
        step.Reply.pop_back();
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
