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
// What the user must do now (press the Program button): always, -q included, on standard error.
void Prompt(const QString& line);
// A firmware update's phases and outcome, on standard error (not with -q).
void Status(const QString& line);
// Text that redraws a line in place on standard error (the progress bar), not with -q.
void StatusText(const QString& text);

bool StdoutIsTerminal();
bool StderrIsTerminal();
// Columns of the terminal on standard error, where the progress bar goes.
int TerminalWidth();

} // namespace Console
