// Everything the device keeps in its settings memory, with the factory values of each
// defaults group (1 radio, 2 band assignments, 3 names, 4 relays, 5 band limits,
// 6 segments) and the text form printed by the "dump" control command.
#pragma once

#include "Hex.h"

#include <array>
#include <string>
#include <vector>

constexpr int AntennaCount = 12;
constexpr int BandCount = 12;
constexpr int RelaySourceCount = 20;
constexpr int SegmentCount = 8;

struct Segment {
    uint16_t Start = 0;
    uint16_t End = 0;
};

struct DeviceState {
    // As in the radio-setup write: 02, number, type, baud code, CI-V, polling, timeout,
    // auto on band change, aux output.
    std::array<uint8_t, 9> Radio{};
    std::array<Bytes, AntennaCount + 1> Names;               // [1..12]
    std::array<uint8_t, BandCount + 1> BandAntennas{};       // [1..12]
    std::array<uint16_t, RelaySourceCount + 1> RelayMasks{}; // [1..20]
    std::array<uint16_t, BandCount + 1> BandLimits{};        // [1..12], kHz
    std::array<Segment, SegmentCount + 1> Segments{};        // [1..8], kHz

    explicit DeviceState(uint8_t radioNumber = 1);

    // Restores one defaults group; false for a group outside 1..6.
    bool RestoreGroup(int group);

    // "RADIO ...", "NAME ...", "BAND ...", "RELAY ...", "LIMIT ...", "SEGMENT ..." lines.
    std::vector<std::string> DumpLines() const;

private:
    uint8_t FactoryRadioNumber;
};
