// Message routing by command code.
#include "Dispatcher.h"

#include "DeviceLink.h"
#include "LinkSupervisor.h"
#include "MessageCodes.h"
#include "PacketCodec.h"

namespace {

const char* DefaultsLogLine(int group) {
    switch (group) {
    case 1:
        return "Radio setup set to defaults";
    case 2:
        return "Antenna data set to defaults";
    case 3:
        return "Antenna names set to defaults";
    case 4:
        return "Relay assignments set to defaults";
    case 5:
        return "Band limits set to defaults";
    case 6:
        return "Freq BandLimits set to defaults";
    default:
        return nullptr;
    }
}

} // namespace

void TDispatcher::ParseData(const QByteArray& line) {
    if (line.isEmpty())
        return;
    // Each line decodes into a packet of its own: a handler that waits (a notice dialog, the
    // connect sequence) still holds its packet intact when nested lines have been handled.
    TNetPacket packet;
    if (!PacketCodec::DecodeLine(line, m_link.DeviceAddress, packet))
        return;
    Dispatch(packet);
}

void TDispatcher::Dispatch(const TNetPacket& packet) {
    switch (packet.Cmd) {
    case Cmd::LinkReply:
        LinkReply(packet);
        break;
    case Cmd::DefaultsDone:
        DefaultsAcknowledged(packet);
        break;
    case Cmd::AntennaData:
        m_target.ParseAntennaData(packet);
        break;
    case Cmd::AntennaDataUpdated:
        m_target.AppendLog(QStringLiteral("Antenna configuration updated"));
        m_target.ParseAntennaData(packet);
        break;
    case Cmd::RelayData:
    case Cmd::RelayDataUpdated:
        m_target.ParseRelayData(packet);
        break;
    case Cmd::RadioConfig:
        m_target.ParseRadioConfig(packet);
        break;
    case Cmd::RadioConfigUpdated:
        m_target.AppendLog(QStringLiteral("Radio configuration updated"));
        break;
    case Cmd::BandLimit:
    case Cmd::BandLimitUpdated:
        m_target.ParseBandLimit(packet);
        break;
    case Cmd::Segment:
    case Cmd::SegmentUpdated:
        m_target.ParseSegment(packet);
        break;
    case Cmd::CivWaiting:
        m_target.ShowNotice(QStringLiteral("Turn VFO knob to acquire Icom CI-V address"));
        break;
    case Cmd::CivFound:
        if (!packet.Data.isEmpty()) {
            const QString address =
                QString::fromLatin1(PacketCodec::HexByte(quint8(packet.Data[0])));
            // A notice that arrives while this one is open takes the dialog and returns first;
            // the field then keeps the address the user was told last.
            const int notice = ++m_civNotices;
            m_target.ShowNotice(QStringLiteral("Icom CI-V address set to ") + address);
            if (notice == m_civNotices)
                m_target.SetCIVText(address);
        }
        break;
    case Cmd::FirmwareVersion:
        m_target.ShowFirmwareVersion(QStringLiteral("ZT-3 Firmware Version:  ") +
                                     QString::fromLatin1(packet.Data));
        break;
    case Cmd::AntennaName:
    case Cmd::AntennaNameUpdated:
        m_target.ParseAntennaName(packet);
        break;
    default:
        break;
    }
}

void TDispatcher::LinkReply(const TNetPacket& packet) {
    if (packet.Data.isEmpty() || quint8(packet.Data[0]) != 2)
        return;
    // A sequence that outlived its port says nothing about the link now in use.
    if (m_supervisor.LinkState == lsConnecting && RunConnectSequence && !ConnectSequence())
        return;
    m_supervisor.LinkReplyAccepted();
}

// Loads every page once the device has answered. Replies, ticks and further link replies are
// handled during the pauses; a link reply that still finds the link connecting runs a sequence
// of its own nested in the pause. The user may leave the port during a pause ("Disable" or
// another port), or the device may vanish with its adapter; the sequence then ends there,
// sending nothing more, and the link is not marked connected.
bool TDispatcher::ConnectSequence() {
    const int session = m_supervisor.Session();
    const auto pause = [this, session] {
        m_link.WaitTicks(kConnectSequencePauseTicks);
        return m_supervisor.Session() == session && !m_link.Serial.Lost();
    };
    if (!pause())
        return false;
    m_target.btnRadioLoadClick();
    if (!pause())
        return false;
    m_target.btnLoadAntennasClick();
    if (!pause())
        return false;
    m_target.btnLoadNamesClick();
    if (!pause())
        return false;
    m_target.btnLoadBandLimitsClick();
    if (!pause())
        return false;
    m_target.btnLoadSegmentsClick();
    return true;
}

void TDispatcher::DefaultsAcknowledged(const TNetPacket& packet) {
    if (packet.Data.isEmpty())
        return;
    const int group = quint8(packet.Data[0]);
    const char* line = DefaultsLogLine(group);
    if (!line)
        return;
    m_target.AppendLog(QString::fromLatin1(line));
    // Only the antenna assignments come back with the acknowledgement.
    if (group == 2)
        m_target.ParseAntennaData(packet);
    m_target.DefaultsConfirmed(group);
}
