#pragma once
// A player bot: plays a single-player game by the game's own rules (jobqualify,
// takejob and the one-second clock), eats when the food energy runs low, buys workers
// when there is room, and notes when it reaches each milestone of a new player's climb.
// Its choices come from the job table's strings, so it also shows whether the table's
// economy can be climbed and how long that takes.

#include <cstdint>
#include <string>
#include <vector>

namespace tw::devtools {

struct BotOptions {
    uint64_t seed = 1;          ///< the game's random generator (the plot and every chance)
    int seconds = 10 * 3600;    ///< give up after this much game time
    bool verbose = false;       ///< log every job taken and every meal
};

struct Milestone {
    std::string name;
    int seconds = -1; ///< game time when reached; -1 when not reached
};

struct BotResult {
    std::vector<Milestone> milestones; ///< in the order of the climb
    int seconds = 0;                   ///< game time played
    int jobstaken = 0;
    int workers = 0;                   ///< people on the plot at the end
    double energy = 0;                 ///< food energy at the end
    std::string log;                   ///< with verbose: one line per job and meal

    int when(const std::string& milestone) const;
};

BotResult runbot(const BotOptions& o);

/// "1:02:05" for 3725 seconds.
std::string clocktext(int seconds);

} // namespace tw::devtools
