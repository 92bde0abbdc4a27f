// Antenna names: RelaySources, the padded write, and the name replies.
#include "AntennaNames.h"

using namespace Pages;

namespace AntennaNames {

// Antenna n must sit at index n, which the "No Antenna" entry at 0 makes true and ApplyName relies
// on. Clearing first drops names already received and keeps a repeated call from growing the list.
void ResetRelaySources(TRelaySources& sources) {
    sources.clear();
    sources << QStringLiteral("No Antenna");
    for (int i = 1; i <= AntennaCount; ++i)
        sources << QStringLiteral("Ant %1").arg(i);
    for (int i = 1; i <= SegmentCount; ++i)
        sources << QStringLiteral("Segment %1").arg(i);
}

TRelaySources DefaultRelaySources() {
    TRelaySources sources;
    ResetRelaySources(sources);
    return sources;
}

int RefreshedSelection(int previousPosition) {
    return previousPosition >= 0 && previousPosition <= 8 ? previousPosition : -1;
}

QString PadName(const QString& text) {
    return text.size() >= NameLength ? text : text.leftJustified(NameLength, QLatin1Char(' '));
}

QString NameError(const QString& text) {
    if (text.size() > NameLength)
        return QStringLiteral("10 characters maximum");
    // WriteRequest sends one Latin-1 byte per character, so anything above 0xFF has no byte of its
    // own: "é" (0xE9) passes, the euro sign (U+20AC) does not.
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return QStringLiteral("only characters of ISO 8859-1 can be sent");
    return QString();
}

TRequest LoadRequest() {
    return TRequest{Cmd::LoadNames, QByteArray(1, '\0')};
}

TRequest WriteRequest(int antenna, const QString& answer) {
    // Antenna 3 named "Yagi" gives 0x03, the four letters and six spaces, 11 bytes in all. Neither
    // the number nor the length is checked here, and PadName does not shorten.
    QByteArray payload(1, char(quint8(antenna)));
    payload.append(PadName(answer).toLatin1());
    return TRequest{Cmd::WriteName, payload};
}

TNameReply DecodeName(const TNetPacket& packet) {
    TNameReply reply;
    if (packet.Data.isEmpty())
        return reply;
    const int antenna = quint8(packet.Data.at(0));
    if (antenna < 1 || antenna > AntennaCount)
        return reply;
    reply.Valid = true;
    reply.Antenna = antenna;
    // A packet with the number alone is still valid and gives an empty name.
    reply.Name = QString::fromLatin1(packet.Data.mid(1));
    if (packet.Cmd == Cmd::AntennaNameUpdated)
        reply.Log << QStringLiteral("Antenna name #%1 updated").arg(antenna);
    reply.Log << QStringLiteral("Antenna name #%1 rcvd").arg(antenna);
    return reply;
}

void ApplyName(TRelaySources& sources, const TNameReply& reply) {
    // A valid Antenna is at least 1, so entry 0 is not overwritten; the size test covers a list
    // not yet filled.
    if (!reply.Valid || reply.Antenna >= sources.size())
        return;
    sources[reply.Antenna] = reply.Name;
}

} // namespace AntennaNames
