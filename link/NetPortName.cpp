// Reading the network port names.
#include "NetPortName.h"

#include <QHostAddress>
#include <QUrl>

namespace NetPortName {
namespace {

const QLatin1String kRfc2217("rfc2217://");
const QLatin1String kRawTcp("tcp://");

} // namespace

bool IsNetPortName(const QString& name) {
    return name.startsWith(kRfc2217, Qt::CaseInsensitive) ||
           name.startsWith(kRawTcp, Qt::CaseInsensitive);
}

// The checks run in order and the first that fails gives the reason. On failure out keeps its old
// value, on success error does; either may be null.
bool Parse(const QString& name, TNetPortName* out, QString* error) {
    // Both texts go into one arg call, so a "%2" typed in the name is not taken for a placeholder.
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1 is not a network port: %2 (rfc2217://HOST:PORT or "
                                    "tcp://HOST:PORT)")
                         .arg(name, why);
        return false;
    };
    if (!IsNetPortName(name))
        return refuse(QStringLiteral("no rfc2217:// or tcp:// in front"));
    const QUrl url(name, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refuse(QStringLiteral("no host"));
    if (!url.userInfo().isEmpty() || !(url.path().isEmpty() || url.path() == QLatin1String("/")) ||
        url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("only a host and a port may follow the scheme"));
    // QUrl gives -1 when the port is absent, so this catches that as well as port 0.
    if (url.port() <= 0)
        return refuse(QStringLiteral("no port number from 1 to 65535"));
    // An IPv6 address must be in brackets; QUrl would otherwise have cut it at a colon.
    const QString authority = url.authority();
    if (!authority.startsWith(QLatin1Char('[')) && url.host().contains(QLatin1Char(':')))
        return refuse(QStringLiteral("an IPv6 address goes in brackets"));
    TNetPortName parsed;
    parsed.Kind = name.startsWith(kRfc2217, Qt::CaseInsensitive) ? TNetPortName::nkRfc2217
                                                                 : TNetPortName::nkRawTcp;
    parsed.Host = url.host();
    parsed.Port = quint16(url.port());
    if (out)
        *out = parsed;
    return true;
}

} // namespace NetPortName
