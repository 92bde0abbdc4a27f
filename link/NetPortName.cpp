// Reading the network port names.
#include "NetPortName.h"

#include <QHostAddress>
#include <QUrl>

namespace NetPortName {
namespace {

const QLatin1String kRfc2217("rfc2217://");
const QLatin1String kRawTcp("tcp://");

// A port number as written: digits alone, from 1 to 65535.
quint16 PortNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 5)
        return 0;
    for (const QChar c : text)
        if (!c.isDigit() || c.unicode() > 0x7F)
            return 0;
    const int number = text.toInt();
    return number >= 1 && number <= 65535 ? quint16(number) : 0;
}

} // namespace

bool IsNetPortName(const QString& name) {
    return name.startsWith(kRfc2217, Qt::CaseInsensitive) ||
           name.startsWith(kRawTcp, Qt::CaseInsensitive);
}

bool Parse(const QString& name, TNetPortName* out, QString* error) {
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1 is not a network port: %2 (rfc2217://HOST:PORT or "
                                    "tcp://HOST:PORT)")
                         .arg(name, why);
        return false;
    };
    if (!IsNetPortName(name))
        return refuse(QStringLiteral("no rfc2217:// or tcp:// in front"));
    const bool rfc2217 = name.startsWith(kRfc2217, Qt::CaseInsensitive);
    QString authority = name.mid(rfc2217 ? kRfc2217.size() : kRawTcp.size());
    if (authority.endsWith(QLatin1Char('/')))
        authority.chop(1);
    for (const QChar c : authority)
        if (c.isSpace())
            return refuse(QStringLiteral("a blank in the name"));
    if (authority.contains(QLatin1Char('/')) || authority.contains(QLatin1Char('?')) ||
        authority.contains(QLatin1Char('#')) || authority.contains(QLatin1Char('@')))
        return refuse(QStringLiteral("only a host and a port may follow the scheme"));
    QString host;
    QString portText;
    bool hasPort = false;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return refuse(QStringLiteral("no ] after the IPv6 address"));
        host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return refuse(QStringLiteral("only a port may follow the IPv6 address"));
        hasPort = !after.isEmpty();
        portText = after.mid(1);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return refuse(QStringLiteral("%1 is no IPv6 address").arg(host));
    } else {
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        host = colon < 0 ? authority : authority.left(colon);
        hasPort = colon >= 0;
        portText = authority.mid(colon + 1);
        if (host.contains(QLatin1Char(':')))
            return refuse(QStringLiteral("an IPv6 address goes in brackets"));
    }
    if (host.isEmpty())
        return refuse(QStringLiteral("no host"));
    const quint16 port = hasPort ? PortNumber(portText) : 0;
    if (port == 0)
        return refuse(hasPort && !portText.isEmpty()
                          ? QStringLiteral("%1 is no port number from 1 to 65535").arg(portText)
                          : QStringLiteral("no port number from 1 to 65535"));
    // The host's characters as a URL allows them (a name, or an address).
    QUrl url;
    url.setHost(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refuse(QStringLiteral("%1 is no host name or address").arg(host));
    TNetPortName parsed;
    parsed.Kind = rfc2217 ? TNetPortName::nkRfc2217 : TNetPortName::nkRawTcp;
    parsed.Host = url.host();
    parsed.Port = port;
    if (out)
        *out = parsed;
    return true;
}

} // namespace NetPortName
