// The client side of a telnet connection to a serial server, with the com-port option of
// RFC 2217: bytes from the server in, the device's data and the replies to send out. No socket
// here, so that every byte a server may send can be tried on it alone.
#pragma once

#include <QByteArray>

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
constexpr quint8 SERVER_OFFSET = 100;
} // namespace Telnet

class TTelnetClient {
public:
    // A subnegotiation longer than this is no com-port message; its rest is dropped unread.
    static constexpr int kLongestSubnegotiation = 64;
    // The speed request and the four framing requests, their values without a 0xFF.
    static constexpr int kSettingsLength = 10 + 4 * 7;

    // What the client says first: binary both ways and the com-port option.
    QByteArray Greeting();

    // Decodes bytes from the server: returns the device's data; replies to the server's
    // requests are appended to reply. Never more reply bytes than bytes in, whatever comes,
    // but for the line's settings and the speed asked for, sent once the server has agreed to
    // the com-port option (kSettingsLength).
    QByteArray Receive(const QByteArray& bytes, QByteArray* reply);

    // The device's data as it goes to the server: 0xFF doubled, and CR followed by NUL while the
    // server has not agreed to binary from us.
    QByteArray Encode(const QByteArray& data) const;

    // Asks for a line speed: the request bytes to send (empty while the server has not yet
    // agreed to the com-port option: then it goes out as soon as it has, with the line's
    // framing). Until the server confirms it, SpeedPending is true.
    QByteArray RequestSpeed(int baud);
    bool SpeedPending() const { return m_requestedBaud > 0; }
    // The speed the server last confirmed; 0 before the first confirmation.
    int ConfirmedBaud() const { return m_confirmedBaud; }
    // The server answered a speed other than the one asked for, or refused the com-port
    // option: the line's speed cannot be set.
    bool SpeedRefused() const { return m_speedRefused; }
    bool ComPortRefused() const { return m_comPortRefused; }
    bool ComPortAccepted() const { return m_comPortAccepted; }

    // Both directions binary.
    bool Binary() const { return m_binaryToServer && m_binaryFromServer; }

private:
    enum TState { stData, stIac, stVerb, stSb, stSbIac };

    void Negotiate(quint8 verb, quint8 option, QByteArray* reply);
    void Subnegotiation(QByteArray* reply);
    QByteArray SpeedRequestBytes() const;
    QByteArray LineSettingsBytes() const;

    TState m_state = stData;
    quint8 m_verb = 0;
    QByteArray m_sb;
    bool m_sbTooLong = false;
    bool m_crFromServer = false; // a CR came last, outside binary

    // What each side has agreed to.
    bool m_binaryToServer = false;   // we send binary
    bool m_binaryFromServer = false; // the server sends binary
    bool m_sgaFromServer = false;
    bool m_sgaToServer = false;
    bool m_comPortAccepted = false;
    bool m_comPortRefused = false;

    int m_requestedBaud = 0;
    int m_confirmedBaud = 0;
    bool m_speedRefused = false;
};
