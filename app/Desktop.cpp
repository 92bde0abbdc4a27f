// The window's place on the desktop.
#include "Desktop.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QSvgRenderer>
#include <QTemporaryDir>

namespace Desktop {

QString DesktopFileName() {
    return QStringLiteral("kq6setup");
}

QIcon ApplicationIcon() {
    // Drawn here rather than by an image plugin, which the desktop may not have installed.
    QSvgRenderer renderer(QStringLiteral(":/icons/kq6setup.svg"));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void Apply() {
    QGuiApplication::setWindowIcon(ApplicationIcon());
    QGuiApplication::setDesktopFileName(DesktopFileName());
    // Qt's file dialog writes its history to QtProject.conf in the user's configuration
    // folder. The tool uses no other QSettings, so the user scope goes to a folder that lives
    // as long as the program does: the dialog remembers within a run, and nothing is left.
    static QTemporaryDir runState;
    const QString folder =
        runState.isValid() ? runState.path() : QStringLiteral("/nonexistent/kq6setup");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

} // namespace Desktop
