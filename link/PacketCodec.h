// The text frames of the device protocol: what the tool sends and what it accepts back.
#pragma once

#include "NetPacket.h"

#include <QByteArray>

namespace PacketCodec {

// Two upper-case hex digits per byte, high digit first.
QByteArray HexBytes(const QByteArray& bytes);
QByteArray HexByte(quint8 value);

// "[R" address "T" command "H" payload "]" CR, every byte as two hex digits.
QByteArray EncodeFrame(quint8 address, quint8 command, const QByteArray& payload);

// Decodes one received line (without its carriage return) into packet. Returns false, and the
// line is to be ignored, when it breaks the line grammar or comes from another address than
// deviceAddress. Only upper-case digits count: any other character reads as 0.
bool DecodeLine(const QByteArray& line, quint8 deviceAddress, TNetPacket& packet);

} // namespace PacketCodec
