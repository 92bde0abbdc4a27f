// Every code the tool sends to the device or acts on when the device sends it, in one place:
// the dispatcher routes by these, and the pages build their requests and read their replies
// with them.
#pragma once

#include <QtGlobal>

namespace Cmd {
// To the device.
constexpr quint8 Poll = 0x03;
constexpr quint8 Defaults = 0x08;
constexpr quint8 SaveAntennas = 0x09;
constexpr quint8 LoadAntennas = 0x0A;
constexpr quint8 SaveRelays = 0x0E;
constexpr quint8 LoadRelays = 0x0F;
constexpr quint8 LoadBandLimits = 0x1B;
constexpr quint8 WriteBandLimit = 0x1C;
constexpr quint8 LoadRadio = 0x20;
constexpr quint8 SaveRadio = 0x21;
constexpr quint8 LoadSegments = 0x22;
constexpr quint8 WriteSegment = 0x23;
constexpr quint8 LoadNames = 0x4D;
constexpr quint8 WriteName = 0x4E;
// From the device. Any other code, every one below LinkReply included, is ignored.
constexpr quint8 LinkReply = 0x87;
constexpr quint8 DefaultsDone = 0xA1;
constexpr quint8 AntennaData = 0xA2;
constexpr quint8 AntennaDataUpdated = 0xA3;
constexpr quint8 RelayData = 0xA6;
constexpr quint8 RelayDataUpdated = 0xA7;
constexpr quint8 RadioConfig = 0xA8;
constexpr quint8 RadioConfigUpdated = 0xA9;
constexpr quint8 BandLimit = 0xAA;
constexpr quint8 BandLimitUpdated = 0xAB;
constexpr quint8 Segment = 0xB0;
constexpr quint8 SegmentUpdated = 0xB1;
constexpr quint8 CivWaiting = 0xC8;
constexpr quint8 CivFound = 0xC9;
constexpr quint8 FirmwareVersion = 0xCB;
constexpr quint8 AntennaName = 0xD1;
constexpr quint8 AntennaNameUpdated = 0xD2;
} // namespace Cmd
