// Keeps the link to the device: opens the chosen port, polls, counts the connect attempts and
// the time-out, and refreshes the list of ports. Driven by the 50 ms tick.
#pragma once

#include "MessageCodes.h"
#include "PortListCache.h"

#include <QString>
#include <QStringList>

#include <functional>

class TDeviceLink;

enum TLinkState { lsDisconnected, lsConnecting, lsUpdating, lsConnected };

// What a Connect did: whether the port opened, and the session it began. An open that waits
// (a network port) runs events, and a port picked meanwhile begins a newer session: whoever
// called Connect then has nothing more to do with the port.
struct TConnectResult {
    bool Opened = false;
    int Session = 0;
    explicit operator bool() const { return Opened; }
};

class TLinkSupervisor {
public:
    static constexpr quint8 kPollCommand = Cmd::Poll;
    static constexpr int kTickMs = 50;
    static constexpr int kLinkTimeoutTicks = 300;
    static constexpr int kConnectAttempts = 5;
    static constexpr int kConnectingPollTicks = 3; // a poll every 4 ticks
    static constexpr int kConnectedPollTicks = 45; // a poll every 46 ticks

    explicit TLinkSupervisor(TDeviceLink& link) : m_link(link) {}

    TLinkState LinkState = lsDisconnected;
    int LinkTimeout = 0;
    int PollCountdown = 0;
    int ConnectAttempts = 0;
    QStringList PortList;
    // What was lost and why, set when a link that was up goes down by itself (the port gone,
    // or no reply for the time-out); the window says it once and clears it.
    QString LinkLostReason;
    // Set when the connect polls of a port just opened all go unanswered: what the likely
    // causes are, since the red indicator alone looks the same for each. Said once, cleared.
    QString NoAnswerReason;
    // Set when such a lost link answers again on the same port; said once and cleared alike.
    QString LinkBackNote;

    // Where the port names come from; the system's list unless a test sets its own.
    std::function<QString()> PortNamesText;
    // The system's list, looked up again only after the system reported a change.
    mutable TPortListCache SystemPortList;
    // The list box of port names: how many entries it holds, and replacing them.
    std::function<int()> PortListEntryCount;
    std::function<void(const QStringList&)> ReplacePortList;

    // The link's share of one tick: time-out, poll countdown, port-list refresh and poll.
    void Tick();

    // Opens port and starts connecting to the device of radio number radioIndex + 1 (a radio
    // index of -1, no selection, gives the address 0x28). Returns false, with the port closed
    // and error set, when the port cannot be opened.
    TConnectResult Connect(const QString& port, int radioIndex, QString* error = nullptr);

    // "Disable" entry plus the ports present.
    QStringList CurrentPortList() const;

    // Closes the port the user leaves. Whatever waits on behalf of that port (a connect
    // sequence) learns from Session that the port is no longer its own.
    void ClosePort();

    // Changes with every port opened by Connect and every ClosePort.
    int Session() const { return m_session; }

    // An accepted link reply: the link counts as connected for another time-out.
    void LinkReplyAccepted();

private:
    TDeviceLink& m_link;
    int m_session = 0;
    bool m_lineWasLost = false;
    bool m_linkWasLost = false; // LinkLostReason was set for the port in use
};
