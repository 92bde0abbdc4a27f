// Program mode on the serial line.
#include "PortUploadHost.h"

#include "SerialPort.h"

void TPortUploadHost::SetProgramMode(bool on) {
    m_port.SetBaudRate(on ? BootLoaderBaud : LinkBaud);
}

bool TPortUploadHost::PortIsOpen() {
    return m_port.Active();
}

// True only while the port still counts as active, so a port that is not open is never reported as
// gone.
bool TPortUploadHost::PortGone() {
    return m_port.Active() && m_port.Lost();
}

TWriteResult TPortUploadHost::WritePortString(const QByteArray& bytes) {
    switch (m_port.Write(bytes)) {
    case TPortWriteResult::Written:
        // The watcher is optional, and calling an empty std::function would throw.
        if (OnWritten)
            OnWritten(bytes);
        return wrWritten;
    case TPortWriteResult::NotOpen:
        return wrNotOpen;
    case TPortWriteResult::Failed:
        // Leaves the switch for the final return, so every path yields a result.
        break;
    }
    return wrFailed;
}

QString TPortUploadHost::FixedSpeedReason() {
    return m_port.UpdateRefusal();
}
