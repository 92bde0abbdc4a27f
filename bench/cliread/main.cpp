// How long "kq6ctl read" takes against the simulator running its line at the real speed
// (--pace, 57,600 baud), next to the window's connect sequence on the same simulator: the
// whole program as a user runs it, the same read in-process (TDeviceSession, no process start),
// and the real main window from the click on the port until the link is connected and every
// page it loads has its answers. The line time of the frames kq6ctl read exchanged (10 bits a
// character, carriage returns included, both directions one after the other) is the yardstick.
#include "DeviceSession.h"
#include "MainForm.h"
#include "SimProcess.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct TFigures {
    std::vector<double> Ms;
    void Print(const char* what) const {
        std::vector<double> sorted = Ms;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.empty()) {
            std::printf("  %-44s  (no run succeeded)\n", what);
            return;
        }
        std::printf("  %-44s %8.1f %8.1f %8.1f\n", what, sorted[sorted.size() / 2], sorted.front(),
                    sorted.back());
    }
};

// The last answer of the connect sequence: segment 8 from the segments load.
// Every frame on the line, both ways, counted one after the other at 57,600 baud.
double LineTimeMs(const TSimProcess& sim) {
    qint64 characters = 0;
    for (const QString& entry : sim.Exchanged())
        characters += entry.size() - 3 + 1; // "RX " off, the carriage return on
    return characters * 10 * 1000.0 / 57600;
}

bool LastSegmentAnswered(const TSimProcess& sim) {
    for (const QString& tx : sim.RecordedOfKind(QStringLiteral("TX")))
        if (tx.startsWith(QLatin1String("[TB0R0029H00M08")))
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));

    TFigures program, inProcess, window, lineTime;
    for (int run = 0; run < runs; ++run) {
        {
            TSimProcess sim;
            if (!sim.Start({QStringLiteral("--no-link"), QStringLiteral("--pace")}))
                return std::fprintf(stderr, "bench_cliread: no simulator\n"), 1;
            QElapsedTimer clock;
            clock.start();
            QProcess kq6ctl;
            kq6ctl.start(QStringLiteral(KQ6CTL_PATH),
                         {QStringLiteral("read"), QStringLiteral("--port"), sim.Port()});
            if (kq6ctl.waitForFinished(60000) && kq6ctl.exitCode() == 0) {
                program.Ms.push_back(clock.nsecsElapsed() / 1e6);
                lineTime.Ms.push_back(LineTimeMs(sim));
            }
        }
        {
            TSimProcess sim;
            if (!sim.Start({QStringLiteral("--no-link"), QStringLiteral("--pace")}))
                return 1;
            QElapsedTimer clock;
            clock.start();
            TDeviceSession session;
            if (session.Connect(sim.Port(), 1))
                inProcess.Ms.push_back(clock.nsecsElapsed() / 1e6);
        }
        {
            TSimProcess sim;
            if (!sim.Start({QStringLiteral("--no-link"), QStringLiteral("--pace")}))
                return 1;
            TfmMain fmMain;
            fmMain.CreateDialogs();
            fmMain.Supervisor.PortNamesText = [&sim] { return sim.Port(); };
            fmMain.show();
            fmMain.RefreshPortList();
            const QList<QListWidgetItem*> rows =
                fmMain.CommListBox->findItems(sim.Port(), Qt::MatchExactly);
            if (rows.isEmpty())
                return std::fprintf(stderr, "bench_cliread: port not listed\n"), 1;
            QElapsedTimer clock;
            clock.start();
            fmMain.CommListBox->setCurrentItem(rows.first());
            fmMain.CommListBoxClick();
            const QDeadlineTimer deadline(30000);
            // Received bytes and ticks wake this loop.
            while ((fmMain.Supervisor.LinkState != lsConnected || !LastSegmentAnswered(sim)) &&
                   !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!deadline.hasExpired())
                window.Ms.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    std::printf("simulator paced at 57,600 baud, %d runs each\n", runs);
    std::printf("  %-44s %8s %8s %8s\n", "ms", "median", "min", "max");
    program.Print("kq6ctl read, process start to exit");
    lineTime.Print("line time of the frames kq6ctl read exchanged");
    inProcess.Print("read in-process (TDeviceSession::Connect)");
    window.Print("window: port click to connect sequence done");
    if (!program.Ms.empty() && !lineTime.Ms.empty()) {
        std::vector<double> a = program.Ms, b = lineTime.Ms;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        std::printf("  kq6ctl read / line time (medians)           %8.2f\n",
                    a[a.size() / 2] / b[b.size() / 2]);
    }
    return 0;
}
