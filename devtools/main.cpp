// tidewrack-devtools: the developer tools, one subcommand each.
//   tidewrack-devtools economy          what a new single-player plot can ever reach
//   tidewrack-devtools bot --seed N     a player bot's milestone times
// A new tool adds its file and one line to the table below.

#include "devtools/developer.h"
#include "devtools/tools.h"

#include <cstdio>
#include <string>

namespace {

// One subcommand: its name is matched against the first argument, usage prints its usage line, and
// run gets the remaining arguments and returns the exit code.
struct Tool {
    const char* name;
    const char* usage;
    int (*run)(const tw::devtools::Args&);
};

// The order here is the order of the usage list; names are compared in turn, so the first equal
// name wins.
constexpr Tool tools[] = {
    {"economy", "economy                 which jobs a new single-player plot can ever reach", tw::devtools::economymain},
    {"bot", "bot [--seed N] [--hours H] [--verbose]   play a game by the rules and time its milestones",
     tw::devtools::botmain},
    {"balance", "balance [--dir DIR]     group the jobs' requirements by duration through output.txt",
     tw::devtools::balancemain},
    {"countwords", "countwords [--dir DIR]  count the words of count.txt for a translation estimate",
     tw::devtools::countwordsmain},
    {"itemdump", "itemdump [--dir DIR]    write every item code the jobs give to items.txt",
     tw::devtools::itemdumpmain},
    {"saveplots", "saveplots [--dir DIR] SAVEDGAME            write the game's plots to plots.txt",
     tw::devtools::saveplotsmain},
    {"loadplots", "loadplots [--dir DIR] SAVEDGAME --into SAVEDGAME   take the plots of one game into another",
     tw::devtools::loadplotsmain},
    {"fixfile", "fixfile [--dir DIR] FILE                  end every line with CR LF, dropping empty lines",
     tw::devtools::fixfilemain},
};

// Prints every tool's usage line to standard error and returns 2, the same code the tools return
// for wrong arguments.
int usage() {
    std::fprintf(stderr, "usage: tidewrack-devtools TOOL [arguments]\n\ntools:\n");
    for (const Tool& t : tools) std::fprintf(stderr, "  %s\n", t.usage);
    std::fprintf(stderr, "\nDIR is the game's program folder; by default the build's game folder\n"
                         "beside this program (build/game), or the current folder.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string name = argv[1];
    for (const Tool& t : tools)
        if (name == t.name) return t.run(tw::devtools::Args(argv + 2, argv + argc));
    // An unknown name is reported before the usage list, and the program exits with 2.
    std::fprintf(stderr, "unknown tool: %s\n\n", name.c_str());
    return usage();
}
