// The commands of kq6ctl, one function each, and the options they share.
#pragma once

#include "Console.h"

#include <QString>

struct TCommonOptions {
    QString Port;
    int Radio = 1;             // 1..4: the device answers at 0x28 + Radio
    int AnswerTicks = 60;      // --timeout, in ticks of 50 ms
    bool TimeoutGiven = false; // flash: --timeout sets the wait for the button, else 10 s
    QString Output;            // read -o; "-" for standard output
    QString File;              // the settings file ("-" for standard input) or the HEX image
    QString BackupDir;         // write --backup-dir; empty: beside the file
    bool NoBackup = false;
    bool Trace = false;      // -vv or --trace: every frame with a time stamp
    QString TracePath;       // --trace FILE; empty: standard error
    bool VerifyOnly = false; // flash --verify-only
    bool ByteMode = false;   // flash --byte-mode: the window's dialogue, no block mode
    QString SaveOld;         // flash --save-old FILE; empty: the old flash is not kept
};

TExitStatus PortsCommand();
TExitStatus ReadCommand(const TCommonOptions& options);
TExitStatus WriteCommand(const TCommonOptions& options);
TExitStatus DiffCommand(const TCommonOptions& options);
TExitStatus FlashCommand(const TCommonOptions& options);
