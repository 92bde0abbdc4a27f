// What an open port costs while nothing happens: the CPU time of the link with the 50 ms tick
// running, first in the plain event loop and then inside a handler's tick-counted wait
// (WaitTicks), which must block in the event loop just as well.
#include "DeviceLink.h"
#include "SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs phase and prints its CPU time (user + system) against the wall time it took.
template <typename Phase> void Measure(const char* name, int& ticks, Phase phase) {
    ticks = 0;
    QElapsedTimer wall;
    const double cpuBefore = CpuSeconds();
    wall.start();
    phase();
    const double cpu = CpuSeconds() - cpuBefore;
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    std::printf("%-24s %6.1f s wall  %5d ticks  cpu %.3f s  = %.3f %% of one core\n", name,
                wallSeconds, ticks, cpu, 100.0 * cpu / wallSeconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int seconds = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));

    // A silent device: the port is open but no byte arrives, so only the tick wakes the loop.
    TSimProcess sim;
    if (!sim.Start({QStringLiteral("--no-link"), QStringLiteral("--silent")})) {
        std::fprintf(stderr, "bench_idle: the simulator did not start (%s)\n", ZT3SIM_PATH);
        return 1;
    }
    TDeviceLink link;
    link.Serial.SetDevice(sim.Pty());
    QString error;
    if (!link.Serial.Open(&error)) {
        std::fprintf(stderr, "bench_idle: cannot open %s: %s\n", qPrintable(sim.Pty()),
                     qPrintable(error));
        return 1;
    }

    // The window's Timer1, reduced to the link's share of the tick.
    int ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        link.CountdownTick();
    });
    tick.start();

    std::printf("port %s open, tick 50 ms, %d s per phase\n", qPrintable(sim.Pty()), seconds);
    Measure("idle event loop", ticks, [&] {
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
        app.exec();
    });
    Measure("WaitTicks wait", ticks, [&] { link.WaitTicks(seconds * 1000 / 50); });
    return 0;
}
