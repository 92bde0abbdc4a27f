// kq6ctl ports: the ports of the window's list, with what the system knows of each.
#include "Commands.h"

#include "PortNames.h"

#include <QSerialPortInfo>

namespace {

QString Hex4(quint16 value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

QString Details(const QString& path) {
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.systemLocation() != path)
            continue;
        QStringList parts;
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            parts << QStringLiteral("USB %1:%2")
                         .arg(Hex4(info.vendorIdentifier()), Hex4(info.productIdentifier()));
        if (!info.serialNumber().isEmpty())
            parts << QStringLiteral("serial ") + info.serialNumber();
        QStringList names;
        if (!info.description().isEmpty())
            names << info.description();
        if (!info.manufacturer().isEmpty())
            names << info.manufacturer();
        if (!names.isEmpty())
            parts << QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')');
        return parts.join(QLatin1Char(' '));
    }
    return QStringLiteral("virtual port");
}

} // namespace

TExitStatus PortsCommand() {
    const QStringList ports = PortNames::SplitPortNames(PortNames::ListPortNames());
    if (ports.isEmpty())
        Console::Note(QStringLiteral("No serial port found."));
    for (const QString& port : ports) {
        const QString details = Details(port);
        Console::Data(details.isEmpty() ? port + QLatin1Char('\n')
                                        : port + QLatin1Char('\t') + details + QLatin1Char('\n'));
    }
    return esSuccess;
}
