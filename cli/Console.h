// What kq6ctl prints and how it ends: data on standard output, progress and notes on standard
// output unless -q, the device's log lines with -v, errors on standard error; the exit status.
#pragma once

#include <QString>

enum TExitStatus {
    esSuccess = 0,
    esDevice = 1,  // the device or the link failed, or the device does not hold what was wanted
    esUsage = 2,   // the command line is wrong
    esRefused = 3, // a file was refused; nothing was sent that changes the device
};

namespace Console {

enum TLevel { lvQuiet, lvNormal, lvVerbose };
void SetLevel(TLevel level);
TLevel Level();

// Data: always printed, on standard output.
void Data(const QString& text);
// A note on progress (not with -q).
void Note(const QString& line);
// Detail (only with -v), on standard error so that data stays clean.
void Detail(const QString& line);
// An error, always, on standard error.
void Error(const QString& line);

bool StdoutIsTerminal();
int TerminalWidth();

} // namespace Console
