// The commands of kq6ctl, one function each, and the options they share.
#pragma once

#include "Console.h"

#include <QString>

struct TCommonOptions {
    QString Port;
    int Radio = 1;           // 1..4: the device answers at 0x28 + Radio
    int AnswerTicks = 60;    // --timeout, in ticks of 50 ms
    QString Output;          // read -o
    QString File;            // the settings file or the HEX image
    bool VerifyOnly = false; // flash --verify-only
};

TExitStatus PortsCommand();
TExitStatus ReadCommand(const TCommonOptions& options);
TExitStatus WriteCommand(const TCommonOptions& options);
TExitStatus DiffCommand(const TCommonOptions& options);
TExitStatus FlashCommand(const TCommonOptions& options);
