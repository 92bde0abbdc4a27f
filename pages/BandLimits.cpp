// Band limits: the limit record and its replies.
#include "BandLimits.h"

using namespace Pages;

namespace BandLimits {

TRequest LoadRequest() {
    return TRequest{Cmd::LoadBandLimits, QByteArray(1, '\0')};
}

QString InvalidIntegerError(const QString& answer) {
    return QStringLiteral("\"%1\" is an invalid integer").arg(answer);
}

// Both error paths return before Request is filled, so the caller must look at Outcome before
// sending.
TEditResult EditRequest(int band, const QString& answer) {
    TEditResult result;
    const std::optional<quint32> value = DecimalValue(answer);
    if (!value) {
        result.Outcome = eoGeneralError;
        result.Error = InvalidIntegerError(answer);
        return result;
    }
    // Tested before the value is split, because the record has two bytes for it and bits above the
    // 16th would be lost.
    if (*value > MaxFrequency) {
        result.Outcome = eoErrorDialog;
        result.Error = FrequencyTooHighError();
        return result;
    }
    QByteArray record;
    // The band, then the limit with its high byte first: 14350 is 0x380E and goes out as 0x38,
    // 0x0E.
    record.append(char(quint8(band)));
    record.append(char(quint8(*value >> 8)));
    record.append(char(quint8(*value & 0xFF)));
    result.Request = TRequest{Cmd::WriteBandLimit, record};
    return result;
}

TLimitReply DecodeLimit(const TNetPacket& packet) {
    TLimitReply reply;
    const QByteArray& data = packet.Data;
    // Band and both value bytes must be there before they are read; further bytes are ignored.
    if (data.size() < 3)
        return reply;
    const int band = quint8(data.at(0));
    // No field for such a band; dropped without a word.
    if (band < 1 || band > BandCount)
        return reply;
    reply.Valid = true;
    reply.Band = band;
    // Each byte is made unsigned first, or one of 0x80 and above could turn negative and spoil the
    // sum. 0x1B, 0x58 gives 7000.
    reply.Value = quint16(quint8(data.at(1)) << 8 | quint8(data.at(2)));
    reply.Text = QString::number(reply.Value);
    reply.Log = QStringLiteral("Upper limit for ") + BandName(band) +
                (packet.Cmd == Cmd::BandLimitUpdated ? QStringLiteral(" updated")
                                                     : QStringLiteral(" received"));
    return reply;
}

} // namespace BandLimits
