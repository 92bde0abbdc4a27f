// Start-up time of the tool to a shown main window, per platform plugin (offscreen, and xcb when
// DISPLAY is set). Three views: the unchanged tool, timed from process start to its window's
// first expose through a preloaded hook; the tool's start-up sequence linked into this program
// and timed in-process, step by step; and the whole run of a child of this program that starts
// up once. Beside them, as the yardstick, a bare Qt Widgets window of the same size and style,
// timed like the tool through the same hook. Under xcb every program is also timed from exec to
// its first mapped top-level window as the X server reports it, which needs no hook: so flrig
// (FLTK), when installed, runs in the same rounds, and so may another build of the tool
// (--before PATH).
#include "MainForm.h"
#include "StartUp.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#ifdef ZT_BENCH_XCB
#include <poll.h>
#include <xcb/xcb.h>
#endif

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
    const qint64 applicationMade = MonotonicNs();
    SetUpApplication();
    const qint64 setUp = MonotonicNs();
    TfmMain fmMain;
    const qint64 windowMade = MonotonicNs();
    fmMain.CreateDialogs();
    const qint64 dialogsMade = MonotonicNs();
    fmMain.show();
    const qint64 shown = MonotonicNs();
    // The expose event wakes this wait; the parent ends a child that never gets one.
    while (!fmMain.windowHandle() || !fmMain.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 exposed = MonotonicNs();
    std::printf("SHOWN %lld\nINPROCESS %lld\n", exposed, exposed - entered);
    std::printf("PHASES %lld %lld %lld %lld %lld %lld\n", applicationMade - entered,
                setUp - applicationMade, windowMade - setUp, dialogsMade - windowMade,
                shown - dialogsMade, exposed - shown);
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
        std::printf("  %-50s no successful run\n", series.Name);
        return;
    }
    const auto [least, most] = std::minmax_element(series.Ms.begin(), series.Ms.end());
    std::printf("  %-50s %8.1f %8.1f %8.1f\n", series.Name, Median(series.Ms), *least, *most);
}

void PrintRatio(const char* name, const TSeries& a, const TSeries& b) {
    if (!a.Ms.empty() && !b.Ms.empty())
        std::printf("  %-50s %8.2f\n", name, Median(a.Ms) / Median(b.Ms));
}

// Sees top-level windows being mapped on the X display: the first one after a child starts is
// the child's first shown window (no window manager runs under xvfb-run).
class TMapWatch {
public:
#ifdef ZT_BENCH_XCB
    TMapWatch() {
        m_connection = xcb_connect(nullptr, nullptr);
        if (const int error = xcb_connection_has_error(m_connection)) {
            std::fprintf(stderr, "no watch for mapped windows: X connection error %d\n", error);
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        const xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(
            m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            std::fprintf(stderr, "no watch for mapped windows: X error %d\n", error->error_code);
            std::free(error);
            return;
        }
        m_ok = true;
    }
    ~TMapWatch() {
        xcb_disconnect(m_connection);
    }

    bool Ok() const {
        return m_ok;
    }

    // Forgets what was mapped before.
    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // The monotonic time at which the next top-level window was mapped; 0 if none was before
    // child ended or the guard ran out.
    qint64 WaitForMap(QProcess& child, int guardMs) {
        const qint64 deadline = MonotonicNs() + guardMs * 1000000LL;
        pollfd watched{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (MonotonicNs() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool mapped =
                    (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped)
                    return MonotonicNs();
            }
            if (poll(&watched, 1, 20) == 0 && child.waitForFinished(0))
                return 0;
        }
        return 0;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_ok = false;
#else
    bool Ok() const {
        return false;
    }
    void Drain() {}
    qint64 WaitForMap(QProcess&, int) {
        return 0;
    }
#endif
};

constexpr int kGuardMs = 30000;

struct TRun {
    double ShownMs = 0;  // to the expose that the hook or the child itself reports
    double MappedMs = 0; // to the first mapped window (xcb only)
    double WholeMs = 0;
    std::vector<double> Phases;
};

// Runs program once and fills run; false when the child failed or never showed. A program
// that ends by itself (the tool and the bare window with the hook) is waited for; one that
// does not (flrig) is ended once its window is mapped.
bool RunOnce(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment, TMapWatch* mapWatch, bool endsByItself,
             TRun& run) {
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setProcessEnvironment(environment);
    if (mapWatch)
        mapWatch->Drain();
    const qint64 started = MonotonicNs();
    child.start();
    const qint64 mapped = mapWatch ? mapWatch->WaitForMap(child, kGuardMs) : 0;
    if (mapped)
        run.MappedMs = (mapped - started) / 1e6;
    if (!endsByItself) {
        child.terminate();
        if (!child.waitForFinished(5000)) {
            child.kill();
            child.waitForFinished(5000);
        }
        return mapped > 0;
    }
    if (!child.waitForFinished(kGuardMs)) {
        child.kill();
        child.waitForFinished(5000);
        return false;
    }
    const qint64 ended = MonotonicNs();
    qint64 shown = 0;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("SHOWN "))
            shown = line.mid(6).toLongLong();
        if (line.startsWith("PHASES ")) {
            run.Phases.clear();
            for (const QByteArray& field : line.mid(7).split(' '))
                run.Phases.push_back(field.toLongLong() / 1e6);
        }
    }
    run.ShownMs = (shown - started) / 1e6;
    run.WholeMs = (ended - started) / 1e6;
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && shown > 0 &&
           (!mapWatch || mapped > 0);
}

struct TOptions {
    int Runs = 10;
    QString Before; // another build of the tool, timed beside this one
    QString Flrig;  // flrig, when installed
};

// One program's series.
struct TProgram {
    QString Label;
    QString Path;
    QStringList Arguments;
    bool Hooked = true;       // the shown hook reports its expose and ends it
    bool EndsByItself = true; // false: ended once mapped (flrig)
    TSeries Shown;
    TSeries Mapped;
    TSeries Whole;
    QByteArray Names[3];
    int Failures = 0;
};

void MeasurePlatform(const QString& platform, const TOptions& options) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcessEnvironment hooked = environment;
    hooked.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SHOWN_HOOK_PATH));
    hooked.insert(QStringLiteral("ZT_BENCH_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    // Only under xcb: a client that comes and goes would make xvfb-run's server reset, and
    // refuse the next connection meanwhile.
    std::optional<TMapWatch> watch;
    if (platform == QLatin1String("xcb"))
        watch.emplace();
    TMapWatch* mapWatch = watch && watch->Ok() ? &*watch : nullptr;
    // flrig keeps its settings in a folder of its own; a fresh one each session.
    QTemporaryDir flrigHome;

    std::vector<TProgram> programs;
    programs.reserve(4);
    const auto add = [&programs](const QString& label, const QString& path) -> TProgram& {
        programs.push_back(TProgram{});
        TProgram& p = programs.back();
        p.Label = label;
        p.Path = path;
        for (int i = 0; i < 3; ++i)
            p.Names[i] = label.toUtf8() + (i == 0   ? ": process start to window exposed"
                                           : i == 1 ? ": process start to window mapped"
                                                    : ": whole run, start to exit");
        return p;
    };
    add(QStringLiteral("kq6setup"), QStringLiteral(KQ6SETUP_PATH));
    add(QStringLiteral("bare window"), QStringLiteral(BARE_WINDOW_PATH));
    if (!options.Before.isEmpty())
        add(QStringLiteral("kq6setup --before"), options.Before);
    if (mapWatch && !options.Flrig.isEmpty() && flrigHome.isValid()) {
        TProgram& flrig = add(QStringLiteral("flrig"), options.Flrig);
        flrig.Arguments = {QStringLiteral("--config-dir"), flrigHome.path() + QLatin1Char('/')};
        flrig.Hooked = false;
        flrig.EndsByItself = false;
    }
    for (TProgram& p : programs)
        for (int i = 0; i < 3; ++i)
            (i == 0 ? p.Shown : i == 1 ? p.Mapped : p.Whole).Name = p.Names[i].constData();

    TSeries inProcess{"in-process: main() to window exposed", {}};
    TSeries childShown{"child: process start to window exposed", {}};
    TSeries childWhole{"child: whole run, start to exit", {}};
    const char* const phaseNames[] = {"  QApplication made",
                                      "  application set up (icon, style...)",
                                      "  main window made",
                                      "  dialogs made",
                                      "  show()",
                                      "  show() to window exposed"};
    std::vector<TSeries> phases;
    for (const char* name : phaseNames)
        phases.push_back(TSeries{name, {}});
    int childFailures = 0;

    // Alternating the programs spreads any drift of the machine over all of them.
    for (int round = 0; round < options.Runs; ++round) {
        for (TProgram& p : programs) {
            TRun run;
            if (!RunOnce(p.Path, p.Arguments, p.Hooked ? hooked : environment, mapWatch,
                         p.EndsByItself, run)) {
                ++p.Failures;
                continue;
            }
            if (p.EndsByItself) {
                p.Shown.Ms.push_back(run.ShownMs);
                p.Whole.Ms.push_back(run.WholeMs);
            }
            if (mapWatch)
                p.Mapped.Ms.push_back(run.MappedMs);
        }
        TRun run;
        if (RunOnce(QCoreApplication::applicationFilePath(), {QLatin1String(kStartUpOnce)},
                    environment, nullptr, true, run) &&
            run.Phases.size() == phases.size()) {
            childShown.Ms.push_back(run.ShownMs);
            childWhole.Ms.push_back(run.WholeMs);
            double sum = 0;
            for (size_t i = 0; i < phases.size(); ++i) {
                phases[i].Ms.push_back(run.Phases[i]);
                sum += run.Phases[i];
            }
            inProcess.Ms.push_back(sum);
        } else {
            ++childFailures;
        }
    }

    int failures = childFailures;
    for (const TProgram& p : programs)
        failures += p.Failures;
    std::printf("%s, %d runs each%s\n  %-50s %8s %8s %8s\n", qPrintable(platform), options.Runs,
                failures ? qPrintable(QStringLiteral(" (%1 failed)").arg(failures)) : "", "ms",
                "median", "min", "max");
    for (const TProgram& p : programs) {
        if (p.Hooked)
            PrintSeries(p.Shown);
        if (mapWatch)
            PrintSeries(p.Mapped);
        if (p.Hooked)
            PrintSeries(p.Whole);
    }
    for (const TSeries* series : {&inProcess, &childShown, &childWhole})
        PrintSeries(*series);
    for (const TSeries& phase : phases)
        PrintSeries(phase);
    const TProgram& tool = programs[0];
    const TProgram& bare = programs[1];
    PrintRatio("kq6setup / bare window, to window exposed", tool.Shown, bare.Shown);
    PrintRatio("kq6setup / bare window, whole run", tool.Whole, bare.Whole);
    if (mapWatch) {
        PrintRatio("kq6setup / bare window, to window mapped", tool.Mapped, bare.Mapped);
        for (const TProgram& p : programs)
            if (&p != &tool && &p != &bare) {
                const QByteArray name = "kq6setup / " + p.Label.toUtf8() + ", to window mapped";
                PrintRatio(name.constData(), tool.Mapped, p.Mapped);
            }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kStartUpOnce) == 0)
            return StartUpOnce(argc, argv);
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            options.Runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc)
            options.Before = QString::fromLocal8Bit(argv[++i]);
    }
    QCoreApplication app(argc, argv);
    options.Flrig = QStandardPaths::findExecutable(QStringLiteral("flrig"));
    std::printf("median, min and max of each series; medians divided in the last lines%s\n",
                options.Flrig.isEmpty() ? "; flrig is not installed" : "");
    MeasurePlatform(QStringLiteral("offscreen"), options);
    if (qEnvironmentVariableIsSet("DISPLAY"))
        MeasurePlatform(QStringLiteral("xcb"), options);
    return 0;
}
