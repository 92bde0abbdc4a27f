// Build step: draws the scalable icon as PNG images at the sizes a desktop asks a window for, so
// that the program loads ready images instead of drawing them at every start.
// Usage: render_icon ICON.svg OUTPUT_PREFIX SIZE...  (writes OUTPUT_PREFIX-SIZE.png)
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fputs("usage: render_icon ICON.svg OUTPUT_PREFIX SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icon: %s is no valid SVG image\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        const QString file = QString::fromLocal8Bit(argv[2]) + QStringLiteral("-%1.png").arg(size);
        if (!image.save(file)) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
