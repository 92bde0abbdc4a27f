// The application's set-up before its main window is made.
#include "StartUp.h"

#include "Controls.h"
#include "Desktop.h"

#include <QApplication>
#include <QStyleFactory>

void SetUpApplication() {
    QApplication::setApplicationName(QStringLiteral("KQ6_Setup"));
    Desktop::Apply();
    // The window's colours are part of its look; Fusion honours them on every desktop, and the
    // fixed palette keeps black text on the specified colours under a dark desktop theme.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(Look::FixedPalette());
}
