// The device's packet protocol: one received command in, the replies it causes out.
#pragma once

#include "DeviceState.h"
#include "Frame.h"

#include <cstdint>
#include <string>
#include <vector>

struct Reply {
    uint8_t Code = 0;
    Bytes Data;
};

class Device {
public:
    Device(uint8_t radioNumber, std::string firmwareVersion);

    // 0x28 + radio number; fixed for the whole run, whatever the radio setup says.
    uint8_t Address() const { return OwnAddress; }

    // Handles a command addressed to this device. nowMs is the run time in milliseconds,
    // used to tell a new polling session from a running one. When answering is false the
    // command still takes effect but the caller will not send the replies, so the
    // version notice stays owed to the next answered poll.
    std::vector<Reply> Handle(const CommandFrame& frame, int64_t nowMs, bool answering);

    DeviceState& State() { return Settings; }
    const DeviceState& State() const { return Settings; }

private:
    std::vector<Reply> Poll(int64_t nowMs, bool answering);

    uint8_t OwnAddress;
    std::string FirmwareVersion;
    DeviceState Settings;
    bool PollSeen = false;
    int64_t LastPollMs = 0;
    bool VersionOwed = true;
};
