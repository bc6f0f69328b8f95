#pragma once
// What the job, inventory and energy menus decide and say, as plain functions of their
// inputs: the task line of "Ongoing jobs", the plot-name rules, which jobs put up a
// building, the food values, the tools out on jobs and the tiles of interest.

#include "game/food.h"
#include "game/state.h"

#include <map>
#include <string>
#include <string_view>

namespace tw {

/// A building job changes its tile into a building: its reward string holds "[T=5]"
/// (mine entrance) or "[T=k]" with k from 30 to 50.
bool buildingjob(std::string_view gives);

/// The "Ongoing jobs" line: "Cut down tree, 1 hours 2 minutes 5 seconds remaining."
/// The words stay plural for a count of one; nothing left gives "name, remaining.".
std::string tasktext(std::string_view jobname, long long seconds);

/// What is said and shown when asking for a new plot's name.
inline constexpr const char* plotnameprompt =
    "Choose a name for your new plot of land.  The name must be between 5 and 12 characters long, and may not "
    "contain punctuation or other non-letter symbols.  Leave blank to cancel.";

/// The reason a new plot's name is refused ("Canceled." for an empty answer), or ""
/// when the name may be used. The tests run in a fixed order; the first failing one wins.
std::string plotnameproblem(std::string_view name);

// Food values (foodvalue) live in game/food.h: the server uses them too.

/// How many units of item `code` the running tasks of plot `t` have out and will hand
/// back: each "*CODE" (or "*CODExN") part of their reward strings.
int toolsinuse(const GameState& s, int t, std::string_view code);

/// The same for every code at once: code to units out on jobs.
std::map<std::string, int, std::less<>> toolsout(const GameState& s, int t);

/// The inventory line of an item: "stone axe, 0.  Currently 1 is being used on a job."
std::string inventorytext(const std::string& name, double amount, int inuse);

/// An answer to "How many would you like to convert into energy?" cut to a whole
/// number; 0 when it is empty, not a number, below 1 or more than `held`.
long long eatamount(std::string_view answer, double held);

/// One list of tiles of interest: the grid key, the layer it works in, its clip and title.
struct InterestList {
    int key;
    int layer;
    const char* clip;
    const char* title;
};

/// The list for a key in a layer, or nullptr when the key opens none there.
const InterestList* interestfor(int KeyCode, int layer);

/// True when the tile (x, y) of plot t belongs in the list: its code matches, and for
/// "Ready to harvest" no running task stands on it.
bool interesting(const GameState& s, const InterestList& list, int t, int x, int y);

} // namespace tw
