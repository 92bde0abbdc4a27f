// The help of each command, in the words of the manual page.
#include "CommandHelp.h"

namespace {

// One row of the help table. Both pointers refer to string literals, which live as long as the
// program, so nothing is owned or freed.
struct TCommandHelp {
    // Compared as Latin-1 with the whole command word, case included: "Read" does not find "read".
    const char* Name;
    // Decoded as UTF-8. Holds only what is particular to the command; CommandHelp appends the
    // shared parts, so a text has to end with a line break.
    const char* Text;
};

// Continues the "Options:" list that ends the texts of read, write and diff, so it has no heading
// of its own and keeps their column for the descriptions. The defaults repeat TCommonOptions and
// must change with it: Radio is 1, and AnswerTicks is 60 ticks of 50 ms, which makes the 3
// seconds.
const char* const kCommon =
    "  -p, --port PATH     the serial port of the device\n"
    "  --radio N           radio number 1-4, as the window's radio selector (default 1)\n"
    "  --timeout SECONDS   how long to wait for each answer of the device (default 3)\n"
    "  -q, --quiet         print only data and errors\n"
    "  -v, --verbose       also print the steps and the device's messages (on standard error)\n"
    "  -vv, --trace FILE   every frame sent and received with a time stamp (-vv: on standard\n"
    "                      error)\n";

// The order does not matter to the lookup, but each name should occur once, since the first match
// returns. The diff entry ends on a bare "Options:" heading that kCommon fills. The flash entry
// lists its options in full, because it takes no --radio and its --timeout means the wait for the
// button, 10 seconds by default.
const TCommandHelp kHelp[] = {
    {"ports", "Usage: kq6ctl ports\n"
              "\n"
              "The serial ports the window would list, one a line, with the USB identifiers,\n"
              "serial number and description where the system knows them, then the network\n"
              "ports added in the window, marked \"network port\".\n"},
    {"read", "Usage: kq6ctl read --port PATH [--radio N] [-o FILE]\n"
             "\n"
             "Connects as the window does, loads every group and prints the settings file on\n"
             "standard output, or writes it to FILE (- for standard output). A FILE that is\n"
             "there already keeps its comments, order and line ends.\n"
             "\n"
             "Options:\n"
             "  -o, --output FILE   write the settings to FILE\n"},
    {"write", "Usage: kq6ctl write --port PATH [--radio N] [--backup-dir DIR | --no-backup] "
              "FILE\n"
              "\n"
              "Checks the whole FILE (- for standard input) with the window's rules, reads the\n"
              "device, saves a backup of its settings when anything is to be sent, sends only\n"
              "the entries that differ and reads the device again to check them.\n"
              "\n"
              "Options:\n"
              "  --backup-dir DIR    save the backup in DIR instead of beside FILE\n"
              "  --no-backup         take no backup\n"},
    {"diff", "Usage: kq6ctl diff --port PATH [--radio N] FILE\n"
             "\n"
             "What write would change, one line per entry on standard output: the device's\n"
             "value, then the file's. Nothing on standard output and exit status 0 when the\n"
             "device holds every value of FILE (- for standard input); exit status 5 when it\n"
             "differs. Sends nothing that changes the device.\n"
             "\n"
             "Options:\n"},
    {"flash", "Usage: kq6ctl flash [--verify-only] [--byte-mode] [--save-old FILE] --port PATH\n"
              "                    [--timeout SECONDS] IMAGE.hex\n"
              "\n"
              "The Firmware page's update: checks the Intel HEX image, waits for the device's\n"
              "boot loader (press the Program button on the device when asked), then erases,\n"
              "writes, reads back and verifies the flash, a whole page a command where the boot\n"
              "loader takes blocks (-v says which mode and why). With --verify-only it only\n"
              "reads the flash back and compares it with the image: exit status 5 when it\n"
              "differs. The device then leaves its boot loader, unless its flash reads back\n"
              "blank.\n"
              "\n"
              "Options:\n"
              "  -p, --port PATH     the serial port of the device\n"
              "  --verify-only       compare the device's flash with the image; write nothing\n"
              "  --byte-mode         one byte a command, as the window, even where the boot\n"
              "                      loader takes whole blocks\n"
              "  --save-old FILE     first save the whole flash in FILE (Intel HEX, which flash\n"
              "                      takes back), before anything is erased\n"
              "  --timeout SECONDS   how long to wait for the Program button (default 10)\n"
              "  -q, --quiet         print only data and errors\n"
              "  -v, --verbose       also print each phase and message\n"
              "  -vv, --trace FILE   every byte sent and received with a time stamp (-vv: on\n"
              "                      standard error)\n"},
};

// Follows every command's text, hence the opening blank line that sets it apart. The numbers are
// those of TExitStatus and must stay in step with it.
const char* const kStatus =
    "\n"
    "Exit status: 0 success, 1 device or link failure, 2 usage, 3 file refused (an\n"
    "input with no settings too), 4 local file or standard output cannot be written,\n"
    "5 the device differs from the file (diff) or the flash from the image (flash\n"
    "--verify-only).\n";

} // namespace

// Puts the help together from up to three parts. For "diff" that is its entry, then kCommon, then
// kStatus; for "flash" or "ports" the entry is followed by kStatus alone.
QString CommandHelp(const QString& command) {
    for (const TCommandHelp& help : kHelp) {
        if (command != QLatin1String(help.Name))
            continue;
        QString text = QString::fromUtf8(help.Text);
        // A new command that shares these options must be named here as well as in kHelp, or its
        // help ends without them.
        const bool settings = command == QLatin1String("read") ||
                              command == QLatin1String("write") || command == QLatin1String("diff");
        if (settings)
            text += QString::fromUtf8(kCommon);
        return text + QString::fromUtf8(kStatus);
    }
    // No entry matched, as with an empty command. A known command never gives an empty text, since
    // kStatus is always added, so the caller can tell the two apart with isEmpty().
    return QString();
}
