// Sending and receiving on the packet link.
#include "DeviceLink.h"

#include "PacketCodec.h"

#include <QCoreApplication>

TDeviceLink::TDeviceLink(QObject* parent) : QObject(parent) {
    m_rx.OnLine = [this](const QByteArray& line) {
        // The trace gets the line before the handler does: OnLine may wait in a nested event loop
        // that receives further lines, and tracing afterwards would record those first.
        if (OnTraffic)
            OnTraffic(tfReceivedLine, line);
        if (OnLine)
            OnLine(line);
    };
    connect(&Serial, &TSerialPort::RxData, this, &TDeviceLink::SerialRxData);
}

bool TDeviceLink::SendPacket(quint8 address, quint8 command, const QByteArray& payload) {
    if (!Serial.Active())
        return false;
    // A failed write means the device has gone; the link supervisor notices the silence.
    const QByteArray frame = PacketCodec::EncodeFrame(address, command, payload);
    if (Serial.Write(frame) != TPortWriteResult::Written)
        return false;
    if (OnTraffic)
        OnTraffic(tfSent, frame);
    return true;
}

void TDeviceLink::WaitTicks(int n) {
    WaitCountdown = n;
    // CountdownTick lowers the count from within the events processed here; at 50 ms a tick, n = 5
    // takes about 250 ms, while n = 0 returns without processing events.
    while (WaitCountdown > 0 && !Serial.Lost())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TDeviceLink::CountdownTick() {
    if (WaitCountdown > 0)
        --WaitCountdown;
}

void TDeviceLink::SerialRxData() {
    const QByteArray chunk = Serial.ReadAvailable();
    if (chunk.isEmpty())
        return;
    // Asked anew for each chunk: during an upload the bytes bypass m_rx, so none of them is
    // assembled into lines.
    if (m_rawReceiver && m_rawReceiver->IsUploading()) {
        if (OnTraffic)
            OnTraffic(tfReceivedRaw, chunk);
        m_rawReceiver->ReceiveBytes(chunk);
        return;
    }
    m_rx.Receive(chunk);
}
