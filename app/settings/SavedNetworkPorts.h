// The network ports that the user added to the window's port list, as the settings file keeps
// them: read by the window at its start and by kq6ctl ports, written by the window.
#pragma once

#include <QString>
#include <QStringList>

namespace SavedNetworkPorts {

// The well-formed network ports kept in the settings file at iniPath, each once, in order.
QStringList Read(const QString& iniPath);

// Keeps ports in the settings file; false, with error saying why, when it cannot.
bool Write(const QString& iniPath, const QStringList& ports, QString* error);

} // namespace SavedNetworkPorts
