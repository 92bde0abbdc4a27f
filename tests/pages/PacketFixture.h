// Small helpers shared by the page tests: packets and payloads written as hex text.
#pragma once

#include "NetPacket.h"
#include "PageNames.h"

#include <QByteArray>
#include <QMetaType>

inline QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

inline TNetPacket Packet(quint8 cmd, const QByteArray& data) {
    TNetPacket packet;
    packet.Cmd = cmd;
    packet.Source = 0x29;
    packet.Data = data;
    return packet;
}

Q_DECLARE_METATYPE(Pages::TEditOutcome)
