// What a remote station costs. kq6ctl updates a 32 KiB image, and reads the settings, on the
// simulator running its line at the real speed (--pace): once on the local pseudo-terminal,
// once through Debian's ser2net on loopback (rfc2217://), in one run. Then through a proxy
// that holds every byte for half a round-trip time each way, as a network of 1, 10 and 50 ms
// would: a small update there gives the cost of one boot-loader round trip, from which the
// full update's time follows (the round trips are counted on the simulator's record), and
// kq6ctl read is timed as it is. Update times come from the simulator's record, from the
// announcement at the tool to the exit command at the device, as in bench/upload.
#include "../NetworkRig.h"
#include "../UploadRig.h"
#include "Ser2NetProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

namespace {

using namespace UploadRig;
using namespace NetworkRig;

struct TBench {
    QTemporaryDir Dir;
    TSimProcess Sim;
    QString Record;

    bool WriteImage(const QString& name, int bytes) {
        QFile file(Dir.filePath(name));
        const QByteArray text = HexText(Pattern(bytes));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    // One update of the image name through port, measured on the record. In byte mode, as the
    // window updates: the question for block mode waits half a second for the simulator's
    // silence, which would count as round trips here.
    TRun Update(const QString& port, const QString& name) {
        const int mark = int(RecordLines(Record).size());
        const TProgramRun run =
            Kq6ctl({"flash", "--byte-mode", "--port", port, Dir.filePath(name)});
        if (run.Status != 0) {
            std::fprintf(stderr, "bench_netport: flash on %s: %s\n", qPrintable(port),
                         qPrintable(run.Err));
            return TRun();
        }
        return Measure(RecordLinesWithExit(Record), mark);
    }

    // The median of runs reads through port, in seconds of the whole program.
    double Read(const QString& port, int runs) {
        std::vector<double> seconds;
        for (int i = 0; i < runs; ++i) {
            const TProgramRun run = Kq6ctl({"read", "--port", port, "-o", Dir.filePath("r.txt")});
            if (run.Status != 0) {
                std::fprintf(stderr, "bench_netport: read on %s: %s\n", qPrintable(port),
                             qPrintable(run.Err));
                return -1;
            }
            seconds.push_back(run.Seconds);
        }
        std::sort(seconds.begin(), seconds.end());
        return seconds[seconds.size() / 2];
    }
};

void PrintUpdate(const char* what, const TRun& run) {
    if (!run.Ok) {
        std::printf("  %-34s (failed)\n", what);
        return;
    }
    std::printf("  %-34s %8.2f s  %6d round trips  %7.1f us each\n", what, run.Seconds,
                run.RoundTrips, run.PerRoundTripUs());
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int kib = 32;
    int smallBytes = 512;
    int readRuns = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--kib" && i + 1 < args.size())
            kib = args[++i].toInt();
        else if (args[i] == "--small-bytes" && i + 1 < args.size())
            smallBytes = args[++i].toInt();
        else if (args[i] == "--read-runs" && i + 1 < args.size())
            readRuns = args[++i].toInt();
        else {
            std::fprintf(stderr, "usage: bench_netport [--kib N] [--small-bytes N] "
                                 "[--read-runs N]\n");
            return 2;
        }
    }
    if (TSer2NetProcess::Program().isEmpty()) {
        std::fprintf(stderr, "bench_netport: ser2net is not installed (apt install ser2net)\n");
        return 1;
    }
    TBench bench;
    bench.Record = bench.Dir.filePath("record.txt");
    if (!bench.Sim.Start(
            {"--no-link", "--pace", "--announce-delay-ms", "50", "--record", bench.Record})) {
        std::fprintf(stderr, "bench_netport: the simulator did not start\n");
        return 1;
    }
    TSer2NetProcess server;
    if (!server.Start(bench.Sim.Port())) {
        std::fprintf(stderr, "bench_netport: ser2net did not start: %s\n",
                     qPrintable(server.Log()));
        return 1;
    }
    if (!bench.WriteImage("full.hex", kib * 1024) || !bench.WriteImage("small.hex", smallBytes))
        return 1;

    std::printf("Firmware update of %d KiB, kq6ctl flash, simulator paced (19,200 baud):\n", kib);
    const TRun local = bench.Update(bench.Sim.Pty(), "full.hex");
    PrintUpdate("local pseudo-terminal", local);
    const TRun remote = bench.Update(server.RfcUrl(), "full.hex");
    PrintUpdate("ser2net on loopback (rfc2217://)", remote);
    if (local.Ok && remote.Ok)
        std::printf("  ser2net / local = %.3f  (goal at most 1.10)\n",
                    remote.Seconds / local.Seconds);

    std::printf("\nkq6ctl read, whole program, median of %d:\n", readRuns);
    std::printf("  %-34s %8.3f s\n", "local pseudo-terminal",
                bench.Read(bench.Sim.Pty(), readRuns));
    std::printf("  %-34s %8.3f s\n", "ser2net on loopback (rfc2217://)",
                bench.Read(server.RfcUrl(), readRuns));
    std::printf("  %-34s %8.3f s\n", "ser2net on loopback (tcp://)",
                bench.Read(server.RawUrl(), readRuns));

    std::printf("\nThrough a proxy that adds a round-trip time, rfc2217://;\n"
                "the %d KiB update from the round trips of the run above and the time of one\n"
                "round trip measured with a %d-byte update:\n",
                kib, smallBytes);
    const int fullRoundTrips = remote.Ok ? remote.RoundTrips : local.RoundTrips;
    for (const int rttMs : {1, 10, 50}) {
        TDelayProxy proxy(server.RfcPort, rttMs);
        const QString url = QString("rfc2217://127.0.0.1:%1").arg(proxy.Port());
        const TRun small = bench.Update(url, "small.hex");
        const double read = bench.Read(url, readRuns);
        if (!small.Ok) {
            std::printf("  %2d ms: update failed\n", rttMs);
            continue;
        }
        const double fullSeconds = fullRoundTrips * small.PerRoundTripUs() / 1e6;
        std::printf("  %2d ms: %7.1f us a round trip; %d KiB update %7.1f s (%5.1f min); "
                    "kq6ctl read %6.2f s\n",
                    rttMs, small.PerRoundTripUs(), kib, fullSeconds, fullSeconds / 60, read);
    }
    server.Stop();
    return 0;
}
