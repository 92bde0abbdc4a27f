// Port names that stand for a serial line behind a network server: rfc2217://HOST:PORT (telnet
// with the com-port option, which can set the line's speed) and tcp://HOST:PORT (the bytes
// alone). HOST is a name, an IPv4 address or an IPv6 address in brackets.
#pragma once

#include <QString>

struct TNetPortName {
    enum TKind { nkNone, nkRfc2217, nkRawTcp };
    TKind Kind = nkNone;
    QString Host;
    quint16 Port = 0;
};

namespace NetPortName {

// True for a name that begins with one of the two schemes: such a name is never a file path,
// even where Parse refuses it.
bool IsNetPortName(const QString& name);

// Splits a network port name; false, with error saying what is wrong, when it is none or is
// malformed.
bool Parse(const QString& name, TNetPortName* out, QString* error = nullptr);

} // namespace NetPortName
