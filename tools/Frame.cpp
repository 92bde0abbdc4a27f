// Frame grammar of the packet line, device side. Kept strict on purpose: a frame that a
// real device would have to guess at is a fault of the sender and must show up as one.
#include "Frame.h"

namespace {

bool ReadByteAt(const std::string& line, size_t pos, uint8_t& value) {
    if (pos + 1 >= line.size())
        return false;
    int high = UpperHexDigit(line[pos]);
    int low = UpperHexDigit(line[pos + 1]);
    if (high < 0 || low < 0)
        return false;
    value = static_cast<uint8_t>(high * 16 + low);
    return true;
}

} // namespace

bool DecodeCommandFrame(const std::string& line, CommandFrame& frame) {
    // Shortest frame: "[R29T03H]" = 9 characters.
    if (line.size() < 9 || line[0] != '[' || line[1] != 'R' || line[4] != 'T' || line[7] != 'H' ||
        line.back() != ']')
        return false;
    CommandFrame decoded;
    if (!ReadByteAt(line, 2, decoded.Address) || !ReadByteAt(line, 5, decoded.Command))
        return false;
    size_t end = line.size() - 1;
    if ((end - 8) % 2 != 0)
        return false;
    for (size_t pos = 8; pos < end; pos += 2) {
        uint8_t value = 0;
        if (!ReadByteAt(line, pos, value))
            return false;
        decoded.Payload.push_back(value);
    }
    frame = decoded;
    return true;
}

std::string EncodeReplyFrame(uint8_t code, uint8_t source, const Bytes& data) {
    return "[T" + HexByte(code) + "R00" + HexByte(source) + "H00M" + HexString(data) + "]";
}
