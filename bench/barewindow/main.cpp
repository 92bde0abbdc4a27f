// A bare Qt Widgets window of the tool's size, flags and style, and nothing else: what any Qt
// program pays to show such a window. The start-up benchmark times it beside the tool.
#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

class TBareWindow : public QWidget {
    Q_OBJECT
public:
    TBareWindow() {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
        setFixedSize(849, 351);
        setWindowTitle(QStringLiteral("ZT-3 Vantrex Configuration v1.1"));
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KQ6_Setup"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    TBareWindow window;
    window.show();
    return app.exec();
}

#include "main.moc"
