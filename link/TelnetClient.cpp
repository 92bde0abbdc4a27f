// Telnet decoding and option negotiation for a serial server's line. Each option is agreed
// once: a request for a state that holds already is not answered, so that two sides cannot
// answer each other for ever, and an option not used here is refused.
#include "TelnetClient.h"

using namespace Telnet;

namespace {

constexpr char kCR = 0x0D;

void AppendCommand(QByteArray* out, quint8 verb, quint8 option) {
    out->append(char(IAC));
    out->append(char(verb));
    out->append(char(option));
}

QByteArray ComPortCommand(quint8 command, const QByteArray& value) {
    QByteArray out;
    out.append(char(IAC));
    out.append(char(SB));
    out.append(char(COM_PORT));
    out.append(char(command));
    for (const char c : value) {
        out.append(c);
        if (quint8(c) == IAC)
            out.append(c);
    }
    out.append(char(IAC));
    out.append(char(SE));
    return out;
}

} // namespace

QByteArray TTelnetClient::Greeting() {
    // Asked now, so that the server's agreement needs no answer.
    m_binaryToServer = true;
    m_binaryFromServer = true;
    QByteArray out;
    AppendCommand(&out, WILL, BINARY);
    AppendCommand(&out, DO, BINARY);
    AppendCommand(&out, WILL, COM_PORT);
    return out;
}

QByteArray TTelnetClient::Encode(const QByteArray& data) const {
    QByteArray out;
    out.reserve(data.size() + data.size() / 8 + 4);
    for (const char c : data) {
        out.append(c);
        if (quint8(c) == IAC)
            out.append(c);
        else if (c == kCR && !m_binaryToServer)
            out.append('\0');
    }
    return out;
}

QByteArray TTelnetClient::Receive(const QByteArray& bytes, QByteArray* reply) {
    QByteArray data;
    for (const char ch : bytes) {
        const quint8 c = quint8(ch);
        switch (m_state) {
        case stData:
            if (c == IAC) {
                m_state = stIac;
                break;
            }
            // Outside binary a lone CR comes as CR NUL.
            if (!(c == 0 && m_crFromServer && !m_binaryFromServer))
                data.append(ch);
            m_crFromServer = ch == kCR;
            break;
        case stIac:
            m_state = stData;
            if (c == IAC) {
                data.append(ch);
                m_crFromServer = false;
            } else if (c >= WILL) {
                m_verb = c;
                m_state = stVerb;
            } else if (c == SB) {
                m_sb.clear();
                m_sbTooLong = false;
                m_state = stSb;
            }
            // NOP, go-ahead, data mark, break and the rest carry nothing for the line.
            break;
        case stVerb:
            Negotiate(m_verb, c, reply);
            m_state = stData;
            break;
        case stSb:
            if (c == IAC)
                m_state = stSbIac;
            else if (m_sb.size() < kLongestSubnegotiation)
                m_sb.append(ch);
            else
                m_sbTooLong = true;
            break;
        case stSbIac:
            if (c == IAC) {
                if (m_sb.size() < kLongestSubnegotiation)
                    m_sb.append(ch);
                else
                    m_sbTooLong = true;
                m_state = stSb;
            } else if (c == SE) {
                if (!m_sbTooLong)
                    Subnegotiation(reply);
                m_state = stData;
            } else {
                // A command inside a subnegotiation ends it unheard; the command counts.
                m_state = stIac;
                const char again[] = {char(c)};
                data += Receive(QByteArray(again, 1), reply);
            }
            break;
        }
    }
    return data;
}

void TTelnetClient::Negotiate(quint8 verb, quint8 option, QByteArray* reply) {
    const bool enable = verb == WILL || verb == DO;
    const bool serverSide = verb == WILL || verb == WONT; // the option on the server's side
    bool* agreed = nullptr;
    if (option == BINARY)
        agreed = serverSide ? &m_binaryFromServer : &m_binaryToServer;
    else if (option == SGA)
        agreed = serverSide ? &m_sgaFromServer : &m_sgaToServer;
    else if (option == COM_PORT && !serverSide)
        agreed = &m_comPortAccepted;

    if (!agreed) {
        // Not used here: refused, and a refusal of it needs no answer.
        if (enable)
            AppendCommand(reply, serverSide ? DONT : WONT, option);
        return;
    }
    if (option == COM_PORT) {
        // Asked for in the greeting: the server's DO is its answer, and its DONT a refusal that
        // needs no answer unless it takes back an agreement. Either way its DONT is final.
        if (m_comPortRefused || (enable && m_comPortAccepted))
            return;
        if (!enable) {
            if (m_comPortAccepted)
                AppendCommand(reply, WONT, COM_PORT);
            m_comPortAccepted = false;
            m_comPortRefused = true;
            if (m_requestedBaud > 0) {
                m_requestedBaud = 0;
                m_speedRefused = true;
            }
            return;
        }
        m_comPortAccepted = true;
        if (m_requestedBaud > 0)
            reply->append(SpeedRequestBytes());
        reply->append(LineSettingsBytes());
        return;
    }
    if (*agreed == enable)
        return;
    *agreed = enable;
    if (serverSide)
        AppendCommand(reply, enable ? DO : DONT, option);
    else
        AppendCommand(reply, enable ? WILL : WONT, option);
}

void TTelnetClient::Subnegotiation(QByteArray* reply) {
    (void)reply;
    if (m_sb.size() < 2 || quint8(m_sb.at(0)) != COM_PORT || !m_comPortAccepted)
        return;
    // Only the answer to a speed asked for matters; line-state and modem-state notices, and the
    // answers to the framing, are the server's business.
    if (quint8(m_sb.at(1)) != SERVER_OFFSET + SET_BAUDRATE || m_sb.size() != 6 ||
        m_requestedBaud == 0)
        return;
    const quint32 baud = quint32(quint8(m_sb.at(2))) << 24 | quint32(quint8(m_sb.at(3))) << 16 |
                         quint32(quint8(m_sb.at(4))) << 8 | quint32(quint8(m_sb.at(5)));
    if (baud == quint32(m_requestedBaud))
        m_confirmedBaud = m_requestedBaud;
    else
        m_speedRefused = true;
    m_requestedBaud = 0;
}

QByteArray TTelnetClient::RequestSpeed(int baud) {
    m_speedRefused = false;
    if (m_comPortRefused) {
        m_speedRefused = true;
        return {};
    }
    m_requestedBaud = baud;
    return m_comPortAccepted ? SpeedRequestBytes() : QByteArray();
}

QByteArray TTelnetClient::SpeedRequestBytes() const {
    const quint32 baud = quint32(m_requestedBaud);
    const char value[] = {char(baud >> 24), char(baud >> 16), char(baud >> 8), char(baud)};
    return ComPortCommand(SET_BAUDRATE, QByteArray(value, 4));
}

QByteArray TTelnetClient::LineSettingsBytes() const {
    // 8 data bits, no parity, one stop bit, no flow control: the device's framing.
    return ComPortCommand(SET_DATASIZE, QByteArray(1, char(8))) +
           ComPortCommand(SET_PARITY, QByteArray(1, char(1))) +
           ComPortCommand(SET_STOPSIZE, QByteArray(1, char(1))) +
           ComPortCommand(SET_CONTROL, QByteArray(1, char(1)));
}
