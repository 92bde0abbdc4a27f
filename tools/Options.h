// Command-line options of zt3sim.
#pragma once

#include "BootLoader.h"

#include <string>

struct Options {
    std::string LinkPath; // empty: first free /dev/ttyV<n>
    bool NoLink = false;
    int Radio = 1;
    std::string Version = "1.10";
    bool Silent = false;
    int DelayMs = 0;
    bool Split = false;
    bool CrLf = false;
    bool Garbage = false;
    bool KeepValues = false; // writes are acknowledged, the settings stay as they were
    std::string RecordPath;
    int AnnounceDelayMs = 300;
    bool NoAnnounce = false;
    std::string FlashInit;
    std::string FlashOut;
    BootFaults Faults;
    BootBlocks Blocks;
    long PageWriteMs = 0; // a page's programming time before its acknowledgement
    bool Pace = false;
    int LatencyMs = 0; // the adapter's latency timer; 0: none
};

// Fills options from argv. On a bad option returns false with a message in error; on
// --help returns false with the usage text in error and help set.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error, bool& help);

const char* UsageText();
