// Decodes each received line and routes the message by its command code: the link reply with
// the connect sequence, the defaults acknowledgements and the device's notices are handled
// here; configuration data goes to the page that owns it.
#pragma once

#include "NetPacket.h"

#include <QString>

class TDeviceLink;
class TLinkSupervisor;

// What the window offers the dispatcher: the message log, the notice dialog, the status bar and
// the pages' reply handlers and Load requests.
class TDispatchTarget {
public:
    virtual ~TDispatchTarget() = default;

    virtual void AppendLog(const QString& line) = 0;
    // Shows the notice modally; returns when the user has closed it.
    virtual void ShowNotice(const QString& text) = 0;
    virtual void SetCIVText(const QString& text) = 0;
    virtual void ShowFirmwareVersion(const QString& text) = 0;

    virtual void ParseRadioConfig(const TNetPacket& packet) = 0;
    virtual void ParseAntennaName(const TNetPacket& packet) = 0;
    virtual void ParseAntennaData(const TNetPacket& packet) = 0;
    virtual void ParseRelayData(const TNetPacket& packet) = 0;
    virtual void ParseBandLimit(const TNetPacket& packet) = 0;
    virtual void ParseSegment(const TNetPacket& packet) = 0;
    // The device confirmed (0xA1) that group 1..6 holds its factory values again; called after
    // the confirmation's own line and values.
    virtual void DefaultsConfirmed(int group) { (void)group; }

    // The Load requests that the connect sequence sends, in this order.
    virtual void btnRadioLoadClick() = 0;
    virtual void btnLoadAntennasClick() = 0;
    virtual void btnLoadNamesClick() = 0;
    virtual void btnLoadBandLimitsClick() = 0;
    virtual void btnLoadSegmentsClick() = 0;
};

class TDispatcher {
public:
    static constexpr int kConnectSequencePauseTicks = 5;

    TDispatcher(TDeviceLink& link, TLinkSupervisor& supervisor, TDispatchTarget& target)
        : m_link(link), m_supervisor(supervisor), m_target(target) {}

    // Whether a link reply that finds the link connecting runs the connect sequence (the
    // window's way). Off, the reply only marks the link connected, and the caller loads the
    // groups itself, one after the other as their answers come in.
    bool RunConnectSequence = true;

    // One received line. Lines that do not decode, come from another address or carry an
    // unknown code are ignored without a word.
    void ParseData(const QByteArray& line);

    // Routing of an already decoded packet.
    void Dispatch(const TNetPacket& packet);

private:
    void LinkReply(const TNetPacket& packet);
    void DefaultsAcknowledged(const TNetPacket& packet);
    // False when the port was closed, replaced or lost during one of the pauses.
    bool ConnectSequence();

    TDeviceLink& m_link;
    TLinkSupervisor& m_supervisor;
    TDispatchTarget& m_target;
    // Counts the CI-V address notices shown, so that only the last one sets edCIV.
    int m_civNotices = 0;
};
