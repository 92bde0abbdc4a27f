// Which serial ports the user can pick.
#pragma once

#include <QString>
#include <QStringList>

namespace PortNames {

// Full device paths of the serial ports present, as one text separated by blanks (empty when
// there is none): the real serial devices, plus virtual ports, that is links under /dev whose
// name begins with "tty" and that point at a pseudo-terminal (as socat makes them). A path with
// a blank or a comma is put in double quotes.
QString ListPortNames(const QString& devDirectory = QStringLiteral("/dev"));

// Splits such a text into names at blanks and commas; a name in double quotes stays whole.
QStringList SplitPortNames(const QString& text);

} // namespace PortNames
