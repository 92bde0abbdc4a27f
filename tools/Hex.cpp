// Hexadecimal helpers of the simulator; written apart from the tool's own encoder.
#include "Hex.h"

#include <cctype>

std::string HexByte(uint8_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text(2, '0');
    text[0] = digits[value >> 4];
    text[1] = digits[value & 0x0F];
    return text;
}

// The separator goes in before each byte but the first, so "0D 41" has no blank at either end and
// an empty list gives an empty string.
std::string HexString(const Bytes& bytes, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += separator;
        text += HexByte(bytes[i]);
    }
    return text;
}

int UpperHexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// high holds the first digit of a pair, or -1 between pairs, so "4 1" reads as 0x41 and a leftover
// digit fails at the end. Empty text succeeds with no bytes; after a failure out may hold the
// pairs read so far.
bool ParseHexText(const std::string& text, Bytes& out) {
    out.clear();
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        int digit = UpperHexDigit(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (digit < 0)
            return false;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return high < 0;
}
