// The "Band limits" page without its widgets: the limit record written after the frequency
// dialog, and the reading of the limit replies.
#pragma once

#include "PageNames.h"

namespace BandLimits {

// btnLoadBandLimitsClick: 0x1B with 0x00.
Pages::TRequest LoadRequest();

// ed160Click after OK in TfmGetFreq, for band 1..12 and the dialog's text:
// - eoSend: 0x1C with the record band, value high byte, value low byte;
// - eoGeneralError for text that is not a decimal number (empty above all): the general error
//   report names the bad value, e.g. "" is an invalid integer;
// - eoErrorDialog with Pages::FrequencyTooHighError() for a value above 65535.
// Nothing is sent on an error, and the field is not changed in any case: it follows the reply.
Pages::TEditResult EditRequest(int band, const QString& answer);

// The general error report's text for a value that is not a decimal number.
QString InvalidIntegerError(const QString& answer);

// Set to Defaults: ask Pages::DefaultsQuestion(Pages::dgBandLimits), on Yes send
// Pages::DefaultsRequest(Pages::dgBandLimits).

// The reply decoder for 0xAA and 0xAB. Valid is false (nothing changes, nothing is logged) for
// fewer than 3 bytes or a band outside 1..12. Otherwise BandLimitEdits[Band] shows Text and
// Log is appended.
struct TLimitReply {
    bool Valid = false;
    int Band = 0;
    quint16 Value = 0;
    QString Text; // Value in decimal
    QString Log;  // "Upper limit for 40M received" / "... updated"
};
TLimitReply DecodeLimit(const TNetPacket& packet);

} // namespace BandLimits
