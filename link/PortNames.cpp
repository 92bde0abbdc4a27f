// Serial port listing: what the system reports as serial devices, plus virtual ports.
#include "PortNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace PortNames {
namespace {

QStringList VirtualPorts(const QString& devDirectory) {
    QStringList ports;
    const QDir dev(devDirectory);
    const QFileInfoList entries = dev.entryInfoList(
        {QStringLiteral("tty*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink())
            continue;
        const QString target = entry.symLinkTarget();
        if (target.startsWith(QLatin1String("/dev/pts/")) && QFileInfo::exists(target))
            ports << entry.absoluteFilePath();
    }
    return ports;
}

QString Quoted(const QString& name) {
    if (name.contains(QLatin1Char(' ')) || name.contains(QLatin1Char(',')))
        return QLatin1Char('"') + name + QLatin1Char('"');
    return name;
}

} // namespace

QString ListPortNames(const QString& devDirectory) {
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    ports << VirtualPorts(devDirectory);
    ports.removeDuplicates();
    ports.sort();
    QStringList quoted;
    for (const QString& port : ports)
        quoted << Quoted(port);
    return quoted.join(QLatin1Char(' '));
}

QStringList SplitPortNames(const QString& text) {
    QStringList names;
    QString current;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char(','))) {
            if (!current.isEmpty())
                names << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        names << current;
    return names;
}

} // namespace PortNames
