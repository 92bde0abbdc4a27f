// The window's place on the desktop.
#include "Desktop.h"

#include <QGuiApplication>
#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>

namespace Desktop {

QString DesktopFileName() {
    return QStringLiteral("kq6setup");
}

QIcon ApplicationIcon() {
    // Drawn at build time from the scalable image, one file a size: nothing to draw here, and
    // no image plugin needed, which the desktop may not have installed.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kq6setup-%1.png").arg(size), QSize(size, size));
    return icon;
}

void Apply() {
    QGuiApplication::setWindowIcon(ApplicationIcon());
    QGuiApplication::setDesktopFileName(DesktopFileName());
}

void KeepToolkitStateForThisRun() {
    // Qt's file dialog writes its history to QtProject.conf in the user's configuration
    // folder. The tool uses no other QSettings, so the user scope goes to a folder that lives
    // as long as the program does: the dialog remembers within a run, and nothing is left.
    // Made at the dialog's first use, not at start: a run that never opens the dialog (or a
    // window killed before) makes none.
    static QTemporaryDir runState;
    const QString folder =
        runState.isValid() ? runState.path() : QStringLiteral("/nonexistent/kq6setup");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

} // namespace Desktop
