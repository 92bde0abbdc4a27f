// What ties the running window to the desktop: its icon, the desktop entry it belongs to, and
// the toolkit's own state, which stays out of the user's folder (the tool keeps nothing but
// its settings file).
#pragma once

#include <QString>

class QIcon;

namespace Desktop {

// The id of the installed desktop entry (kq6setup.desktop).
QString DesktopFileName();
// The tool's icon, drawn from the scalable image compiled into the program.
QIcon ApplicationIcon();
// Sets the icon and the desktop entry on the application, and sends what Qt's file dialog
// remembers (its last folder, its view) to a folder of this run only.
void Apply();

} // namespace Desktop
