// The network ports in the settings file.
#include "SavedNetworkPorts.h"

#include "IniFile.h"
#include "PortKind.h"
#include "PortNames.h"

namespace SavedNetworkPorts {
namespace {

// Stores the port list as one INI value, joined on writing and split again on reading, under a
// section and key both share.
const QString kSection = QStringLiteral("NetworkPorts");
const QString kKey = QStringLiteral("Ports");

} // namespace

QStringList Read(const QString& iniPath) {
    QStringList ports;
    // Write does not check its list, so other kinds of port and exact repeats are dropped here;
    // the first occurrence keeps its place.
    for (const QString& port :
         PortNames::SplitPortNames(TIniFile(iniPath).ReadString(kSection, kKey, QString())))
        if (PortKind::Of(port) == TPortKind::Network && !ports.contains(port))
            ports << port;
    return ports;
}

bool Write(const QString& iniPath, const QStringList& ports, QString* error) {
    return TIniFile(iniPath).WriteString(kSection, kKey, PortNames::JoinPortNames(ports), error);
}

} // namespace SavedNetworkPorts
