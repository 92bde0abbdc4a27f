// What kq6ctl prints and how it ends: data (the settings file, the lines of diff, the port list)
// on standard output and nothing else there, so that it can be piped; notes, progress and
// errors on standard error, each once; the device's log lines with -v; the exit status.
#pragma once

#include <QString>

// One status per kind of outcome, so that a script can tell them apart.
enum TExitStatus {
    esSuccess = 0,
    esDevice = 1,    // the device or the link failed, or the device does not hold what was wanted
    esUsage = 2,     // the command line is wrong
    esRefused = 3,   // a file was refused; nothing was sent that changes the device
    esLocalFile = 4, // a local file or folder cannot be written (output, backup, trace)
    esDiffers = 5,   // diff: the device does not hold every value of the file; flash
                     // --verify-only: the flash does not hold the image
};

namespace Console {

enum TLevel { lvQuiet, lvNormal, lvVerbose };
void SetLevel(TLevel level);
TLevel Level();

// Data: always printed, on standard output. A write that fails (a full disk, a closed or
// broken pipe) is remembered, and Finish reports it.
void Data(const QString& text);
// Makes sure that standard input, output and error are open before any file is: a file opened
// in place of a closed standard output would receive the data. A closed one is held by a
// descriptor that refuses every write, so that the data's loss is reported, not silent.
void GuardStandardStreams();
// The last flush and close of standard output, as the status of the run decides: a failed
// write turns success (and diff's "differs") into esLocalFile, with the system's reason. For
// read, whose data is the settings file, it says that nothing valid was written.
TExitStatus Finish(TExitStatus status, bool dataIsSettings);
// A note on progress (not with -q), on standard error.
void Note(const QString& line);
// Detail (only with -v), on standard error.
void Detail(const QString& line);
// An error, always, on standard error.
void Error(const QString& line);
// A local file (the trace) that lost what was written to it: the error now, and Finish turns
// the run's success into esLocalFile.
void FileLost(const QString& line);
// What the user must do now (press the Program button): always, -q included, on standard error.
void Prompt(const QString& line);
// Text that redraws a line in place on standard error (the progress bar), not with -q.
void StatusText(const QString& text);

// Text from a file or a device made safe for a terminal: control characters (an escape
// sequence would recolour or clear the user's terminal) are shown as \xNN.
QString Printable(const QString& text);

bool StdoutIsTerminal();
bool StderrIsTerminal();
// Columns of the terminal on standard error, where the progress bar goes.
int TerminalWidth();

} // namespace Console
