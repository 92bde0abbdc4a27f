// Control commands read from standard input, one a line. Each is answered on standard
// output with "OK", with lines closed by "END", or with "ERR <reason>".
#include "Simulator.h"

#include "Clock.h"

#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace {

// Leaves value untouched unless the word is exactly "on" or "off", so a mistyped argument cannot
// change a setting.
bool ParseSwitch(const std::string& word, bool& value) {
    if (word == "on") {
        value = true;
        return true;
    }
    if (word == "off") {
        value = false;
        return true;
    }
    return false;
}

} // namespace

void Simulator::PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // stdout is block-buffered when it is a pipe, so without the flush a controller would wait for
    // an answer still held here.
    std::fflush(stdout);
}

void Simulator::PrintPorts() {
    PrintLine("PORT " + Adapter.PortPath());
    PrintLine("PTY " + Adapter.SlavePath());
}

// Does one read per call and keeps an unfinished line in ControlBuffer for the next. If "du"
// arrives first and then "mp", a newline and "qu", dump runs on the second call and "qu" stays
// behind.
void Simulator::ReadControl() {
    char buffer[4096];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0)
        return;
    if (n == 0) {
        // Running in the background with no controller is normal; keep serving the line.
        ControlOpen = false;
        return;
    }
    ControlBuffer.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = ControlBuffer.find('\n')) != std::string::npos) {
        std::string line = ControlBuffer.substr(0, end);
        ControlBuffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ControlLine(line);
    }
}

// Splits the line into the command word, rest with everything after it, and argument with just the
// first word of rest. The hex commands use rest because their bytes may be separated by blanks;
// the others that take a value use argument and ignore further words. A blank line gets no answer.
void Simulator::ControlLine(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    if (!(words >> command))
        return;
    std::string rest;
    std::getline(words, rest);
    std::string argument;
    std::istringstream(rest) >> argument;
    int64_t now = MonotonicNs();

    auto ok = [this] { PrintLine("OK"); };
    auto fail = [this](const std::string& reason) { PrintLine("ERR " + reason); };
    auto setSwitch = [&](bool& target) {
        if (ParseSwitch(argument, target)) {
            ok();
        } else {
            fail("expected on or off");
        }
    };

    if (command == "dump") {
        for (const std::string& out : Unit.State().DumpLines())
            PrintLine(out);
        // The speed the tool has set on the line, as the device would have to follow it.
        PrintLine("BAUD " + std::to_string(Adapter.Baud()));
        PrintLine(BootMode ? "MODE BOOT" : "MODE PACKET");
        PrintLine("END");
    } else if (command == "send") {
        // Queues the bytes as given, without adding a frame. No digits at all parse as an empty
        // list and still get "OK".
        Bytes bytes;
        if (!ParseHexText(rest, bytes)) {
            fail("bad hex bytes");
            return;
        }
        Line.Queue(bytes, now);
        ok();
    } else if (command == "frame") {
        Bytes bytes;
        if (!ParseHexText(rest, bytes) || bytes.empty()) {
            fail("expected a code and data bytes in hex");
            return;
        }
        // "frame 87 02" gives code 0x87 with the single data byte 02. The empty check above must
        // stay, because bytes[0] and begin() + 1 need at least one byte.
        Reply reply{bytes[0], Bytes(bytes.begin() + 1, bytes.end())};
        SendReply(reply, now);
        ok();
    } else if (command == "silent") {
        setSwitch(Opts.Silent);
    } else if (command == "split") {
        setSwitch(Opts.Split);
    } else if (command == "crlf") {
        setSwitch(Opts.CrLf);
    } else if (command == "garbage") {
        setSwitch(Opts.Garbage);
    } else if (command == "pace") {
        // The setting is reached through Line's getter and setter, so setSwitch, which needs a
        // reference to a variable, cannot serve here.
        bool pace = Line.Paced();
        if (ParseSwitch(argument, pace)) {
            Line.SetPace(pace);
            ok();
        } else {
            fail("expected on or off");
        }
    } else if (command == "delay") {
        char* end = nullptr;
        long ms = std::strtol(argument.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "20ms" is refused because end
        // points at the "m". An empty argument needs its own test, since end would then point at
        // the terminator just as after a good number.
        if (argument.empty() || *end != '\0' || ms < 0) {
            fail("expected milliseconds");
            return;
        }
        Opts.DelayMs = static_cast<int>(ms);
        ok();
    } else if (command == "latency") {
        char* end = nullptr;
        long ms = std::strtol(argument.c_str(), &end, 10);
        if (argument.empty() || *end != '\0' || ms < 0 || ms > 255) {
            fail("expected milliseconds 0..255");
            return;
        }
        Line.SetLatencyMs(static_cast<int>(ms));
        ok();
    } else if (command == "vanish") {
        if (!Adapter.IsOpen()) {
            fail("the adapter is already gone");
            return;
        }
        Vanish();
        ok();
    } else if (command == "return") {
        std::string error;
        if (Return(error)) {
            ok();
        } else {
            fail(error);
        }
    } else if (command == "announce") {
        Announce(now);
        ok();
    } else if (command == "mode") {
        if (argument == "boot") {
            BootMode = true;
            Announced = true;
            // A half-received command would swallow the first bytes of the new session: an "A"
            // with one operand would take the next "P" as its second.
            Loader.ResetParser();
        } else if (argument == "packet") {
            BootMode = false;
            Announced = false;
            FlashChanged = false;
            RxLine.clear();
        } else {
            fail("expected boot or packet");
            return;
        }
        ok();
    } else if (command == "dumpflash") {
        std::string error;
        if (argument.empty()) {
            fail("expected a file name");
        } else if (Loader.SaveFlash(argument, error)) {
            ok();
        } else {
            fail(error);
        }
    } else if (command == "quit") {
        ok();
        Quit = true;
    } else {
        fail("unknown command " + command);
    }
}
