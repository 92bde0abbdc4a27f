// kq6ctl ports: the ports of the window's list, with what the system knows of each.
#include "Commands.h"

#include "PortNames.h"
#include "SavedNetworkPorts.h"
#include "SettingsLocation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>

namespace {

// Prints one line for each present port, drawing on two sources: PortNames::PresentPorts() decides
// which ports appear and in what order, QSerialPortInfo only adds the text behind them.
// PortsCommand first fills a hash from device path to Details text, then looks each port up in it.
QString Hex4(quint16 value) {
    // Zeros fill the number up to four digits: 0x403 becomes "0403".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

QString Details(const QSerialPortInfo& info) {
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

// The window beside this program: installed in the same folder, or in the build tree's app/.
QString WindowProgram() {
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& path :
         {here + QStringLiteral("/kq6setup"), here + QStringLiteral("/../app/kq6setup")})
        if (QFileInfo(path).isFile())
            return QFileInfo(path).absoluteFilePath();
    return QString();
}

} // namespace

TExitStatus PortsCommand() {
    const QStringList ports = PortNames::PresentPorts();
    const QString window = WindowProgram();
    const QStringList network =
        window.isEmpty() ? QStringList() : SavedNetworkPorts::Read(SettingsFileToRead(window));
    if (ports.isEmpty() && network.isEmpty())
        Console::Note(QStringLiteral("No serial port found."));
    // One walk over the system's serial devices for all ports: each walk opens every tty.
    QHash<QString, QString> details;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        details.insert(info.systemLocation(), Details(info));
    for (const QString& port : ports) {
        const QString detail = details.value(port, QStringLiteral("virtual port"));
        Console::Data(detail.isEmpty() ? port + QLatin1Char('\n')
                                       : port + QLatin1Char('\t') + detail + QLatin1Char('\n'));
    }
    // The window lists the network ports its user added after the local ones.
    for (const QString& port : network)
        Console::Data(port + QStringLiteral("\tnetwork port\n"));
    return esSuccess;
}
