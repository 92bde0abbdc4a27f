// Preloaded (LD_PRELOAD) into the unchanged tool (and the bare window beside it) by the
// start-up benchmark, which alone sets
// ZT_BENCH_EXIT_WHEN_SHOWN=1: prints the monotonic time at which the main window is first
// exposed ("SHOWN <ns>") and then quits the event loop, so the tool ends the ordinary way.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

class TShownWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_seen || event->type() != QEvent::Expose)
            return false;
        const auto* window = qobject_cast<QWindow*>(watched);
        if (!window || !window->isExposed() || !IsMainWindow(window))
            return false;
        m_seen = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("SHOWN %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return false;
    }

private:
    static bool IsMainWindow(const QWindow* window) {
        for (const QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowHandle() == window &&
                (widget->inherits("TfmMain") || widget->inherits("TBareWindow")))
                return true;
        return false;
    }

    bool m_seen = false;
};

void InstallShownWatch() {
    if (qEnvironmentVariable("ZT_BENCH_EXIT_WHEN_SHOWN") == QLatin1String("1"))
        qApp->installEventFilter(new TShownWatch(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallShownWatch)
