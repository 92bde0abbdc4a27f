// Fuzz target: the line decoder of the device protocol. Input: one address byte, then the line.
// An accepted line comes from that address, and the packet it gave, written out again as the
// device writes it, decodes to the same packet.
#include "FuzzCheck.h"
#include "PacketCodec.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const quint8 address = data[0];
    const QByteArray line(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    TNetPacket packet;
    if (!PacketCodec::DecodeLine(line, address, packet))
        return 0;
    FUZZ_CHECK(packet.Source == address);
    FUZZ_CHECK(packet.Data.size() <= (line.size() - 13) / 2);

    const QByteArray again =
        "[T" + PacketCodec::HexByte(packet.Cmd) + "R" + PacketCodec::HexByte(packet.Dest) +
        PacketCodec::HexByte(packet.Source) + "H" + PacketCodec::HexByte(packet.Chan) + "M" +
        PacketCodec::HexBytes(packet.Data) + "]";
    TNetPacket second;
    FUZZ_CHECK(PacketCodec::DecodeLine(again, address, second));
    FUZZ_CHECK(second.Cmd == packet.Cmd && second.Dest == packet.Dest &&
               second.Source == packet.Source && second.Chan == packet.Chan &&
               second.Data == packet.Data);
    return 0;
}
