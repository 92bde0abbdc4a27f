// What a firmware upload costs. The real main window uploads and verifies an image through its
// firmware page to the simulator's boot loader; beside it a minimal blocking client (plain
// read and write, no event loop) sends the same commands to a simulator of the same kind.
// Times come from the simulator's record, so both are measured alike: from the moment the
// announcement has reached the tool to the moment the exit command has reached the device.
#include "../UploadRig.h"

#include <QApplication>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using namespace UploadRig;

// User plus system time of this process, all threads together; RUSAGE_SELF leaves child processes
// out.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// --- The minimal blocking client --------------------------------------------------------------

class TBlockingClient {
public:
    // The descriptor is opened without O_NONBLOCK, so reads wait in the kernel. O_NOCTTY keeps the
    // terminal from becoming this process's controlling one, and O_CLOEXEC keeps the descriptor
    // out of programs started later. After a failed open m_fd stays negative, which callers check
    // with Ok().
    explicit TBlockingClient(const QString& path) {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd >= 0)
            SetBaud(57600);
    }
    ~TBlockingClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }

    // Knows two speeds: BootBaud selects 19200, and every other value selects 57600. A further
    // speed needs its own case here.
    bool SetBaud(int baud) {
        termios tio{};
        if (tcgetattr(m_fd, &tio) != 0)
            return false;
        // Raw mode is needed because the protocol is binary: a cooked terminal could turn the "\r"
        // replies into newlines, echo bytes or hold them back until a line ends.
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        // A read returns as soon as one byte is there and has no time limit.
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        const speed_t speed = baud == BootBaud ? B19200 : B57600;
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        // TCSANOW switches at once, without waiting for output still queued; a caller that has
        // just written must drain first.
        return tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }
    // Repeats after a partial write, and returns false as soon as a write moves nothing or fails.
    bool Write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    // Gives exactly count bytes or, after a hang-up or an error, an empty array; a partial reply
    // is dropped, so callers need no third case.
    QByteArray Read(int count) {
        QByteArray out(count, '\0');
        int done = 0;
        while (done < count) {
            const ssize_t n = ::read(m_fd, out.data() + done, size_t(count - done));
            if (n <= 0) {
                std::fprintf(stderr, "bench_upload: the client's read ended (%s)\n",
                             n == 0 ? "hang-up" : std::strerror(errno));
                return QByteArray();
            }
            done += int(n);
        }
        return out;
    }
    // One round trip for commands that are answered by a single "\r". A failed read compares
    // unequal to it and so counts as a refusal too. Commands with another kind of reply go through
    // Write() directly.
    bool Command(const QByteArray& bytes) {
        if (!Write(bytes))
            return false;
        const QByteArray reply = Read(1);
        if (reply != "\r")
            std::fprintf(stderr, "bench_upload: the client got %s for %s\n",
                         reply.toHex().constData(), bytes.toHex().constData());
        return reply == "\r";
    }

    // The same sequence as the tool: whole pages written, then read back word by word.
    bool Upload(const QByteArray& image) {
        // The speed has to change before the announcement "@" is awaited, because the boot loader
        // talks at its own rate.
        if (!SetBaud(BootBaud))
            return false;
        const QByteArray first = Read(1);
        if (first != "@") {
            std::fprintf(stderr, "bench_upload: the client got %s first\n",
                         first.toHex().constData());
            return false;
        }
        if (!Command("P") || !Command("e"))
            return false;
        // Works in pages of 256 bytes, so the image length must be a multiple of 256; past the end
        // mid() would give nothing and a command would lack its data byte. A page costs 1 + 256 +
        // 2 = 259 round trips. For 32 KiB that is 128 * 259 = 33,152, plus 4 single commands and
        // 16,384 word reads: 49,540.
        for (int offset = 0; offset < image.size(); offset += 256) {
            // The explicit length keeps the two zero bytes, which a plain C string would cut off.
            if (!Command(QByteArray("A\0\0", 3)))
                return false;
            for (int i = offset; i < offset + 256; i += 2) {
                // The byte at the even offset goes first with "c", then its odd neighbour with
                // "C"; together they form one word.
                if (!Command("c" + image.mid(i, 1)) || !Command("C" + image.mid(i + 1, 1)))
                    return false;
            }
            // Addresses count words, high byte first. The last page of 64 KiB starts at offset
            // 65,280, which is word 32,640 or 0x7F80, sent as 7F 80.
            const int word = offset / 2;
            QByteArray address("A");
            address.append(char(word >> 8));
            address.append(char(word));
            if (!Command(address) || !Command("m"))
                return false;
        }
        // Back to address 0 for the verification. The reads below carry no address, so they rely
        // on the device stepping to the next word itself.
        if (!Command("L") || !Command(QByteArray("A\0\0", 3)))
            return false;
        QByteArray back;
        for (int i = 0; i < image.size(); i += 2) {
            // "R" is answered by two data bytes and no "\r", so Command() does not fit.
            if (!Write("R"))
                return false;
            const QByteArray word = Read(2);
            if (word.size() != 2)
                return false;
            // The word arrives high byte first: image bytes 12 34 come back as 34 12 and are
            // swapped here.
            back += word.right(1) + word.left(1);
        }
        if (back != image)
            std::fprintf(stderr, "bench_upload: the client read back other bytes\n");
        // After a mismatch the exit command is not sent. When it is sent, its reply is not read.
        if (back != image || !Write("E"))
            return false;
        // The exit command must have left at the boot loader's speed before the line changes to
        // 57600.
        tcdrain(m_fd);
        return SetBaud(57600);
    }

private:
    int m_fd = -1;
};

bool HasFlag(int argc, char* argv[], const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

// A failed run shows no figures, since its time would not cover a whole upload.
void PrintRun(const char* who, int kib, const TRun& run) {
    if (!run.Ok) {
        std::printf("  %-16s %2d KiB  FAILED\n", who, kib);
        return;
    }
    std::printf("  %-16s %2d KiB  %8.3f s  %6d round trips  %7.1f us per round trip\n", who, kib,
                run.Seconds, run.RoundTrips, run.PerRoundTripUs());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    // Must come before QApplication, which picks the platform plugin in its constructor; a value
    // set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool skipUnpaced = HasFlag(argc, argv, "--skip-unpaced");
    const bool skipPaced = HasFlag(argc, argv, "--skip-paced");
    const bool skipIdle = HasFlag(argc, argv, "--skip-idle");
    const bool pacedClient = HasFlag(argc, argv, "--paced-client");
    QList<int> sizes{32, 64};
    if (HasFlag(argc, argv, "--only-32"))
        sizes = {32};
    // Overrides --only-32 and is clamped to 1 through 64: "--kib 100" gives 64, and text that is
    // no number gives 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--kib") == 0)
            sizes = {std::max(1, std::min(64, std::atoi(argv[i + 1])))};
    int failures = 0;

    // The largest image the tool reads: data at every offset (ImageLength stops at 0xFFFF).
    const auto imageOf = [](int kib) { return Pattern(kib * 1024); };
    // The user presses Program once the page asks for it; the tool reads the file before that.
    const QStringList quick{QStringLiteral("--announce-delay-ms"), QStringLiteral("300")};

    if (!skipUnpaced) {
        std::printf("Unpaced, over the pseudo-terminal (time per boot-loader round trip):\n");
        TToolRig tool;
        if (!tool.Start(quick)) {
            std::fprintf(stderr, "bench_upload: the tool did not connect to the simulator\n");
            return 1;
        }
        TSimProcess clientSim;
        if (!clientSim.Start(QStringList{QStringLiteral("--no-link")} + quick))
            return 1;
        for (int kib : sizes) {
            const QByteArray image = imageOf(kib);
            // The tool's simulator serves all sizes and its record keeps growing, so the lines
            // already there are counted and Measure() starts behind them. The client gets a fresh
            // record for each size and starts at 0.
            int mark = int(RecordLines(tool.RecordPath()).size());
            const bool toolOk = tool.Upload(HexText(image));
            TRun toolRun = Measure(RecordLines(tool.RecordPath()), mark);
            // Both must agree: the simulator's record and the tool's own verdict.
            toolRun.Ok = toolRun.Ok && toolOk;
            PrintRun("tool (TfmMain)", kib, toolRun);

            // The client's simulator keeps its record in its own file.
            QTemporaryDir dir;
            const QString clientRecord = dir.filePath(QStringLiteral("r.txt"));
            TSimProcess sim;
            if (!sim.Start(QStringList{QStringLiteral("--no-link"), QStringLiteral("--record"),
                                       clientRecord} +
                           quick))
                return 1;
            TBlockingClient client(sim.Pty());
            // Ok() is asked first, so that Upload() never works on an unopened descriptor.
            const bool clientOk = client.Ok() && client.Upload(image);
            TRun clientRun = Measure(RecordLinesWithExit(clientRecord), 0);
            clientRun.Ok = clientRun.Ok && clientOk;
            PrintRun("blocking client", kib, clientRun);
            if (toolRun.Ok && clientRun.Ok)
                std::printf("  %-16s %2d KiB  tool / client = %.2f\n", "", kib,
                            toolRun.PerRoundTripUs() / clientRun.PerRoundTripUs());
            // Each negation counts as 0 or 1, so a size adds at most two failures.
            failures += !toolRun.Ok + !clientRun.Ok;
        }
    }

    if (!skipPaced) {
        std::printf(
            "Paced at 19,200 baud (total against the wire-time limit, goal within 3 %%):\n");
        TToolRig tool;
        if (!tool.Start(quick + QStringList{QStringLiteral("--pace")})) {
            std::fprintf(stderr, "bench_upload: the tool did not connect to the paced simulator\n");
            return 1;
        }
        for (int kib : sizes) {
            const QByteArray image = imageOf(kib);
            const int mark = int(RecordLines(tool.RecordPath()).size());
            const bool ok = tool.Upload(HexText(image));
            TRun run = Measure(RecordLines(tool.RecordPath()), mark);
            run.Ok = run.Ok && ok;
            // Compares a run with the time its bytes need on the wire. With a limit of 30 s, 30.6
            // s taken and 50,000 round trips, it prints +2.00 % and 12.0 us per round trip.
            const auto report = [&](const char* who, const TRun& r) {
                if (!r.Ok) {
                    std::printf("  %-16s %2d KiB  FAILED\n", who, kib);
                    return;
                }
                std::printf("  %-16s %2d KiB  %8.2f s  wire limit %8.2f s  (%lld bytes)  +%.2f %%  "
                            "%5.1f us over the wire per round trip\n",
                            who, kib, r.Seconds, r.WireSeconds(), r.WireBytes,
                            100.0 * (r.Seconds / r.WireSeconds() - 1.0),
                            (r.Seconds - r.WireSeconds()) * 1e6 / r.RoundTrips);
                std::fflush(stdout);
            };
            report("tool (TfmMain)", run);
            failures += !run.Ok;
            if (pacedClient) {
                QTemporaryDir dir;
                const QString clientRecord = dir.filePath(QStringLiteral("r.txt"));
                TSimProcess sim;
                if (!sim.Start(QStringList{QStringLiteral("--no-link"), QStringLiteral("--record"),
                                           clientRecord, QStringLiteral("--pace")} +
                               quick))
                    return 1;
                TBlockingClient client(sim.Pty());
                const bool clientOk = client.Ok() && client.Upload(image);
                TRun clientRun = Measure(RecordLinesWithExit(clientRecord), 0);
                clientRun.Ok = clientRun.Ok && clientOk;
                report("blocking client", clientRun);
            }
        }
    }

    if (!skipIdle) {
        std::printf("Waiting for the announcement (CPU of the tool, goal under 2 %% of a core):\n");
        TToolRig tool;
        if (!tool.Start({QStringLiteral("--no-announce")})) {
            std::fprintf(stderr, "bench_upload: the tool did not connect to the simulator\n");
            return 1;
        }
        // From the first tick of the wait to its end; the file has been read by then.
        double cpuAtStart = -1;
        QElapsedTimer wall;
        int ticks = 0;
        // Hangs on to the tool's own timer, whose ticks arrive while Upload() below runs the event
        // loop. Ticks outside an upload are ignored, and the first one inside it starts both
        // clocks; the negative cpuAtStart marks that none has come yet.
        QObject::connect(tool.W->Timer1, &QTimer::timeout, [&] {
            if (!tool.W->frmUploader1->IsUploading())
                return;
            if (cpuAtStart < 0) {
                cpuAtStart = CpuSeconds();
                wall.start();
            }
            ++ticks;
        });
        const bool completed = tool.Upload(HexText(imageOf(32)));
        // Read directly after the upload ends, before anything else can add to it; 0.05 s of CPU
        // in 5 s of wall time is 1.00 %.
        const double cpu = CpuSeconds() - cpuAtStart;
        const double seconds = wall.nsecsElapsed() / 1e9;
        const QString message = tool.W->frmUploader1->lblMessage->text();
        std::printf("  %6.2f s wall  %d ticks  cpu %.3f s  = %.2f %% of one core  (\"%s\")\n",
                    seconds, ticks, cpu, 100.0 * cpu / seconds, qPrintable(message));
        // Without an announcement the upload has to fail, so completing counts as a failure here,
        // and so does ending with any other message.
        failures += completed || message != QLatin1String("Failed to enter program mode");
    }
    return failures ? 1 : 0;
}
