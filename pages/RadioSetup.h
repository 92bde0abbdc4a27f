// The "Radio" page without its widgets: the 9-byte write with its CI-V check and the reading of
// the 0xA8 configuration reply. The CI-V auto-detection notices are the dispatcher's.
#pragma once

#include "PageNames.h"

namespace RadioSetup {

constexpr int IcomType = 2; // the only radio type whose CI-V address is checked, sent and shown

// The page's controls as the main window reads them. Selector positions are -1 when no entry
// is selected.
struct TRadioControls {
    int RadioNumber = 0; // cbRadioNumber position (radio number - 1)
    int RadioType = 0;   // cbRadioType position = radio type 0..12
    int BaudRate = 0;    // cbBaudRate position = baud code 0..6
    QString CIV;         // text of edCIV
    bool Polling = false;
    bool Timeout = false;
    bool AutoBandChange = false;
    int AuxRS232 = 0; // cbAuxRS232 position 0..4
};

QString CivError(); // "Icom CI-V address must be 2 characters (0-9, A-F)"

// btnRadioLoadClick: the caller empties edCIV, then sends this (0x20, no payload).
Pages::TRequest LoadRequest();

// btnRadioSaveClick. Outcome is eoErrorDialog with CivError() when the type is Icom and the
// CI-V text is not two hex digits (either case); nothing is sent and no control changes.
// Otherwise eoSend with the 0x21 request; ClearCiv then says edCIV must become "00" (any type
// other than Icom) before sending.
struct TRadioSave {
    Pages::TEditResult Result;
    bool ClearCiv = false;
};
TRadioSave BuildSave(const TRadioControls& controls);

// btnRadioDefaultsClick: ask Pages::DefaultsQuestion(Pages::dgRadio), then on Yes send
// Pages::DefaultsRequest(Pages::dgRadio).

// ParseRadioConfig. Valid is false (nothing changes, nothing is logged) for a payload shorter
// than 9 bytes or one not starting with 0x02. Otherwise each selector field is the position to
// select, or -1 to leave that selector as it is; Civ is always the new text of edCIV (two
// upper-case hex digits when the type then selected is Icom, else empty); the check boxes are
// always set; Log is the line to append.
struct TRadioReply {
    bool Valid = false;
    int RadioType = -1;
    int BaudRate = -1;
    QString Civ;
    bool Polling = false;
    bool Timeout = false;
    bool AutoBandChange = false;
    int AuxRS232 = -1;
    QString Log;
};
// currentRadioType: the position cbRadioType shows before the reply, which still decides the
// CI-V field when the reply's own type is out of range.
TRadioReply DecodeConfig(const TNetPacket& packet, int currentRadioType);

} // namespace RadioSetup
