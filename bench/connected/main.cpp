// What a connected tool costs: the real main window, started as the tool starts it, connected to
// the simulator through the port list and left polling. Prints the CPU time of this process,
// the polls the simulator received and the ticks that ran; then the same with the port list
// looked up as the tool did before.
#include "../OldPortLookup.h"
#include "MainForm.h"
#include "PortNames.h"
#include "SimProcess.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QListWidget>
#include <QStyleFactory>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int PollsReceived(const TSimProcess& sim) {
    return int(sim.Received().count(QStringLiteral("[R29T03H]")));
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int seconds = 60;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));

    // A port of its own in /dev, so that it shows in the window's port list like an adapter.
    const QString portName = QStringLiteral("/dev/ttyVbench%1").arg(getpid());
    TSimProcess sim;
    if (!sim.Start({QStringLiteral("--link"), portName})) {
        std::fprintf(stderr, "bench_connected: the simulator did not start (%s)\n", ZT3SIM_PATH);
        return 1;
    }

    QApplication::setApplicationName(QStringLiteral("KQ6_Setup"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    TfmMain fmMain;
    fmMain.CreateDialogs();
    fmMain.show();

    int ticks = 0;
    QObject::connect(fmMain.Timer1, &QTimer::timeout, [&] { ++ticks; });

    const QList<QListWidgetItem*> rows = fmMain.CommListBox->findItems(portName, Qt::MatchExactly);
    if (rows.isEmpty()) {
        std::fprintf(stderr, "bench_connected: %s is not in the port list\n", qPrintable(portName));
        return 1;
    }
    QElapsedTimer connecting;
    connecting.start();
    fmMain.CommListBox->setCurrentItem(rows.first());
    fmMain.CommListBoxClick();
    // Connected means the connect sequence has loaded every page; the ticks wake this loop.
    const QDeadlineTimer deadline(30000);
    while (fmMain.Supervisor.LinkState != lsConnected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (fmMain.Supervisor.LinkState != lsConnected) {
        std::fprintf(stderr, "bench_connected: no connection to %s\n", qPrintable(portName));
        return 1;
    }
    std::printf("connected to %s after %lld ms; measuring %d s\n", qPrintable(portName),
                connecting.elapsed(), seconds);
    std::fflush(stdout);

    // Two phases of the same length, one after the other in this run: the tool as it is, and
    // the same window looking the port list up through the serial port library at every refresh.
    bool stillConnected = true;
    for (const bool old : {false, true}) {
        if (old)
            fmMain.Supervisor.PortNamesText = OldPortNamesText;
        const int pollsBefore = PollsReceived(sim);
        ticks = 0;
        QElapsedTimer wall;
        const double cpuBefore = CpuSeconds();
        wall.start();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
        app.exec();
        const double cpu = CpuSeconds() - cpuBefore;
        const double wallSeconds = wall.nsecsElapsed() / 1e9;
        stillConnected = stillConnected && fmMain.Supervisor.LinkState == lsConnected;

        std::printf(
            "%-26s %6.1f s wall  %5d ticks  %3d polls  cpu %.3f s  = %.3f %% of one core%s\n",
            old ? "old list (QSerialPortInfo)" : "connected and polling", wallSeconds, ticks,
            PollsReceived(sim) - pollsBefore, cpu, 100.0 * cpu / wallSeconds,
            stillConnected ? "" : "  (link lost!)");
        std::fflush(stdout);
    }
    return stillConnected ? 0 : 1;
}
