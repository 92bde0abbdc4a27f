// Byte strings and their hexadecimal spellings, as used on the packet line, in the
// recording and in the control commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Two upper-case digits, high digit first.
std::string HexByte(uint8_t value);

// Every byte as two upper-case digits, the bytes joined by separator.
std::string HexString(const Bytes& bytes, const std::string& separator = "");

// Value of one upper-case hex digit ("0"-"9", "A"-"F"), or -1. Lower case is refused
// because the tool writes upper case only.
int UpperHexDigit(char c);

// Reads hex pairs typed by a person: either case, blanks between or inside the pairs
// allowed. Fails on any other character and on an odd number of digits.
bool ParseHexText(const std::string& text, Bytes& out);
