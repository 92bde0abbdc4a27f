// The window's place on the desktop.
#include "Desktop.h"

#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>

namespace Desktop {

QString DesktopFileName() {
    return QStringLiteral("kq6setup");
}

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon as drawn at build time from the scalable image, one file a size, each read when a
// size is first asked for: at start nothing is read or drawn, and no image plugin is needed
// (the desktop may not have one installed).
class TReadyIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        // The smallest image at least as large as asked, else the largest.
        const int wanted = std::max(size.width(), size.height());
        int side = kIconSizes[std::size(kIconSizes) - 1];
        for (const int candidate : kIconSizes)
            if (candidate >= wanted) {
                side = candidate;
                break;
            }
        QPixmap& ready = m_read[side];
        if (ready.isNull())
            ready.load(QStringLiteral(":/icons/kq6setup-%1.png").arg(side));
        if (ready.isNull() || ready.size() == size)
            return ready;
        return ready.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : kIconSizes)
            sizes << QSize(side, side);
        return sizes;
    }

    QIconEngine* clone() const override { return new TReadyIconEngine(*this); }
    QString key() const override { return QStringLiteral("kq6setup-ready"); }

private:
    QHash<int, QPixmap> m_read;
};

} // namespace

QIcon ApplicationIcon() {
    return QIcon(new TReadyIconEngine);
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
