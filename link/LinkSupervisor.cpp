// Link supervision by ticks.
#include "LinkSupervisor.h"

#include "DeviceLink.h"
#include "PortNames.h"

QStringList TLinkSupervisor::CurrentPortList() const {
    const QString text = PortNamesText ? PortNamesText() : SystemPortList.PortNamesText();
    QStringList list = PortNames::SplitPortNames(text);
    list.prepend(QStringLiteral("Disable"));
    return list;
}

void TLinkSupervisor::Tick() {
    const TLinkState before = LinkState;
    const bool lost = m_link.Serial.Lost();
    const bool portGone = m_link.Serial.Active() && lost;
    if (portGone) {
        // No reply can come over a port that is gone: the link ends now, not at the time-out.
        LinkTimeout = 0;
        ConnectAttempts = 0;
        LinkState = lsDisconnected;
    } else if (LinkTimeout > 0) {
        --LinkTimeout;
    } else {
        LinkState = lsDisconnected;
    }
    if (before == lsConnected && LinkState == lsDisconnected) {
        const QString port = m_link.Serial.Device();
        // The line knows what went: an adapter unplugged, or a server and why.
        LinkLostReason = portGone
                             ? QStringLiteral("Link lost: ") + m_link.Serial.LostReason()
                             : QStringLiteral("Link lost: no reply from the device on %1 for %2 s")
                                   .arg(port)
                                   .arg(kLinkTimeoutTicks * kTickMs / 1000);
        m_linkWasLost = true;
    }

    // A network line that comes back by itself is polled at once, not at the next round.
    if (m_lineWasLost && !lost && m_link.Serial.Active())
        PollCountdown = 0;
    m_lineWasLost = lost;

    if (PollCountdown > 0) {
        --PollCountdown;
        return;
    }

    // The list box is refilled only when the number of ports changes, so that a selection
    // survives the periodic refresh.
    PortList = CurrentPortList();
    if (PortListEntryCount && ReplacePortList && PortListEntryCount() != PortList.size())
        ReplacePortList(PortList);

    if (LinkState == lsConnecting) {
        PollCountdown = kConnectingPollTicks;
        if (ConnectAttempts > 0) {
            --ConnectAttempts;
            if (m_link.Serial.Active())
                m_link.SendPacket(m_link.DeviceAddress, kPollCommand);
        } else {
            LinkState = lsDisconnected;
            NoAnswerReason =
                QStringLiteral("No answer from the device on %1. Likely causes: the wrong port, "
                               "the device switched off, or a device waiting in its boot loader "
                               "after an interrupted update (run the update again).")
                    .arg(m_link.Serial.Device());
        }
    } else {
        PollCountdown = kConnectedPollTicks;
        if (m_link.Serial.Active())
            m_link.SendPacket(m_link.DeviceAddress, kPollCommand);
    }
}

void TLinkSupervisor::ClosePort() {
    ++m_session;
    m_lineWasLost = false;
    m_linkWasLost = false;
    m_link.Serial.Close();
}

TConnectResult TLinkSupervisor::Connect(const QString& port, int radioIndex, QString* error) {
    const int session = ++m_session;
    m_lineWasLost = false;
    NoAnswerReason.clear();
    m_linkWasLost = false;
    m_link.Serial.SetDevice(port);
    const bool opened = m_link.Serial.Open(error);
    // A network port's open waits in the event loop; a port picked meanwhile is not ours to
    // touch.
    if (session != m_session)
        return {opened, session};
    if (!opened) {
        LinkState = lsDisconnected;
        return {false, session};
    }
    LinkTimeout = kLinkTimeoutTicks;
    PollCountdown = 0;
    LinkState = lsConnecting;
    m_link.DeviceAddress = quint8(0x28 + radioIndex + 1);
    ConnectAttempts = kConnectAttempts;
    return {true, session};
}

void TLinkSupervisor::LinkReplyAccepted() {
    if (m_linkWasLost && LinkState != lsConnected) {
        m_linkWasLost = false;
        LinkBackNote =
            QStringLiteral("Link back: the device on %1 answers again").arg(m_link.Serial.Device());
    }
    LinkState = lsConnected;
    LinkTimeout = kLinkTimeoutTicks;
}
