// The "Names" page without its widgets, and RelaySources: the 21 source names that the
// antenna selectors and the relay source list show.
#pragma once

#include "PageNames.h"

namespace AntennaNames {

constexpr int NameLength = 10; // a name written from this page is always 10 characters

// RelaySources: always 21 entries. 0 "No Antenna", 1..12 the antennas ("Ant 1" ... until a
// name arrives), 13..20 "Segment 1" ... "Segment 8".
using TRelaySources = QStringList;
constexpr int RelaySourceEntries = 21;

// Refills sources with its 21 default entries. The main window's ResetRelaySources also sets
// DeviceAddress to 0; it touches neither the name edits nor the band selectors.
void ResetRelaySources(TRelaySources& sources);
TRelaySources DefaultRelaySources();

// RefreshAntennaCombos, for one band selector: the position to select after its entries are
// replaced with the 21 of RelaySources, given the position it had before (-1 for none).
// Positions 0..8 are kept; 9 and above, or none, give -1 (no entry selected).
int RefreshedSelection(int previousPosition);

// TfmAntennaName.GetName: text padded with trailing spaces to 10 characters; a longer text is
// returned unchanged.
QString PadName(const QString& text);

// Why a name cannot go to the device as typed; empty when it can. The name dialog's edit takes
// no more than NameLength characters ("10 characters maximum", its label says), and the name
// travels as one byte per character.
QString NameError(const QString& text);

// btnLoadNamesClick (also the "Names" button of the antenna page): 0x4D with 0x00.
Pages::TRequest LoadRequest();

// edAntName1Click after OK: the edit shows PadName(answer) at once, then this request goes out:
// 0x4E with the antenna number and the 10 characters of the padded name, one byte each.
Pages::TRequest WriteRequest(int antenna, const QString& answer);

// Set Default Names: ask Pages::DefaultsQuestion(Pages::dgAntennaNames), on Yes send
// Pages::DefaultsRequest(Pages::dgAntennaNames).

// ParseAntennaName, for 0xD1 and 0xD2. Valid is false (nothing changes, nothing is logged) for
// an empty payload or a number outside 1..12. Otherwise: edAntName<Antenna> shows Name, entry
// Antenna of RelaySources becomes Name (ApplyName), RefreshAntennaCombos runs, and the lines of
// Log are appended in order ("... updated" first for 0xD2, then "... rcvd").
struct TNameReply {
    bool Valid = false;
    int Antenna = 0;
    QString Name; // the bytes as they came, one character each, possibly empty
    QStringList Log;
};
TNameReply DecodeName(const TNetPacket& packet);

// Puts a valid reply's name into RelaySources.
void ApplyName(TRelaySources& sources, const TNameReply& reply);

} // namespace AntennaNames
