// Start-up time of the tool to a shown main window, per platform plugin (offscreen, and xcb when
// DISPLAY is set). Three views: the unchanged tool, timed from process start to its window's
// first expose through a preloaded hook; the tool's start-up sequence linked into this program
// and timed in-process; and the whole run of a child of this program that starts up once. Beside
// them, as the yardstick, a bare Qt Widgets window of the same size and style, timed like the
// tool through the same hook.
#include "MainForm.h"

#include <QApplication>
#include <QProcess>
#include <QStyleFactory>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const char* const kStartUpOnce = "--start-up-once";

qint64 MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The child: the start-up order of the tool's main(), up to the first exposed main window.
int StartUpOnce(int argc, char* argv[]) {
    const qint64 entered = MonotonicNs();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KQ6_Setup"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    TfmMain fmMain;
    fmMain.CreateDialogs();
    fmMain.show();
    // The expose event wakes this wait; the parent ends a child that never gets one.
    while (!fmMain.windowHandle() || !fmMain.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 exposed = MonotonicNs();
    std::printf("SHOWN %lld\nINPROCESS %lld\n", exposed, exposed - entered);
    return 0;
}

struct TSeries {
    const char* Name;
    std::vector<double> Ms;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintSeries(const TSeries& series) {
    if (series.Ms.empty()) {
        std::printf("  %-44s no successful run\n", series.Name);
        return;
    }
    const auto [least, most] = std::minmax_element(series.Ms.begin(), series.Ms.end());
    std::printf("  %-44s %8.1f %8.1f %8.1f\n", series.Name, Median(series.Ms), *least, *most);
}

// Runs program once; fills the time to "SHOWN", the whole run and the child's own "INPROCESS"
// figure (when it prints one), all in ms. False when the child failed or never showed.
bool RunOnce(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment, double& shownMs, double& wholeMs,
             double& inProcessMs) {
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setProcessEnvironment(environment);
    const qint64 started = MonotonicNs();
    child.start();
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished(5000);
        return false;
    }
    const qint64 ended = MonotonicNs();
    qint64 shown = 0;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("SHOWN "))
            shown = line.mid(6).toLongLong();
        if (line.startsWith("INPROCESS "))
            inProcessMs = line.mid(10).toLongLong() / 1e6;
    }
    shownMs = (shown - started) / 1e6;
    wholeMs = (ended - started) / 1e6;
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && shown > 0;
}

void MeasurePlatform(const QString& platform, int runs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcessEnvironment hooked = environment;
    hooked.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SHOWN_HOOK_PATH));
    hooked.insert(QStringLiteral("ZT_BENCH_EXIT_WHEN_SHOWN"), QStringLiteral("1"));

    TSeries toolShown{"kq6setup: process start to window exposed", {}};
    TSeries toolWhole{"kq6setup: whole run, start to exit", {}};
    TSeries inProcess{"in-process: main() to window exposed", {}};
    TSeries childShown{"child: process start to window exposed", {}};
    TSeries childWhole{"child: whole run, start to exit", {}};
    TSeries bareShown{"bare window: process start to window exposed", {}};
    TSeries bareWhole{"bare window: whole run, start to exit", {}};
    int failures = 0;
    // Alternating the programs spreads any drift of the machine over all of them.
    for (int run = 0; run < runs; ++run) {
        double shown = 0, whole = 0, inside = 0;
        if (RunOnce(QStringLiteral(KQ6SETUP_PATH), {}, hooked, shown, whole, inside)) {
            toolShown.Ms.push_back(shown);
            toolWhole.Ms.push_back(whole);
        } else {
            ++failures;
        }
        if (RunOnce(QStringLiteral(BARE_WINDOW_PATH), {}, hooked, shown, whole, inside)) {
            bareShown.Ms.push_back(shown);
            bareWhole.Ms.push_back(whole);
        } else {
            ++failures;
        }
        if (RunOnce(QCoreApplication::applicationFilePath(), {QLatin1String(kStartUpOnce)},
                    environment, shown, whole, inside)) {
            inProcess.Ms.push_back(inside);
            childShown.Ms.push_back(shown);
            childWhole.Ms.push_back(whole);
        } else {
            ++failures;
        }
    }
    std::printf("%s, %d runs each%s\n  %-44s %8s %8s %8s\n", qPrintable(platform), runs,
                failures ? qPrintable(QStringLiteral(" (%1 failed)").arg(failures)) : "", "ms",
                "median", "min", "max");
    for (const TSeries* series :
         {&toolShown, &toolWhole, &bareShown, &bareWhole, &inProcess, &childShown, &childWhole})
        PrintSeries(*series);
    if (!toolWhole.Ms.empty() && !bareWhole.Ms.empty())
        std::printf("  kq6setup / bare window, whole run (medians)   %8.2f\n",
                    Median(toolWhole.Ms) / Median(bareWhole.Ms));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    int runs = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kStartUpOnce) == 0)
            return StartUpOnce(argc, argv);
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    QCoreApplication app(argc, argv);
    MeasurePlatform(QStringLiteral("offscreen"), runs);
    if (qEnvironmentVariableIsSet("DISPLAY"))
        MeasurePlatform(QStringLiteral("xcb"), runs);
    return 0;
}
