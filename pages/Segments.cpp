// Frequency segments: the segment record, its checks and its replies.
#include "Segments.h"

using namespace Pages;

namespace Segments {

namespace {

TEditResult Refused(const QString& error) {
    TEditResult result;
    result.Outcome = eoErrorDialog;
    result.Error = error;
    return result;
}

// Keeps the low 16 bits only, high byte first: 14000 is 0x36B0 and is stored as 0x36, 0xB0.
// Callers must check the limit first, as 65536 would be stored as 0.
void AppendWord(QByteArray& record, quint32 value) {
    record.append(char(quint8(value >> 8)));
    record.append(char(quint8(value & 0xFF)));
}

quint16 WordAt(const QByteArray& data, int i) {
    return quint16(quint8(data.at(i)) << 8 | quint8(data.at(i + 1)));
}

} // namespace

TRequest LoadRequest() {
    return TRequest{Cmd::LoadSegments, QByteArray(1, '\0')};
}

// The checks run in a fixed order and the first failure picks the message, so a blank start is
// reported before a blank stop. The segment number is not checked here; the caller must pass 1..8.
TEditResult EditRequest(int segment, const QString& start, const QString& stop) {
    const std::optional<quint32> startValue = DecimalValue(start);
    if (!startValue)
        return Refused(QStringLiteral("Improper start frequency (Cannot be blank)"));
    const std::optional<quint32> stopValue = DecimalValue(stop);
    if (!stopValue)
        return Refused(QStringLiteral("Improper stop frequency (Cannot be blank)"));
    if (*startValue > MaxFrequency || *stopValue > MaxFrequency)
        return Refused(FrequencyTooHighError());
    // Equal values pass, so a segment may start and stop at 7000.
    if (*stopValue < *startValue)
        return Refused(QStringLiteral("End frequency must be higher than start frequency"));
    // Segment 2 from 14000 to 14350 becomes the five bytes 02 36 B0 38 0E.
    QByteArray record(1, char(quint8(segment)));
    AppendWord(record, *startValue);
    AppendWord(record, *stopValue);
    TEditResult result;
    result.Request = TRequest{Cmd::WriteSegment, record};
    return result;
}

TSegmentReply DecodeSegment(const TNetPacket& packet) {
    TSegmentReply reply;
    const QByteArray& data = packet.Data;
    // One segment byte and two words: the last read below is offset 4.
    if (data.size() < 5)
        return reply;
    const int segment = quint8(data.at(0));
    if (segment < 1 || segment > SegmentCount)
        return reply;
    reply.Valid = true;
    reply.Segment = segment;
    reply.Start = WordAt(data, 1);
    reply.Stop = WordAt(data, 3);
    reply.StartText = QString::number(reply.Start);
    reply.StopText = QString::number(reply.Stop);
    reply.Log =
        QStringLiteral("Freq segment #%1 ").arg(segment) +
        (packet.Cmd == Cmd::SegmentUpdated ? QStringLiteral("updated") : QStringLiteral("rcvd"));
    return reply;
}

} // namespace Segments
