// Which serial ports the user can pick, and the text form in which the port list travels.
#pragma once

#include <QString>
#include <QStringList>

namespace PortNames {

// Full device paths of the serial ports present, as one text separated by blanks (empty when
// there is none): the real serial devices, plus virtual ports, that is links under /dev whose
// name begins with "tty" and that point at a pseudo-terminal (as socat makes them). Every name
// that SplitPortNames would otherwise cut or change is written by QuotePortName.
QString ListPortNames(const QString& devDirectory = QStringLiteral("/dev"));

// Splits such a text into names at blanks and commas; a name in double quotes stays whole, and
// inside the quotes two double quotes in a row stand for one.
QStringList SplitPortNames(const QString& text);

// A name as it goes into such a text: in double quotes, with every double quote in it doubled,
// when it holds a blank, a comma or a double quote; otherwise unchanged.
QString QuotePortName(const QString& name);

// The names quoted and joined with blanks; SplitPortNames gives back the (non-empty) names.
QString JoinPortNames(const QStringList& names);

// Device paths of the serial devices the kernel reports (the same set as the serial port
// library's list), found from /sys/class/tty without opening any device.
QStringList SystemPorts();

// Links under devDirectory whose name begins with "tty" and that point at an existing
// pseudo-terminal.
QStringList VirtualPorts(const QString& devDirectory = QStringLiteral("/dev"));

// SystemPorts and VirtualPorts together, sorted, each path once.
QStringList PresentPorts(const QString& devDirectory = QStringLiteral("/dev"));

} // namespace PortNames
