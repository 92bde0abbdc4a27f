// One decoded message from the device, and the numbering shared by every page.
#pragma once

#include <QByteArray>
#include <QtGlobal>

struct TNetPacket {
    quint8 Cmd = 0;
    quint8 Dest = 0;   // first address byte; the device fills it, nobody reads it
    quint8 Source = 0; // address of the sending device; must match DeviceAddress
    quint8 Chan = 0;   // channel byte; not examined
    QByteArray Data;   // payload, counted from byte 0

    void Clear() { *this = TNetPacket(); }
};
