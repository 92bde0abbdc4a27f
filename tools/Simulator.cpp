// Main loop of the simulator and the device side of the line: packet mode at 57600
// baud, boot mode once the tool switches the line to 19200 baud.
#include "Simulator.h"

#include "Clock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t StopRequested = 0;

void OnStopSignal(int) {
    StopRequested = 1;
}

constexpr int64_t Millisecond = 1000000;
constexpr int64_t SpeedCheckNs = 2 * Millisecond;
constexpr int64_t SplitGapNs = 20 * Millisecond;
// Closer to a deadline than this, the loop sleeps to it exactly instead of polling.
constexpr int64_t SleepWindowNs = 150000;
constexpr int64_t SpinNs = 60000;
constexpr size_t MaxLineLength = 4096;
constexpr int64_t VanishGraceNs = 1000 * Millisecond;
constexpr int64_t VanishSettleNs = 20 * Millisecond;
constexpr int BootBaud = 19200;

// Junk a noisy line might carry: control bytes and bytes above 0x7F (which the tool's
// receiver drops), a line that nearly passes as a link reply but has "X" where the "R"
// belongs, and a long printable line.
Bytes GarbageBytes(uint8_t source) {
    Bytes junk = {0x00, 0x01, 0x02, 0x07, 0x0A, 0x1B, 0x1E, 0x80, 0x9F, 0xC3, 0xFE, 0xFF};
    std::string bad = "[T87X00" + HexByte(source) + "H00M02]\r";
    junk.insert(junk.end(), bad.begin(), bad.end());
    std::string noise;
    while (noise.size() < 300)
        noise += "~garbage on the line 0123456789 ";
    noise += "\r";
    junk.insert(junk.end(), noise.begin(), noise.end());
    return junk;
}

// Received text for the record: printable characters as they are, others as \xHH.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x" + HexByte(c);
        }
    }
    return out;
}

} // namespace

Simulator::Simulator(const Options& options)
    : Opts(options), StartNs(MonotonicNs()), Record(StartNs),
      Unit(static_cast<uint8_t>(options.Radio), options.Version),
      Loader(options.Faults, options.Blocks, options.PageWriteMs) {
    Line.SetPace(options.Pace);
    Line.SetLatencyMs(options.LatencyMs);
    Line.OnSent([this](int64_t nowNs, const std::string& record) {
        size_t blank = record.find(' ');
        Record.Write(nowNs, record.substr(0, blank).c_str(), record.substr(blank + 1));
    });
}

bool Simulator::Start(std::string& error) {
    if (!Opts.RecordPath.empty() && !Record.Open(Opts.RecordPath, error))
        return false;
    if (!Opts.FlashInit.empty() && !Loader.LoadFlash(Opts.FlashInit, error))
        return false;
    if (!Adapter.Open(error))
        return false;
    if (!Opts.NoLink && !Adapter.MakeLink(Opts.LinkPath, error))
        return false;
    Line.Attach(Adapter.MasterFd());
    LastBaud = Adapter.Baud();
    // Wake-ups are timed to a few microseconds when the line is paced.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    PrintPorts();
    PrintLine("READY");
    return true;
}

int Simulator::Run() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    while (!Quit && !StopRequested) {
        int64_t now = MonotonicNs();
        if (now >= NextSpeedCheckNs) {
            CheckSpeed(now);
            NextSpeedCheckNs = now + SpeedCheckNs;
        }
        TakeArrived(now);
        if (now >= AnnounceAtNs) {
            AnnounceAtNs = Wire::Never;
            Announce(now);
        }
        Line.Pump(now, LastBaud);
        // A hang-up would discard what the tool has not read yet, so the adapter goes
        // once the last acknowledgement has been taken (or the tool stopped reading).
        // Written bytes reach the tool's side of the pseudo-terminal a moment after the
        // write, hence the short settling time before the unread count can be trusted.
        if (VanishPending && Line.Idle() && now >= Line.LastWriteNs() + VanishSettleNs &&
            (Adapter.Unread() == 0 || now >= VanishLatestNs))
            Vanish();

        int64_t lineDeadline = Line.NextDeadline();
        int64_t deadline = std::min({NextSpeedCheckNs, lineDeadline, AnnounceAtNs});
        now = MonotonicNs();
        if (deadline <= now)
            continue;
        if (deadline - now <= SleepWindowNs) {
            // A timed sleep wakes some tens of microseconds late; on a paced line that
            // would add up over thousands of boot-loader commands, so the last stretch
            // before a byte's moment is waited out on the clock.
            bool exact = Line.Paced() && deadline == lineDeadline;
            timespec at = ToTimespec(exact ? deadline - SpinNs : deadline);
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            while (exact && MonotonicNs() < deadline) {
            }
            continue;
        }
        pollfd fds[2];
        nfds_t count = 0;
        int lineIndex = -1;
        int controlIndex = -1;
        if (Adapter.IsOpen()) {
            lineIndex = static_cast<int>(count);
            fds[count++] = {Adapter.MasterFd(),
                            static_cast<short>(POLLIN | (Line.Blocked() ? POLLOUT : 0)), 0};
        }
        if (ControlOpen) {
            controlIndex = static_cast<int>(count);
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        // A paced line wakes a whole sleep window early, so that a late return from the poll
        // still leaves the exact wait above to meet the byte's moment.
        timespec timeout =
            ToTimespec(deadline - now - (Line.Paced() ? SleepWindowNs : SleepWindowNs / 3));
        int ready = ppoll(fds, count, &timeout, &waitMask);
        if (ready <= 0)
            continue;
        now = MonotonicNs();
        if (lineIndex >= 0 && fds[lineIndex].revents != 0)
            ReadLine(now);
        if (controlIndex >= 0 && fds[controlIndex].revents != 0)
            ReadControl();
    }
    Line.Detach();
    Adapter.Close();
    return 0;
}

void Simulator::CheckSpeed(int64_t nowNs) {
    // While the adapter is unplugged the line has no speed, and the device is unaffected.
    if (!Adapter.IsOpen())
        return;
    int baud = Adapter.Baud();
    if (baud == LastBaud)
        return;
    LastBaud = baud;
    if (baud == BootBaud) {
        EnterBootMode(nowNs);
        return;
    }
    LeaveBootSpeed();
}

void Simulator::LeaveBootSpeed() {
    AnnounceAtNs = Wire::Never;
    // Without a press of the Program button the device never left its application, so the
    // tool taking the line back (a refused file, a cancelled wait, an adapter pulled out and
    // put back) finds it answering again. Once it has announced itself, or its flash was
    // changed, it stays in the boot loader until "E".
    if (BootMode && !Announced && !FlashChanged) {
        BootMode = false;
        RxLine.clear();
        RxLineOverflow = false;
        Loader.ResetParser();
    }
}

void Simulator::EnterBootMode(int64_t nowNs) {
    // A boot loader that announced itself before (a failed upload) is still running;
    // otherwise the device waits for the Program button again.
    BootMode = true;
    RxLine.clear();
    RxLineOverflow = false;
    Loader.ResetParser();
    // The user presses the Program button some time after the tool asked for it.
    if (!Opts.NoAnnounce)
        AnnounceAtNs = nowNs + Opts.AnnounceDelayMs * Millisecond;
}

void Simulator::ReadLine(int64_t nowNs) {
    CheckSpeed(nowNs);
    uint8_t buffer[4096];
    for (;;) {
        ssize_t n = read(Adapter.MasterFd(), buffer, sizeof buffer);
        if (n > 0) {
            Line.Received(buffer, static_cast<size_t>(n), nowNs, LastBaud);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    TakeArrived(nowNs);
}

void Simulator::TakeArrived(int64_t nowNs) {
    Bytes arrived;
    std::vector<int64_t> atNs;
    Line.TakeArrived(nowNs, arrived, atNs);
    // The device answers from the moment a byte finished arriving on the modelled line, not
    // from the moment this loop woke up to look: a late wake-up must not slow the line down.
    for (size_t i = 0; i < arrived.size(); ++i) {
        if (!Adapter.IsOpen())
            break;
        TakeByte(arrived[i], atNs[i]);
    }
}

void Simulator::TakeByte(uint8_t byte, int64_t nowNs) {
    // The adapter is as good as unplugged: what the tool sends now never reaches the device.
    if (VanishPending)
        return;
    if (BootMode) {
        BootByte(byte, nowNs);
    } else {
        PacketByte(byte, nowNs);
    }
}

void Simulator::PacketByte(uint8_t byte, int64_t nowNs) {
    if (byte != '\r') {
        if (RxLine.size() < MaxLineLength) {
            RxLine += static_cast<char>(byte);
        } else {
            RxLineOverflow = true;
        }
        return;
    }
    std::string line;
    line.swap(RxLine);
    bool overflow = RxLineOverflow;
    RxLineOverflow = false;
    if (line.empty())
        return;
    Record.Write(nowNs, "RX", Printable(line) + (overflow ? "..." : ""));
    if (!overflow)
        PacketLine(line, nowNs);
}

void Simulator::PacketLine(const std::string& line, int64_t nowNs) {
    CommandFrame frame;
    if (!DecodeCommandFrame(line, frame) || frame.Address != Unit.Address())
        return;
    // A device whose settings memory takes no writes: each change is acknowledged as usual,
    // but a later load finds the old value.
    std::optional<DeviceState> before;
    if (Opts.KeepValues)
        before = Unit.State();
    std::vector<Reply> replies = Unit.Handle(frame, (nowNs - StartNs) / Millisecond, !Opts.Silent);
    if (before)
        Unit.State() = *before;
    if (Opts.Silent)
        return;
    for (const Reply& reply : replies)
        SendReply(reply, nowNs);
}

void Simulator::SendReply(const Reply& reply, int64_t nowNs) {
    std::string text = EncodeReplyFrame(reply.Code, Unit.Address(), reply.Data);
    int64_t due = nowNs + Opts.DelayMs * Millisecond;
    if (Opts.Garbage)
        Line.Queue(GarbageBytes(Unit.Address()), due);
    Bytes frame(text.begin(), text.end());
    frame.push_back('\r');
    if (Opts.CrLf)
        frame.push_back('\n');
    if (Opts.Split) {
        // Cut inside the frame text, so that the tool must assemble the line across reads.
        size_t cut = text.size() / 2;
        Line.Queue(Bytes(frame.begin(), frame.begin() + cut), due);
        Line.Queue(Bytes(frame.begin() + cut, frame.end()), due, "TX " + text, SplitGapNs);
    } else {
        Line.Queue(frame, due, "TX " + text);
    }
}

void Simulator::BootByte(uint8_t byte, int64_t nowNs) {
    BootLoader::Step step = Loader.Feed(byte);
    if (!step.Complete)
        return;
    Record.Write(nowNs, "BRX", HexString(step.Command, " "));
    // An erased or written flash holds no application to go back to.
    if (!step.Command.empty() &&
        (step.Command[0] == 'e' || step.Command[0] == 'm' || step.Command[0] == 'B'))
        FlashChanged = true;
    // Later replies queue behind a late one, as a boot loader answers one command at a time.
    if (!step.Reply.empty())
        SendBoot(step.Reply, nowNs + step.DelayMs * Millisecond);
    if (step.Exit) {
        BootMode = false;
        Announced = false;
        FlashChanged = false;
        AnnounceAtNs = Wire::Never;
        std::string error;
        if (!Opts.FlashOut.empty() && !Loader.SaveFlash(Opts.FlashOut, error))
            std::fprintf(stderr, "zt3sim: %s\n", error.c_str());
    }
    // The acknowledgement of the fatal command still goes out before the adapter goes.
    if (step.Vanish) {
        VanishPending = true;
        VanishLatestNs = nowNs + VanishGraceNs;
    }
}

void Simulator::SendBoot(const Bytes& bytes, int64_t nowNs) {
    Line.Queue(bytes, nowNs, "BTX " + HexString(bytes, " "));
}

void Simulator::Announce(int64_t nowNs) {
    if (!Adapter.IsOpen())
        return;
    Announced = true;
    SendBoot({0x40}, nowNs);
}

void Simulator::Vanish() {
    Line.Detach();
    Adapter.Close();
    // The returning adapter starts at its own speed, never seen as a change away from 19200.
    LeaveBootSpeed();
    VanishPending = false;
    RxLine.clear();
    Loader.ResetParser();
}

bool Simulator::Return(std::string& error) {
    if (Adapter.IsOpen()) {
        error = "the adapter is present";
        return false;
    }
    if (!Adapter.Open(error))
        return false;
    if (!Adapter.RestoreLink(error)) {
        Adapter.Close();
        return false;
    }
    Line.Attach(Adapter.MasterFd());
    LastBaud = Adapter.Baud();
    PrintPorts();
    return true;
}
