// How fast kq6ctl flash updates in block mode. On the simulator running its line at the real
// speed (--pace, 19,200 baud) with 4 ms page writes: a 32 KiB update in byte mode (--byte-mode),
// in block mode, and with avrdude -c avr109 on the same boot loader where avrdude is installed
// (by hand; nothing here installs it), beside the block dialogue's own wire time. Then block
// mode through Debian's ser2net on loopback and through the proxy that adds a network's round
// trip (1, 10, 50 ms). Then --save-old of a full 64 KiB flash, in block and in byte mode. Times
// come from the simulator's record, from the announcement at the tool (or avrdude's first
// command) to the exit command at the device, as in bench/upload.
#include "../NetworkRig.h"
#include "../UploadRig.h"
#include "Ser2NetProcess.h"

#include <QApplication>
#include <QStandardPaths>

#include <cstdio>

namespace {

using namespace UploadRig;
using namespace NetworkRig;

// Every round trip of the interval, and the time from its first command (avrdude has no
// announcement to wait for).
TRun MeasureFromFirstCommand(const QStringList& lines, int mark) {
    TRun run;
    double start = -1;
    for (int i = mark; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(' '));
        if (f.size() < 3 || (f[1] != QLatin1String("BRX") && f[1] != QLatin1String("BTX")))
            continue;
        const double ms = f[0].toDouble();
        if (start < 0)
            start = ms;
        run.WireBytes += f.size() - 2;
        if (f[1] == QLatin1String("BRX")) {
            if (f[2] == QLatin1String("45") && f.size() == 3) {
                run.Seconds = (ms - start) / 1000.0;
                run.Ok = true;
                return run;
            }
            ++run.RoundTrips;
        }
    }
    return run;
}

struct TBench {
    QTemporaryDir Dir;

    QString File(const QString& name) const { return Dir.filePath(name); }

    bool WriteFile(const QString& name, const QByteArray& bytes) const {
        QFile file(File(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // A simulator of its own for each run, so that every run starts from the same flash.
    bool StartSim(TSimProcess& sim, const QString& record, const QStringList& extra) const {
        QFile::remove(record);
        return sim.Start(QStringList{"--no-link", "--pace", "--bl-page-ms", "4", "--bl-block",
                                     "256", "--announce-delay-ms", "50", "--record", record} +
                         extra);
    }

    TRun Flash(const QString& port, const QString& record, const QStringList& args) {
        const int mark = int(RecordLines(record).size());
        const TProgramRun run = Kq6ctl(QStringList{"flash", "--port", port} + args);
        if (run.Status != 0) {
            std::fprintf(stderr, "bench_blockflash: flash %s on %s: %s\n",
                         qPrintable(args.join(' ')), qPrintable(port), qPrintable(run.Err));
            return TRun();
        }
        return Measure(RecordLinesWithExit(record), mark);
    }
};

void Print(const char* what, const TRun& run) {
    if (!run.Ok) {
        std::printf("  %-36s (failed)\n", what);
        return;
    }
    std::printf("  %-36s %7.2f s  %6d round trips  wire %6.2f s  x%.3f\n", what, run.Seconds,
                run.RoundTrips, run.WireSeconds(), run.Seconds / run.WireSeconds());
}

TRun Avrdude(TBench& bench, const QString& program, const QString& hex) {
    TSimProcess sim;
    const QString record = bench.File("avrdude-record.txt");
    // avrdude expects no announcement: the boot loader is already running.
    if (!bench.StartSim(sim, record, {"--no-announce", "--bl-identify"}))
        return TRun();
    sim.Command("mode boot");
    QProcess process;
    process.start(program, {"-q", "-q", "-c", "avr109", "-p", "m644", "-P", sim.Pty(), "-b",
                            "19200", "-U", "flash:w:" + hex + ":i"});
    if (!process.waitForFinished(15 * 60 * 1000) || process.exitCode() != 0) {
        std::fprintf(stderr, "bench_blockflash: avrdude: %s\n",
                     qPrintable(QString::fromLocal8Bit(process.readAllStandardError())));
        return TRun();
    }
    return MeasureFromFirstCommand(RecordLinesWithExit(record), 0);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Each figure as soon as it is there, into a file too: a run takes minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int kib = 32;
    bool local = true, network = true, save = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--kib" && i + 1 < args.size())
            kib = args[++i].toInt();
        else if (args[i] == "--skip-local")
            local = false;
        else if (args[i] == "--skip-network")
            network = false;
        else if (args[i] == "--skip-save")
            save = false;
        else {
            std::fprintf(stderr, "usage: bench_blockflash [--kib N] [--skip-local] "
                                 "[--skip-network] [--skip-save]\n");
            return 2;
        }
    }
    TBench bench;
    const QString hex = bench.File("ZT-3_bench.hex");
    if (!bench.WriteFile("ZT-3_bench.hex", HexText(Pattern(kib * 1024))))
        return 1;
    const QString record = bench.File("record.txt");

    if (local) {
        std::printf("%d KiB update and verify, simulator paced at 19,200 baud, 4 ms page writes,\n"
                    "local pseudo-terminal (x: time over the dialogue's own wire time):\n",
                    kib);
        TRun byteMode, blockMode;
        {
            TSimProcess sim;
            if (bench.StartSim(sim, record, {}))
                byteMode = bench.Flash(sim.Pty(), record, {"--byte-mode", hex});
        }
        Print("kq6ctl flash --byte-mode", byteMode);
        {
            TSimProcess sim;
            if (bench.StartSim(sim, record, {}))
                blockMode = bench.Flash(sim.Pty(), record, {hex});
        }
        Print("kq6ctl flash (block mode)", blockMode);
        const QString avrdude = QStandardPaths::findExecutable("avrdude");
        TRun peer;
        if (avrdude.isEmpty()) {
            std::printf("  %-36s skipped: not installed (apt-get install avrdude, by hand)\n",
                        "avrdude -c avr109");
        } else {
            peer = Avrdude(bench, avrdude, hex);
            Print("avrdude -c avr109 (write, verify)", peer);
        }
        if (byteMode.Ok && blockMode.Ok)
            std::printf("  byte mode / block mode = %.2f\n", byteMode.Seconds / blockMode.Seconds);
        if (peer.Ok && blockMode.Ok)
            std::printf("  block mode / avrdude = %.3f  (goal at most 1)\n",
                        blockMode.Seconds / peer.Seconds);
    }

    if (network) {
        TSimProcess sim;
        TSer2NetProcess server;
        if (TSer2NetProcess::Program().isEmpty()) {
            std::printf("\nser2net: skipped, not installed (apt install ser2net)\n");
        } else if (!bench.StartSim(sim, record, {}) || !server.Start(sim.Port())) {
            std::fprintf(stderr, "bench_blockflash: ser2net did not start: %s\n",
                         qPrintable(server.Log()));
        } else {
            std::printf("\n%d KiB update and verify in block mode through ser2net (rfc2217://), "
                        "the same simulator:\n",
                        kib);
            Print("ser2net on loopback", bench.Flash(server.RfcUrl(), record, {hex}));
            for (const int rttMs : {1, 10, 50}) {
                TDelayProxy proxy(server.RfcPort, rttMs);
                const QString url = QString("rfc2217://127.0.0.1:%1").arg(proxy.Port());
                const TRun run = bench.Flash(url, record, {hex});
                const QString what = QString("ser2net and %1 ms round trip").arg(rttMs);
                Print(qPrintable(what), run);
                if (run.Ok)
                    std::printf("  %-36s %7.2f min\n", "", run.Seconds / 60);
            }
        }
    }

    if (save) {
        std::printf("\n--save-old of a full 64 KiB flash (with --verify-only of its first page),\n"
                    "simulator paced at 19,200 baud:\n");
        QByteArray flash = Pattern(65536);
        flash[0xFFFF] = char(0xFF);
        const QString firstPage = bench.File("ZT-3_first.hex");
        if (!bench.WriteFile("full.bin", flash) ||
            !bench.WriteFile("ZT-3_first.hex", HexText(flash.left(256))))
            return 1;
        for (const bool blocks : {true, false}) {
            TSimProcess sim;
            TRun run;
            if (bench.StartSim(sim, record, {"--flash-init", bench.File("full.bin")})) {
                QStringList args{"--verify-only", "--save-old", bench.File("old.hex"), firstPage};
                if (!blocks)
                    args.prepend("--byte-mode");
                run = bench.Flash(sim.Pty(), record, args);
            }
            Print(blocks ? "kq6ctl flash --save-old (block mode)"
                         : "kq6ctl flash --save-old "
                           "--byte-mode",
                  run);
        }
    }
    return 0;
}
