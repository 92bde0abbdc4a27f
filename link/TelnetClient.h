// The client side of a telnet connection to a serial server, with the com-port option of
// RFC 2217: bytes from the server in, the device's data and the replies to send out. No socket
// here, so that every byte a server may send can be tried on it alone.
#pragma once

#include "LineCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Telnet {
constexpr quint8 SE = 240;
constexpr quint8 NOP = 241;
constexpr quint8 SB = 250;
constexpr quint8 WILL = 251;
constexpr quint8 WONT = 252;
constexpr quint8 DO = 253;
constexpr quint8 DONT = 254;
constexpr quint8 IAC = 255;

constexpr quint8 BINARY = 0;
constexpr quint8 ECHO = 1;
constexpr quint8 SGA = 3;
constexpr quint8 COM_PORT = 44;

// Com-port commands of the client; the server answers each with the command plus 100.
constexpr quint8 SET_BAUDRATE = 1;
constexpr quint8 SET_DATASIZE = 2;
constexpr quint8 SET_PARITY = 3;
constexpr quint8 SET_STOPSIZE = 4;
constexpr quint8 SET_CONTROL = 5;
constexpr quint8 FLOWCONTROL_SUSPEND = 8;
constexpr quint8 FLOWCONTROL_RESUME = 9;
constexpr quint8 SERVER_OFFSET = 100;
} // namespace Telnet

class TTelnetClient : public TLineCodec {
public:
    // A subnegotiation longer than this is no com-port message; its rest is dropped unread.
    static constexpr int kLongestSubnegotiation = 64;
    // The speed request and the four framing requests, their values without a 0xFF.
    static constexpr int kSettingsLength = 10 + 4 * 7;

    // What the client says first: binary both ways and the com-port option. Each is in effect
    // only once the server has agreed to it.
    QByteArray Greeting();
    QByteArray Start(int baud) override { return Greeting() + RequestSpeed(baud); }

    // Decodes bytes from the server: returns the device's data; replies to the server's
    // requests are appended to reply. Never more reply bytes than bytes in, whatever comes,
    // but for the line's settings and the speed asked for, sent once the server has agreed to
    // the com-port option (kSettingsLength).
    QByteArray Receive(const QByteArray& bytes, QByteArray* reply) override;

    // The device's data as it goes to the server: 0xFF doubled, and CR followed by NUL while the
    // server has not agreed to binary from us.
    QByteArray Encode(const QByteArray& data) const override;

    bool ControlsSpeed() const override { return true; }
    // Asks for a line speed: the request bytes to send (empty while the server has not yet
    // agreed to the com-port option: then it goes out as soon as it has, with the line's
    // framing). Until the server confirms it, SpeedPending is true; the server's answers are
    // matched to the requests in the order they were sent.
    QByteArray RequestSpeed(int baud) override;
    bool SpeedPending() const override { return !m_requestedBauds.isEmpty(); }
    // The speed the server last confirmed; 0 before the first confirmation.
    int ConfirmedBaud() const { return m_confirmedBaud; }
    // The server answered a speed other than the one asked for, or refused the com-port
    // option: the line's speed cannot be set.
    bool SpeedRefused() const { return m_speedRefused; }
    bool ComPortRefused() const { return m_comPort == opNo && m_comPortAsked; }
    bool ComPortAccepted() const { return m_comPort == opYes; }
    QString Refusal() const override;

    // Both directions binary: agreed by the server, not only asked for.
    bool Binary() const override { return m_binaryUs == opYes && m_binaryHim == opYes; }
    bool Suspended() const override { return m_suspended; }

private:
    enum TState { stData, stIac, stVerb, stSb, stSbIac };
    // An option's state on one side as RFC 1143 keeps it: asked for and not yet answered is
    // neither on nor off.
    enum TOption { opNo, opWantYes, opYes, opWantNo };

    void Negotiate(quint8 verb, quint8 option, QByteArray* reply);
    void NegotiateOption(TOption* state, bool enable, quint8 yes, quint8 no, quint8 option,
                         QByteArray* reply);
    void Subnegotiation();
    QByteArray SpeedRequestBytes(int baud) const;
    QByteArray LineSettingsBytes() const;

    TState m_state = stData;
    quint8 m_verb = 0;
    QByteArray m_sb;
    bool m_sbTooLong = false;
    bool m_crFromServer = false; // a CR came last, outside binary

    TOption m_binaryUs = opNo;  // we send binary
    TOption m_binaryHim = opNo; // the server sends binary
    TOption m_sgaUs = opNo;
    TOption m_sgaHim = opNo;
    TOption m_comPort = opNo; // the com-port option on our side
    bool m_comPortAsked = false;
    bool m_settingsSent = false;
    bool m_suspended = false;

    QList<int> m_requestedBauds; // sent, or to be sent, and not yet answered
    int m_confirmedBaud = 0;
    bool m_speedRefused = false;
    int m_refusedBaud = 0;
    QList<quint8> m_framingAsked; // framing commands not yet answered, in order
    QString m_framingRefused;
};
