// The text frames of the packet line, seen from the device: commands arrive as
// "[R aa T cc H payload ]", replies leave as "[T cc R dd ss H hh M data ]".
#pragma once

#include "Hex.h"

#include <string>

struct CommandFrame {
    uint8_t Address = 0;
    uint8_t Command = 0;
    Bytes Payload;
};

// Decodes one received line (without its carriage return). Only a line that follows the
// grammar exactly passes: upper-case digits, whole pairs, nothing after the "]".
bool DecodeCommandFrame(const std::string& line, CommandFrame& frame);

// The text of a reply without its line end; dest and channel bytes are always 00.
std::string EncodeReplyFrame(uint8_t code, uint8_t source, const Bytes& data);
