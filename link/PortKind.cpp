// The one check of a port name.
#include "PortKind.h"

#include <QRegularExpression>

namespace PortKind {

TPortKind Of(const QString& name, QString* why, TNetPortName* address) {
    const auto malformed = [&](const QString& what) {
        if (why)
            *why = what;
        return TPortKind::Malformed;
    };
    if (name.isEmpty())
        return malformed(QStringLiteral("no port named (a device path, rfc2217://HOST:PORT or "
                                        "tcp://HOST:PORT)"));
    if (name.front().isSpace() || name.back().isSpace())
        return malformed(QStringLiteral("\"%1\" is not a port: a blank at %2 of the name")
                             .arg(name, name.front().isSpace() ? QStringLiteral("the start")
                                                               : QStringLiteral("the end")));
    if (NetPortName::IsNetPortName(name)) {
        QString error;
        if (!NetPortName::Parse(name, address, &error))
            return malformed(error);
        return TPortKind::Network;
    }
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    if (const QRegularExpressionMatch match = scheme.match(name); match.hasMatch())
        return malformed(QStringLiteral("%1 is not a port: %2:// is not a kind of port here (a "
                                        "device path, rfc2217://HOST:PORT or tcp://HOST:PORT)")
                             .arg(name, match.captured(1)));
    return TPortKind::Local;
}

} // namespace PortKind
