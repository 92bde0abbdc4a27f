// zt3sim: a ZT-3 Vantrex band decoder on a pseudo-terminal, for testing the
// configuration tool without hardware.
#include "Options.h"
#include "Simulator.h"

#include <cstdio>

int main(int argc, char** argv) {
    Options options;
    std::string error;
    bool help = false;
    if (!ParseOptions(argc, argv, options, error, help)) {
        std::fputs(error.c_str(), help ? stdout : stderr);
        if (!help)
            std::fputc('\n', stderr);
        return help ? 0 : 2;
    }
    Simulator simulator(options);
    if (!simulator.Start(error)) {
        std::fprintf(stderr, "zt3sim: %s\n", error.c_str());
        return 1;
    }
    return simulator.Run();
}
