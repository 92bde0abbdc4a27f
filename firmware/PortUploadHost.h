// The serial line as the boot-loader dialogue uses it: 19,200 baud while the device is being
// programmed, 57,600 baud again for the packet link, and what a failed write means.
#pragma once

#include "BootLoader.h"

#include <functional>

class TSerialPort;

class TPortUploadHost : public TUploadHost {
public:
    static constexpr int BootLoaderBaud = 19200;
    static constexpr int LinkBaud = 57600;

    explicit TPortUploadHost(TSerialPort& port) : m_port(port) {}

    void SetProgramMode(bool on) override;
    bool PortIsOpen() override;
    TWriteResult WritePortString(const QByteArray& bytes) override;
    QString FixedSpeedReason() override;
    bool PortGone() override;

    // Watches the boot loader's commands for a trace: each write that succeeded, unchanged.
    std::function<void(const QByteArray& bytes)> OnWritten;

private:
    TSerialPort& m_port;
};
