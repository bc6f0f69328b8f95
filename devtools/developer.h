#pragma once
// The developer's own tools: balancing the requirements of the job table through
// output.txt, counting words for a translator, listing the items the jobs give, writing
// and reading the plots of a game, and repairing the line endings of a text file. They
// work on a program folder (--dir) and never on a running game; no key of the game
// reaches them.
//
// Each tool is a pure step (text in, text out: what the tests call) and a subcommand
// that reads and writes the files.

#include "devtools/tools.h"
#include "game/state.h"

#include <string>
#include <vector>

namespace tw::devtools {

/// `t` in the steps of 0.05 as the job strings write it: "0", "0.05", "1.25", "60".
std::string timetext(int hundredths);

/// Requirement balancing. `overrides` is output.txt: lines "name===requirements" (empty
/// lines skipped) replace the requirements of the jobs of that name in `s`. The result
/// is the new output.txt: the jobs grouped by their "[TIMEx" t "]" for t = 0 to 60 in
/// steps of 0.05, an empty line after each group.
struct Balance {
    std::string text;
    int lines = 0;                     ///< job lines written
    int jobs = 0;                      ///< jobs in the table
    std::vector<std::string> problems; ///< lines that are no override, unknown names
};
Balance balancerequirements(GameState& s, const std::string& overrides);
/// "Done  " lines "/" jobs.
std::string balancemessage(const Balance& b);

/// Word counting for a translation estimate (5 per 125 words).
struct WordCount {
    long words = 0; ///< every counted word
    long as = 0;    ///< how many of them are "a"
    std::vector<std::string> list; ///< the counted words but "a", sorted
};
WordCount countwords(const std::string& text);
std::string countmessage(const WordCount& c);

/// The distinct item codes the jobs' rewards give, sorted.
std::vector<std::string> rewardcodes(const GameState& s);
/// items.txt: `if z = 1 then tempm2$ = "APPLE"`, one line per code.
std::string itemdumptext(const std::vector<std::string>& codes);

/// plots.txt: the plots with their grids, people and food energy, one value per line.
std::string saveplotstext(const GameState& s);

/// Takes every plot (names, owners, kinds, protection, both grids, people, plot
/// counter, trees cleared, food energy) from the saved game `text` into `into`. On a
/// fault returns false with the reason, and `into` is untouched.
bool loadplots(const std::string& text, GameState& into, std::string& error);

/// The text with every line ended by CR LF: breaks at LF (and CR), empty lines dropped.
std::string fixlines(const std::string& text);

// Subcommands.
int balancemain(const Args& args);
int countwordsmain(const Args& args);
int itemdumpmain(const Args& args);
int saveplotsmain(const Args& args);
int loadplotsmain(const Args& args);
int fixfilemain(const Args& args);

} // namespace tw::devtools
