// The "Segments" page without its widgets: the segment record written after the segment
// dialog, its checks, and the reading of the segment replies.
#pragma once

#include "PageNames.h"

namespace Segments {

// btnLoadSegmentsClick: 0x22 with 0x00.
Pages::TRequest LoadRequest();

// gbSegment1Click after OK in TfmSegment, for segment 1..8 and the dialog's Start and Stop
// texts. Either eoSend with 0x23 and the record (segment, start high, start low, end high,
// end low), or eoErrorDialog with the first error that applies, in this order:
// "Improper start frequency (Cannot be blank)", "Improper stop frequency (Cannot be blank)",
// Pages::FrequencyTooHighError() for either value above 65535,
// "End frequency must be higher than start frequency" (an end equal to the start is sent).
// The fields are not changed in any case: they follow the reply.
Pages::TEditResult EditRequest(int segment, const QString& start, const QString& stop);

// Defaults: ask Pages::DefaultsQuestion(Pages::dgSegments), on Yes send
// Pages::DefaultsRequest(Pages::dgSegments).

// The reply decoder for 0xB0 and 0xB1. Valid is false (nothing changes, nothing is logged) for
// fewer than 5 bytes or a segment outside 1..8. Otherwise SegmentStartEdits[Segment] shows
// StartText, then SegmentStopEdits[Segment] shows StopText, and Log is appended.
struct TSegmentReply {
    bool Valid = false;
    int Segment = 0;
    quint16 Start = 0;
    quint16 Stop = 0;
    QString StartText;
    QString StopText;
    QString Log; // "Freq segment #2 rcvd" / "Freq segment #2 updated"
};
TSegmentReply DecodeSegment(const TNetPacket& packet);

} // namespace Segments
