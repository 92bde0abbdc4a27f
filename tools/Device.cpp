// Command handling of the device. A write whose item number is out of range is dropped
// without a reply, like the real firmware does with anything it cannot place.
#include "Device.h"

namespace {

// A pause in polling longer than this starts a new session, which gets the version again.
constexpr int64_t SessionGapMs = 5000;

// High byte first: 07 D0 gives 2000. Nothing is checked here, so callers must make sure that at +
// 1 is inside data.
uint16_t Word(const Bytes& data, size_t at) {
    return static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
}

void AppendWord(Bytes& data, uint16_t value) {
    data.push_back(static_cast<uint8_t>(value >> 8));
    data.push_back(static_cast<uint8_t>(value & 0xFF));
}

} // namespace

Device::Device(uint8_t radioNumber, std::string firmwareVersion)
    : OwnAddress(static_cast<uint8_t>(0x28 + radioNumber)),
      FirmwareVersion(std::move(firmwareVersion)), Settings(radioNumber) {}

// A session starts on the first poll or after a gap of more than 5000 ms, so answered polls at 0,
// 4000 and 10000 ms get the version at 0 and again at 10000. An unanswered poll still moves
// LastPollMs but leaves VersionOwed set, so the next answered one carries the notice.
std::vector<Reply> Device::Poll(int64_t nowMs, bool answering) {
    if (!PollSeen || nowMs - LastPollMs > SessionGapMs)
        VersionOwed = true;
    PollSeen = true;
    LastPollMs = nowMs;
    std::vector<Reply> replies;
    replies.push_back({0x87, {0x02}});
    if (VersionOwed && answering) {
        replies.push_back({0xCB, Bytes(FirmwareVersion.begin(), FirmwareVersion.end())});
        VersionOwed = false;
    }
    return replies;
}

// Reads or changes Settings according to the command code. A reading command answers from the
// stored values and an accepted write with a confirmation; a payload that is too short or names an
// item out of range yields an empty list and changes nothing. The size tests stand left of the
// index tests so that in[0] is not read from an empty payload.
std::vector<Reply> Device::Handle(const CommandFrame& frame, int64_t nowMs, bool answering) {
    const Bytes& in = frame.Payload;
    DeviceState& s = Settings;
    std::vector<Reply> out;
    switch (frame.Command) {
    case 0x03:
        return Poll(nowMs, answering);
    case 0x20: {
        Bytes data(s.Radio.begin(), s.Radio.end());
        // Radio has nine bytes; with the number removed and 00 appended the reply is nine bytes
        // long again.
        data.erase(data.begin() + 1); // the reply carries no radio number
        data.push_back(0x00);
        out.push_back({0xA8, data});
        break;
    }
    case 0x21:
        if (in.size() >= 9) {
            // Starts at 1, so Radio[0] is kept whatever the sender put in in[0]. A new number in
            // Radio[1] does not alter OwnAddress.
            for (size_t i = 1; i < 9; ++i)
                s.Radio[i] = in[i];
            out.push_back({0xA9, {}});
        }
        break;
    case 0x0A: {
        Bytes data{0x00};
        data.insert(data.end(), s.BandAntennas.begin() + 1, s.BandAntennas.end());
        out.push_back({0xA2, data});
        break;
    }
    case 0x09:
        if (in.size() >= BandCount) {
            // The payload counts bands from 0 and the state from 1, so in[0] goes to band 1. Bytes
            // after the twelfth are ignored.
            for (int n = 1; n <= BandCount; ++n)
                s.BandAntennas[n] = in[n - 1];
            Bytes data{0x00};
            data.insert(data.end(), s.BandAntennas.begin() + 1, s.BandAntennas.end());
            out.push_back({0xA3, data});
        }
        break;
    case 0x4D:
        for (int n = 1; n <= AntennaCount; ++n) {
            Bytes data{static_cast<uint8_t>(n)};
            data.insert(data.end(), s.Names[n].begin(), s.Names[n].end());
            out.push_back({0xD1, data});
        }
        break;
    case 0x4E:
        if (!in.empty() && in[0] >= 1 && in[0] <= AntennaCount) {
            s.Names[in[0]] = Bytes(in.begin() + 1, in.end());
            out.push_back({0xD2, in});
        }
        break;
    case 0x0F:
        if (!in.empty() && in[0] >= 1 && in[0] <= RelaySourceCount) {
            Bytes data{in[0]};
            AppendWord(data, s.RelayMasks[in[0]]);
            out.push_back({0xA6, data});
        }
        break;
    case 0x0E:
        if (in.size() >= 3 && in[0] >= 1 && in[0] <= RelaySourceCount) {
            s.RelayMasks[in[0]] = Word(in, 1);
            out.push_back({0xA7, Bytes(in.begin(), in.begin() + 3)});
        }
        break;
    case 0x1B:
        for (int n = 1; n <= BandCount; ++n) {
            Bytes data{static_cast<uint8_t>(n)};
            AppendWord(data, s.BandLimits[n]);
            out.push_back({0xAA, data});
        }
        break;
    case 0x1C:
        if (in.size() >= 3 && in[0] >= 1 && in[0] <= BandCount) {
            s.BandLimits[in[0]] = Word(in, 1);
            out.push_back({0xAB, Bytes(in.begin(), in.begin() + 3)});
        }
        break;
    case 0x22:
        for (int n = 1; n <= SegmentCount; ++n) {
            Bytes data{static_cast<uint8_t>(n)};
            AppendWord(data, s.Segments[n].Start);
            AppendWord(data, s.Segments[n].End);
            out.push_back({0xB0, data});
        }
        break;
    case 0x23:
        if (in.size() >= 5 && in[0] >= 1 && in[0] <= SegmentCount) {
            // The start is in bytes 1 and 2 and the end in bytes 3 and 4, hence the minimum of
            // five.
            s.Segments[in[0]] = {Word(in, 1), Word(in, 3)};
            out.push_back({0xB1, Bytes(in.begin(), in.begin() + 5)});
        }
        break;
    case 0x08:
        // RestoreGroup does the range check itself by returning false. Only group 2 adds data
        // after the group number, twelve zeros once the restore has run.
        if (!in.empty() && s.RestoreGroup(in[0])) {
            Bytes data{in[0]};
            if (in[0] == 2)
                data.insert(data.end(), s.BandAntennas.begin() + 1, s.BandAntennas.end());
            out.push_back({0xA1, data});
        }
        break;
    default:
        break;
    }
    return out;
}
