// Band antenna assignments: the write and the replies.
#include "BandAntennas.h"

using namespace Pages;

namespace BandAntennas {

TRequest LoadRequest() {
    return TRequest{Cmd::LoadAntennas, QByteArray()};
}

TRequest SaveRequest(const TBandPositions& selected) {
    QByteArray payload;
    for (int position : selected)
        payload.append(char(quint8(position < 0 ? 0xFF : position)));
    return TRequest{Cmd::SaveAntennas, payload};
}

TAntennaReply DecodeAntennaData(const TNetPacket& packet, const TBandPositions& entryCounts) {
    TAntennaReply reply;
    if (packet.Data.size() < 1 + BandCount)
        return reply;
    reply.Valid = true;
    // Byte 0 is not read: in the defaults acknowledgement it is the group number.
    for (int band = 1; band <= BandCount; ++band) {
        const int value = quint8(packet.Data.at(band));
        reply.Positions[band - 1] = value < entryCounts[band - 1] ? value : -1;
    }
    reply.Log = QStringLiteral("Antenna data received");
    return reply;
}

} // namespace BandAntennas
