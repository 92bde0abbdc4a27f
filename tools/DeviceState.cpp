// Factory values and the printable form of the device's settings.
#include "DeviceState.h"

namespace {

// Index 0 holds band 1, whereas the state arrays leave slot 0 unused; RestoreGroup bridges the two
// with n - 1.
const uint16_t FactoryBandLimits[BandCount] = {2000,  4000,  4000,  5450,  7300,  10150,
                                               14350, 18168, 21450, 24990, 29700, 54000};

const Segment FactorySegments[SegmentCount] = {{1800, 1850},   {3500, 3600},   {7000, 7040},
                                               {10100, 10130}, {14000, 14070}, {18068, 18100},
                                               {21000, 21070}, {28000, 28070}};

} // namespace

// Builds the factory state by running each defaults group once. FactoryRadioNumber has to be set
// before the body, since group 1 copies it into Radio[1].
DeviceState::DeviceState(uint8_t radioNumber) : FactoryRadioNumber(radioNumber) {
    for (int group = 1; group <= 6; ++group)
        RestoreGroup(group);
}

bool DeviceState::RestoreGroup(int group) {
    switch (group) {
    case 1:
        // Undefined radio, 9600 baud, no CI-V address, options off, aux output off.
        Radio = {0x02, FactoryRadioNumber, 0, 3, 0x00, 0, 0, 0, 0};
        return true;
    case 2:
        BandAntennas.fill(0);
        return true;
    case 3:
        for (int n = 1; n <= AntennaCount; ++n) {
            std::string name = "Antenna " + std::to_string(n);
            // "Antenna 1" is nine characters and gets one blank, while "Antenna 12" is already
            // ten, so resize cuts nothing off.
            name.resize(10, ' ');
            Names[n] = Bytes(name.begin(), name.end());
        }
        return true;
    case 4:
        // Clears sources 13 to 20, which the loop below does not reach. Source k gets bit k - 1,
        // so source 12 holds 0x0800.
        RelayMasks.fill(0);
        for (int k = 1; k <= AntennaCount; ++k)
            RelayMasks[k] = static_cast<uint16_t>(1u << (k - 1));
        return true;
    case 5:
        for (int n = 1; n <= BandCount; ++n)
            BandLimits[n] = FactoryBandLimits[n - 1];
        return true;
    case 6:
        for (int n = 1; n <= SegmentCount; ++n)
            Segments[n] = FactorySegments[n - 1];
        return true;
    default:
        return false;
    }
}

// The loops start at 1 to skip the unused slot 0. Radio bytes, names and relay masks are printed
// in hex, while bands, limits and segments are decimal.
std::vector<std::string> DeviceState::DumpLines() const {
    std::vector<std::string> lines;
    lines.push_back("RADIO " + HexString(Bytes(Radio.begin(), Radio.end()), " "));
    for (int n = 1; n <= AntennaCount; ++n) {
        std::string line = "NAME " + std::to_string(n);
        // A name that was set to nothing prints as "NAME 3" with no trailing blank.
        if (!Names[n].empty())
            line += " " + HexString(Names[n]);
        lines.push_back(line);
    }
    for (int n = 1; n <= BandCount; ++n)
        lines.push_back("BAND " + std::to_string(n) + " " + std::to_string(BandAntennas[n]));
    for (int k = 1; k <= RelaySourceCount; ++k)
        lines.push_back("RELAY " + std::to_string(k) + " " + HexByte(RelayMasks[k] >> 8) +
                        HexByte(RelayMasks[k] & 0xFF));
    for (int n = 1; n <= BandCount; ++n)
        lines.push_back("LIMIT " + std::to_string(n) + " " + std::to_string(BandLimits[n]));
    for (int n = 1; n <= SegmentCount; ++n)
        lines.push_back("SEGMENT " + std::to_string(n) + " " + std::to_string(Segments[n].Start) +
                        " " + std::to_string(Segments[n].End));
    return lines;
}
