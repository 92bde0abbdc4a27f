// The "Assign Antennas" page without its widgets: the 12-byte write and the reading of the
// assignment replies. Bands are indexed 1..12; arrays below hold band n at position n - 1.
#pragma once

#include "PageNames.h"

#include <array>

namespace BandAntennas {

using TBandPositions = std::array<int, Pages::BandCount>;

// btnLoadAntennasClick: 0x0A, no payload.
Pages::TRequest LoadRequest();

// btnAntSaveClick: 0x09 with the selected position of each band selector, 160 m first; a
// selector with no entry selected (-1) gives 0xFF.
Pages::TRequest SaveRequest(const TBandPositions& selected);

// Set to Defaults: ask Pages::DefaultsQuestion(Pages::dgAntennaData), on Yes send
// Pages::DefaultsRequest(Pages::dgAntennaData).

// ParseAntennaData, for 0xA2, 0xA3 and the group-2 0xA1. The dispatcher logs its own line first
// (for 0xA3 and for the defaults acknowledgement 0xA1). Valid is false (nothing
// changes, nothing is logged) for a payload shorter than 13 bytes. Otherwise Positions holds,
// per band, the position to select, or -1 where the reply's value is not below that selector's
// current entry count (9 start entries, 21 once names arrived), which leaves it unchanged.
struct TAntennaReply {
    bool Valid = false;
    TBandPositions Positions{};
    QString Log; // "Antenna data received"
};
TAntennaReply DecodeAntennaData(const TNetPacket& packet, const TBandPositions& entryCounts);

} // namespace BandAntennas
