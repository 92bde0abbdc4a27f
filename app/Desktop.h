// What ties the running window to the desktop: its icon, the desktop entry it belongs to, and
// the toolkit's own state, which stays out of the user's folder (the tool keeps nothing but
// its settings file).
#pragma once

#include <QString>

class QIcon;

namespace Desktop {

// The id of the installed desktop entry (kq6setup.desktop).
QString DesktopFileName();
// The tool's icon, drawn from its scalable image at build time at the sizes a desktop asks
// for; each size is read when it is first needed.
QIcon ApplicationIcon();
// Sets the icon and the desktop entry on the application.
void Apply();
// Sends what Qt's file dialog remembers (its last folder, its view) to a folder of this run
// only, made now; for the dialog's first use. Later calls change nothing.
void KeepToolkitStateForThisRun();

} // namespace Desktop
