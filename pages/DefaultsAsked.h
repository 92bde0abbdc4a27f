// The "Set to Defaults" requests that the user sent and the device has not confirmed yet, so
// that a confirmation (0xA1) that answers one of them brings the restored values onto the page,
// and one that answers nothing of ours changes nothing.
#pragma once

#include "PageNames.h"

#include <bitset>

namespace Pages {

class TDefaultsAsked {
public:
    void Asked(TDefaultsGroup group);
    // True once for a group asked and not yet confirmed.
    bool Confirmed(int group);
    // Whether the page shows the restored values only after its Load: every group but the band
    // antennas, whose values come with the confirmation itself.
    static bool LoadAfterConfirmation(int group);

private:
    std::bitset<8> m_asked;
};

} // namespace Pages
