// tidewrack-devtools: the developer tools, one subcommand each.
//   tidewrack-devtools economy          what a new single-player plot can ever reach
//   tidewrack-devtools bot --seed N     a player bot's milestone times
// A new tool adds its file and one line to the table below.

#include "devtools/tools.h"

#include <cstdio>
#include <string>

namespace {

struct Tool {
    const char* name;
    const char* usage;
    int (*run)(const tw::devtools::Args&);
};

constexpr Tool tools[] = {
    {"economy", "economy                 which jobs a new single-player plot can ever reach", tw::devtools::economymain},
    {"bot", "bot [--seed N] [--hours H] [--verbose]   play a game by the rules and time its milestones",
     tw::devtools::botmain},
};

int usage() {
    std::fprintf(stderr, "usage: tidewrack-devtools TOOL [arguments]\n\ntools:\n");
    for (const Tool& t : tools) std::fprintf(stderr, "  %s\n", t.usage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string name = argv[1];
    for (const Tool& t : tools)
        if (name == t.name) return t.run(tw::devtools::Args(argv + 2, argv + argc));
    std::fprintf(stderr, "unknown tool: %s\n\n", name.c_str());
    return usage();
}
