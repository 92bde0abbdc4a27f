// Frame encoder and line decoder of the device protocol.
#include "PacketCodec.h"

namespace PacketCodec {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsUpperHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The device writes upper-case digits only; anything else, lower case included, counts 0.
int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Byte from the two characters at index i and i + 1 (0-based); the caller checks the bounds.
quint8 ByteAt(const QByteArray& line, qsizetype i) {
    return quint8(DigitValue(line[i]) * 16 + DigitValue(line[i + 1]));
}

// 0-based indexes of the fixed fields of a received line.
constexpr qsizetype kMarkT = 1, kCmd = 2, kMarkR = 4, kDest = 5, kSource = 7, kMarkH = 9,
                    kChan = 10, kMarkM = 12, kData = 13;
constexpr qsizetype kShortestLine = 13;

} // namespace

QByteArray HexByte(quint8 value) {
    QByteArray out(2, '0');
    out[0] = kHexDigits[value >> 4];
    out[1] = kHexDigits[value & 0x0F];
    return out;
}

QByteArray HexBytes(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (char b : bytes)
        out += HexByte(quint8(b));
    return out;
}

QByteArray EncodeFrame(quint8 address, quint8 command, const QByteArray& payload) {
    QByteArray frame;
    frame.reserve(10 + payload.size() * 2);
    frame += "[R";
    frame += HexByte(address);
    frame += 'T';
    frame += HexByte(command);
    frame += 'H';
    frame += HexBytes(payload);
    frame += ']';
    frame += '\r';
    return frame;
}

bool DecodeLine(const QByteArray& line, quint8 deviceAddress, TNetPacket& packet) {
    packet.Clear();
    if (line.size() < kShortestLine)
        return false;
    if (line[kMarkT] != 'T')
        return false;
    packet.Cmd = ByteAt(line, kCmd);
    if (line[kMarkR] != 'R')
        return false;
    packet.Dest = ByteAt(line, kDest);
    packet.Source = ByteAt(line, kSource);
    if (packet.Source != deviceAddress)
        return false;
    if (line[kMarkH] != 'H')
        return false;
    packet.Chan = ByteAt(line, kChan);
    if (line[kMarkM] != 'M')
        return false;
    // A pair counts when both characters are inside the line and the first is a digit; the
    // second is not tested, so a closing "]" after an odd digit reads as 0.
    for (qsizetype i = kData; i + 1 < line.size() && IsUpperHexDigit(line[i]); i += 2)
        packet.Data += char(ByteAt(line, i));
    return true;
}

} // namespace PacketCodec
