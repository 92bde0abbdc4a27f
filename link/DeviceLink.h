// The packet link to the device: the serial port, sending frames, assembling received lines
// and the tick-counted wait that keeps the program responsive.
#pragma once

#include "RxAssembler.h"
#include "SerialPort.h"

#include <QObject>

#include <functional>

// Takes the raw byte stream over while a firmware upload runs.
class TRawReceiver {
public:
    virtual ~TRawReceiver() = default;
    virtual bool IsUploading() const = 0;
    virtual void ReceiveBytes(const QByteArray& chunk) = 0;
};

class TDeviceLink : public QObject {
    Q_OBJECT
public:
    explicit TDeviceLink(QObject* parent = nullptr);

    TSerialPort Serial;

    // Destination of every command and the required source of every accepted message.
    quint8 DeviceAddress = 0;

    // Shared by every wait: a nested wait sets it anew, and the outer wait then ends with it.
    int WaitCountdown = 0;

    // Receives each complete line (without its carriage return).
    std::function<void(const QByteArray& line)> OnLine;

    // Watches the traffic for a trace, and changes none of it: each frame as it is written
    // (only when the write succeeded), each received line as it is handed on (without its
    // carriage return), and during an upload each raw chunk as it arrives.
    enum TTraffic { tfSent, tfReceivedLine, tfReceivedRaw };
    std::function<void(TTraffic traffic, const QByteArray& bytes)> OnTraffic;

    void SetRawReceiver(TRawReceiver* receiver) { m_rawReceiver = receiver; }

    // Encodes one frame and writes it if the port is open; otherwise drops it. Never waits.
    // False when the frame did not reach the line: no port open, or the device gone.
    bool SendPacket(quint8 address, quint8 command, const QByteArray& payload = QByteArray());

    // Runs events (ticks, received data, user input) until ticks have counted WaitCountdown
    // down from n to 0, or until the port is lost under the wait: nothing on a vanished line is
    // worth waiting for. Blocks in the event loop between events.
    void WaitTicks(int n);

    // Called by the 50 ms tick (not during an upload).
    void CountdownTick();

    const TRxAssembler& Receiver() const { return m_rx; }

public slots:
    void SerialRxData();

private:
    TRxAssembler m_rx;
    TRawReceiver* m_rawReceiver = nullptr;
};
