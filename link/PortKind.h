// What a port name stands for: a local device, a network serial server, or neither. The one
// check of a port name, for every place that takes one (the command lines, the window's
// dialog, the serial port itself).
#pragma once

#include "NetPortName.h"

#include <QString>

enum class TPortKind { Local, Network, Malformed };

namespace PortKind {

// A name with rfc2217:// or tcp:// in front is a network port when well formed; another
// scheme (ssh://), a blank at either end, or an empty name is malformed, and why says what is
// wrong, naming the name; anything else is a local device path. For a network port, address
// gets its parts.
TPortKind Of(const QString& name, QString* why = nullptr, TNetPortName* address = nullptr);

} // namespace PortKind
