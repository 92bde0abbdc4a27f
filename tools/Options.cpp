// Command-line parsing: "--name value" or "--name=value".
#include "Options.h"

#include <cstdlib>

namespace {

// Accepts the text only if it is a number from first to last character and not below minimum.
// value is written even when the result is false, so callers must not use it then.
bool ToLong(const std::string& text, long minimum, long& value) {
    // With no digits strtol stops at once on the terminating zero, so without this test an empty
    // text would pass the check below as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // Decimal, or hexadecimal with 0x (handy for flash offsets); never octal.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // The base is given outright, since base 0 would read "010" as 8; here it is 10. "0x100" gives
    // 256, while a bare "0x" is read as decimal, stops at the "x" and is refused.
    value = std::strtol(text.c_str(), &end, hex ? 16 : 10);
    return *end == '\0' && value >= minimum;
}

} // namespace

// The defaults quoted here, such as 1.10 and 300, repeat the initializers in Options by hand, so
// change both together.
const char* UsageText() {
    return "usage: zt3sim [options]\n"
           "  --link PATH             symlink PATH to the pseudo-terminal\n"
           "  --no-link               make no link (default: first free /dev/ttyV<n>)\n"
           "  --radio N               radio number 1..4, address 0x28+N (default 1)\n"
           "  --version TEXT          firmware version sent after the first poll (1.10)\n"
           "  --silent                answer nothing\n"
           "  --delay-ms N            answer N ms late\n"
           "  --split                 write each reply in two parts 20 ms apart\n"
           "  --crlf                  end replies with CR LF\n"
           "  --garbage               send junk before each reply\n"
           "  --keep-values           acknowledge writes but keep the old values\n"
           "  --record FILE           append the event record to FILE\n"
           "  --announce-delay-ms N   boot loader announces N ms after 19200 baud (300)\n"
           "  --no-announce           announce only on the 'announce' command\n"
           "  --flash-init FILE       initial flash contents (raw, up to 64 KiB)\n"
           "  --flash-out FILE        write the flash to FILE after 'E'\n"
           "  --bl-miss-ack N         no acknowledgement for boot command N (from 1)\n"
           "  --bl-short-read N       read command N ('R', from 1) answers one byte\n"
           "  --bl-corrupt OFFSET     read-back of byte OFFSET comes back XOR 0x5A\n"
           "  --bl-vanish-after N     adapter disappears after boot command N\n"
           "  --bl-block ANSWER       answer 'b': a block size (offer blocks), no ('N'),\n"
           "                          ? ('?') or silent (default: 'b', 'B', 'g' unknown)\n"
           "  --bl-block-delay-ms N   the answer to 'b' comes N ms late\n"
           "  --bl-identify           answer AVR109's identification (S V v p a t T s)\n"
           "  --bl-page-ms N          a page write ('m', 'B') is acknowledged N ms late\n"
           "  --pace                  run the line at its real speed\n"
           "  --latency-ms N          hold replies in the adapter until its N ms timer expires\n";
}

// Goes through argv from left to right and stops at the first bad option, with the earlier ones
// already stored. A repeated option overwrites its earlier value.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error, bool& help) {
    // Cleared first, so that a false result with help unset can only mean a bad option.
    help = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        // Tells "--link=" (an empty value was given) from "--link" (the value is the next
        // argument); an empty value alone could not.
        bool hasValue = false;
        size_t equals = name.find('=');
        // The rfind from position 0 is a prefix test. Only the first "=" splits, so
        // "--version=a=b" gives the value "a=b".
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // Moves i past the argument it takes, so that the loop does not read the value as an
        // option. Call it at most once per option, or a second argument is swallowed.
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto takeNumber = [&](long minimum, long& number) -> bool {
            if (!takeValue())
                return false;
            if (!ToLong(value, minimum, number)) {
                error = name + ": bad number '" + value + "'";
                return false;
            }
            return true;
        };
        // Holds numbers that need an upper limit checked or end in an int field; the long fields
        // are passed to takeNumber directly.
        long number = 0;
        if (name == "--help" || name == "-h") {
            help = true;
            error = UsageText();
            return false;
        } else if (name == "--link") {
            if (!takeValue())
                return false;
            options.LinkPath = value;
        } else if (name == "--no-link") {
            // Wins over --link in either order, because Start makes no link at all when this is
            // set.
            options.NoLink = true;
        } else if (name == "--radio") {
            if (!takeNumber(1, number))
                return false;
            // takeNumber has checked only the lower bound, so 0 is reported as a bad number and 5
            // is caught here.
            if (number > 4) {
                error = "--radio must be 1..4";
                return false;
            }
            options.Radio = static_cast<int>(number);
        } else if (name == "--version") {
            if (!takeValue())
                return false;
            options.Version = value;
        } else if (name == "--silent") {
            options.Silent = true;
        } else if (name == "--delay-ms") {
            if (!takeNumber(0, number))
                return false;
            options.DelayMs = static_cast<int>(number);
        } else if (name == "--split") {
            options.Split = true;
        } else if (name == "--crlf") {
            options.CrLf = true;
        } else if (name == "--garbage") {
            options.Garbage = true;
        } else if (name == "--keep-values") {
            options.KeepValues = true;
        } else if (name == "--record") {
            if (!takeValue())
                return false;
            options.RecordPath = value;
        } else if (name == "--announce-delay-ms") {
            if (!takeNumber(0, number))
                return false;
            options.AnnounceDelayMs = static_cast<int>(number);
        } else if (name == "--no-announce") {
            // Overrides --announce-delay-ms in either order, since the delay is used only when
            // this is unset.
            options.NoAnnounce = true;
        } else if (name == "--flash-init") {
            if (!takeValue())
                return false;
            // Only the path is kept; an unreadable file shows up in Start, not here.
            options.FlashInit = value;
        } else if (name == "--flash-out") {
            if (!takeValue())
                return false;
            options.FlashOut = value;
        } else if (name == "--bl-miss-ack") {
            // The loader counts a command before comparing, so the first is 1 and the default 0
            // matches none.
            if (!takeNumber(1, options.Faults.MissAck))
                return false;
        } else if (name == "--bl-short-read") {
            if (!takeNumber(1, options.Faults.ShortRead))
                return false;
        } else if (name == "--bl-corrupt") {
            // Starts at 0 because that is a real byte offset; -1 is the value that turns this
            // fault off.
            if (!takeNumber(0, options.Faults.Corrupt))
                return false;
        } else if (name == "--bl-vanish-after") {
            if (!takeNumber(1, options.Faults.VanishAfter))
                return false;
        } else if (name == "--bl-block") {
            if (!takeValue())
                return false;
            if (value == "silent") {
                options.Blocks.Kind = BootBlocks::Silent;
            } else if (value == "no") {
                options.Blocks.Kind = BootBlocks::No;
            } else if (value == "?") {
                // The words are compared first; what is left must be a size.
                options.Blocks.Kind = BootBlocks::Unknown;
            } else if (ToLong(value, 0, number) && number <= 0xFFFF) {
                // The limit is what two bytes can carry: 256 is answered as "Y", 0x01, 0x00. Size
                // 0 still offers blocks, but the loader then refuses each one that holds data.
                options.Blocks.Kind = BootBlocks::Offer;
                options.Blocks.Size = number;
            } else {
                error = "--bl-block takes a size 0..65535, no, ? or silent";
                return false;
            }
        } else if (name == "--bl-identify") {
            options.Blocks.Identify = true;
        } else if (name == "--bl-block-delay-ms") {
            // Has no effect while "b" is silent, as the loader then drops it as an unknown byte.
            if (!takeNumber(0, options.Blocks.DelayMs))
                return false;
        } else if (name == "--bl-page-ms") {
            if (!takeNumber(0, options.PageWriteMs))
                return false;
        } else if (name == "--pace") {
            options.Pace = true;
        } else if (name == "--latency-ms") {
            if (!takeNumber(0, number))
                return false;
            if (number > 255) {
                error = "--latency-ms must be 0..255";
                return false;
            }
            options.LatencyMs = static_cast<int>(number);
        } else {
            // Plain words without dashes end here too. The "=value" part is already cut off, so
            // "--foo=1" is reported as "--foo".
            error = "unknown option " + name + "\n" + UsageText();
            return false;
        }
    }
    return true;
}
