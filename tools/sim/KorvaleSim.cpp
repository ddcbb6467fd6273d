// korvale-sim: a virtual thermal-imaging module for trying the program without
// the hardware. See SimUsage() for the options; --version prints the version.
#include "sim/SimCommandLine.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        std::fputs("korvale-sim " KORVALE_VERSION "\n", stdout);
        return 0;
    }
    return RunSim(args, stdout, stderr);
}
