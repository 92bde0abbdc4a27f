// Telnet decoding and option negotiation for a serial server's line. Options follow RFC 1143:
// a request for a state that holds already is not answered, so that two sides cannot answer
// each other for ever, the answer to our own request needs none, and an option not used here
// is refused.
#include "TelnetClient.h"

using namespace Telnet;

namespace {

constexpr char kCR = 0x0D;

// What the line's framing is asked for, command and value: 8 data bits, no parity, one stop
// bit, no flow control, the device's framing.
struct TFraming {
    quint8 Command;
    quint8 Value;
    const char* Name;
};
constexpr TFraming kFraming[] = {
    {SET_DATASIZE, 8, "8 data bits"},
    {SET_PARITY, 1, "no parity"},
    {SET_STOPSIZE, 1, "1 stop bit"},
    {SET_CONTROL, 1, "no flow control"},
};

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
    m_binaryUs = opWantYes;
    m_binaryHim = opWantYes;
    m_comPort = opWantYes;
    m_comPortAsked = true;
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
        else if (c == kCR && m_binaryUs != opYes)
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
            if (!(c == 0 && m_crFromServer && m_binaryHim != opYes))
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
                    Subnegotiation();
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

// One side of one option that this client takes whenever the server offers or asks for it.
// yes and no are the verbs of our answer (WILL/WONT for our side, DO/DONT for the server's).
void TTelnetClient::NegotiateOption(TOption* state, bool enable, quint8 yes, quint8 no,
                                    quint8 option, QByteArray* reply) {
    switch (*state) {
    case opNo:
        if (!enable)
            return; // off already
        *state = opYes;
        AppendCommand(reply, yes, option);
        return;
    case opYes:
        if (enable)
            return; // on already
        *state = opNo;
        AppendCommand(reply, no, option);
        return;
    case opWantYes:
        // The answer to our request: agreement or refusal, neither answered.
        *state = enable ? opYes : opNo;
        return;
    case opWantNo:
        *state = opNo;
        return;
    }
}

void TTelnetClient::Negotiate(quint8 verb, quint8 option, QByteArray* reply) {
    const bool enable = verb == WILL || verb == DO;
    const bool serverSide = verb == WILL || verb == WONT; // the option on the server's side
    const quint8 yes = serverSide ? DO : WILL;
    const quint8 no = serverSide ? DONT : WONT;
    TOption* state = nullptr;
    if (option == BINARY)
        state = serverSide ? &m_binaryHim : &m_binaryUs;
    else if (option == SGA)
        state = serverSide ? &m_sgaHim : &m_sgaUs;
    else if (option == COM_PORT && !serverSide)
        state = &m_comPort;
    if (!state) {
        // Not used here: refused, and a refusal of it needs no answer.
        if (enable)
            AppendCommand(reply, no, option);
        return;
    }
    const TOption was = *state;
    NegotiateOption(state, enable, yes, no, option, reply);
    if (state != &m_comPort)
        return;
    if (was != opYes && m_comPort == opYes) {
        // Agreed: the speeds asked for, then the line's framing, once for the connection.
        for (const int baud : m_requestedBauds)
            reply->append(SpeedRequestBytes(baud));
        if (!m_settingsSent) {
            m_settingsSent = true;
            reply->append(LineSettingsBytes());
            for (const TFraming& f : kFraming)
                m_framingAsked << f.Command;
        }
        m_speedRefused = false;
    } else if (was != opNo && m_comPort == opNo && !m_requestedBauds.isEmpty()) {
        // Refused, or taken back: no speed can be set.
        m_refusedBaud = m_requestedBauds.first();
        m_requestedBauds.clear();
        m_speedRefused = true;
    }
}

void TTelnetClient::Subnegotiation() {
    if (m_sb.size() < 2 || quint8(m_sb.at(0)) != COM_PORT || m_comPort != opYes)
        return;
    const quint8 command = quint8(m_sb.at(1));
    if (command == SERVER_OFFSET + FLOWCONTROL_SUSPEND && m_sb.size() == 2) {
        m_suspended = true;
        return;
    }
    if (command == SERVER_OFFSET + FLOWCONTROL_RESUME && m_sb.size() == 2) {
        m_suspended = false;
        return;
    }
    for (const TFraming& f : kFraming) {
        if (command != SERVER_OFFSET + f.Command || m_sb.size() != 3)
            continue;
        // The server's answer says what it set; an answer we did not ask for is a notice.
        if (!m_framingAsked.removeOne(f.Command))
            return;
        if (quint8(m_sb.at(2)) != f.Value && m_framingRefused.isEmpty())
            m_framingRefused = QStringLiteral("the server does not set its line to %1 (it "
                                              "answered %2)")
                                   .arg(QLatin1String(f.Name))
                                   .arg(quint8(m_sb.at(2)));
        return;
    }
    // Line-state and modem-state notices are the server's business; only the answer to a
    // speed asked for matters.
    if (command != SERVER_OFFSET + SET_BAUDRATE || m_sb.size() != 6 || m_requestedBauds.isEmpty())
        return;
    const quint32 baud = quint32(quint8(m_sb.at(2))) << 24 | quint32(quint8(m_sb.at(3))) << 16 |
                         quint32(quint8(m_sb.at(4))) << 8 | quint32(quint8(m_sb.at(5)));
    const int asked = m_requestedBauds.takeFirst();
    if (baud == quint32(asked)) {
        m_confirmedBaud = asked;
        return;
    }
    m_refusedBaud = asked;
    m_speedRefused = true;
    m_requestedBauds.clear();
}

QByteArray TTelnetClient::RequestSpeed(int baud) {
    m_speedRefused = false;
    if (ComPortRefused()) {
        m_speedRefused = true;
        m_refusedBaud = baud;
        return {};
    }
    m_requestedBauds << baud;
    return m_comPort == opYes ? SpeedRequestBytes(baud) : QByteArray();
}

QString TTelnetClient::Refusal() const {
    if (ComPortRefused())
        return QStringLiteral("the server does not offer RFC 2217 control of the line (tcp:// "
                              "carries the bytes alone)");
    if (m_speedRefused)
        return QStringLiteral("the server refused %1 baud").arg(m_refusedBaud);
    return m_framingRefused;
}

QByteArray TTelnetClient::SpeedRequestBytes(int baud) const {
    const quint32 value = quint32(baud);
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return ComPortCommand(SET_BAUDRATE, QByteArray(bytes, 4));
}

QByteArray TTelnetClient::LineSettingsBytes() const {
    QByteArray out;
    for (const TFraming& f : kFraming)
        out += ComPortCommand(f.Command, QByteArray(1, char(f.Value)));
    return out;
}
