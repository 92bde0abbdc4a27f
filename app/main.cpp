// Start-up: the application, the main window, then the seven dialogs, then the event loop.
#include "MainForm.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KQ6_Setup"));
    // The window's colours are part of its look; Fusion honours them on every desktop.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    TfmMain fmMain;
    fmMain.CreateDialogs();
    fmMain.show();
    return app.exec();
}
