// What a USB serial adapter's latency timer costs a firmware update, and what the serial
// layer's request for low latency gives back. The boot-loader dialogue is stop and wait: every
// command waits for its one- or two-byte answer, which an FTDI adapter holds until its latency
// timer expires (16 ms unless the port asks for low latency, which makes it 1 ms). The real
// main window uploads and verifies an image through its firmware page to the simulator, its
// line paced at 19,200 baud and its replies held as the adapter holds them (--latency-ms), once
// for each timer; the figures are printed side by side.
#include "../UploadRig.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace UploadRig;

struct TColumn {
    int LatencyMs = 0;
    TRun Run;
};

QString Caption(int latencyMs) {
    switch (latencyMs) {
    case 16:
        return QStringLiteral("16 ms (default)");
    case 1:
        return QStringLiteral("1 ms (low latency)");
    case 0:
        return QStringLiteral("no timer");
    }
    return QStringLiteral("%1 ms").arg(latencyMs);
}

void PrintRow(const char* label, const std::vector<TColumn>& columns,
              const std::function<QString(const TRun&)>& cell) {
    std::printf("  %-18s", label);
    for (const TColumn& column : columns)
        std::printf(" %20s", column.Run.Ok ? qPrintable(cell(column.Run)) : "FAILED");
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int kib = 32;
    std::vector<TColumn> columns{{16, {}}, {1, {}}};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--kib") == 0 && i + 1 < argc) {
            kib = std::max(1, std::min(64, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--with-no-timer") == 0) {
            columns.push_back({0, {}});
        } else if (std::strcmp(argv[i], "--only-ms") == 0 && i + 1 < argc) {
            columns = {{std::max(0, std::min(255, std::atoi(argv[++i]))), {}}};
        } else {
            std::fprintf(stderr,
                         "usage: bench_latency [--kib N] [--with-no-timer] [--only-ms N]\n");
            return 2;
        }
    }

    std::printf("%d KiB upload and verify through the window's firmware page, line paced at "
                "19,200 baud,\nreplies held by the adapter's latency timer:\n",
                kib);
    std::fflush(stdout);
    const QByteArray hexText = HexText(Pattern(kib * 1024));
    for (TColumn& column : columns) {
        TToolRig tool;
        QStringList simArgs{QStringLiteral("--pace"), QStringLiteral("--announce-delay-ms"),
                            QStringLiteral("300")};
        if (column.LatencyMs > 0)
            simArgs << QStringLiteral("--latency-ms") << QString::number(column.LatencyMs);
        if (!tool.Start(simArgs)) {
            std::fprintf(stderr, "bench_latency: the tool did not connect to the simulator\n");
            return 1;
        }
        const int mark = int(RecordLines(tool.RecordPath()).size());
        const bool ok = tool.Upload(hexText);
        // The exit command reaches the device a moment after the page has finished.
        column.Run = Measure(RecordLinesWithExit(tool.RecordPath()), mark);
        column.Run.Ok = column.Run.Ok && ok;
        std::fprintf(stderr, "bench_latency: %s done\n", qPrintable(Caption(column.LatencyMs)));
    }

    std::printf("  %-18s", "latency timer");
    for (const TColumn& column : columns)
        std::printf(" %20s", qPrintable(Caption(column.LatencyMs)));
    std::printf("\n");
    PrintRow("upload and verify", columns,
             [](const TRun& r) { return QStringLiteral("%1 s").arg(r.Seconds, 0, 'f', 1); });
    PrintRow("round trips", columns, [](const TRun& r) { return QString::number(r.RoundTrips); });
    PrintRow("per round trip", columns, [](const TRun& r) {
        return QStringLiteral("%1 ms").arg(r.PerRoundTripUs() / 1000, 0, 'f', 2);
    });
    PrintRow("wire time", columns,
             [](const TRun& r) { return QStringLiteral("%1 s").arg(r.WireSeconds(), 0, 'f', 1); });
    const TRun& slow = columns[0].Run;
    const TRun& fast = columns.size() > 1 ? columns[1].Run : columns[0].Run;
    if (columns.size() > 1 && columns[0].LatencyMs == 16 && columns[1].LatencyMs == 1 && slow.Ok &&
        fast.Ok)
        std::printf("  16 ms takes %.1f times as long as 1 ms: %.1f min against %.1f min\n",
                    slow.Seconds / fast.Seconds, slow.Seconds / 60, fast.Seconds / 60);
    for (const TColumn& column : columns)
        if (!column.Run.Ok)
            return 1;
    return 0;
}
