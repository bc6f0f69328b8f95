#pragma once
// The economy check: which items, tiles and jobs a single-player plot can ever reach,
// read from the job table's own strings, the starting supplies and the growth of the
// land. Amounts are not counted: an item is either within reach or not, which is what
// decides whether a job can ever be done.

#include "game/state.h"

#include <set>
#include <string>
#include <vector>

namespace tw::devtools {

/// One job's strings, read once.
struct JobShape {
    int stage = 0;              ///< from "STAGE=", 0 without one
    bool online = false;        ///< needs "ONLINE"
    bool surface = false;       ///< has a "T=" list
    std::vector<int> tiles;     ///< the "T=" values in tenths (at most three read)
    bool under = false;         ///< has a "D=" bracket
    int dirt = 0;               ///< the "D=" value in tenths
    std::vector<std::string> needs; ///< item codes and pseudo-items it uses up or tests
    std::vector<std::string> gains; ///< item codes and pseudo-items its rewards can give
    std::vector<int> tilegains;     ///< surface codes its rewards can set
    std::vector<int> dirtgains;     ///< underground codes its rewards can set
};

JobShape jobshape(const std::string& requires_, const std::string& gives);

/// Where a reachability search starts.
struct StartPlot {
    std::set<std::string> items; ///< item codes held (more than 0)
    std::set<int> surface;       ///< surface codes on the plot, tenths
    std::set<int> deposits;      ///< underground codes the plot holds (hidden or not), tenths
    bool underground = false;    ///< a mine exit, tunnel or storage cache is already open
    bool poproom = false;        ///< there is room for another person
};

/// What a plot can reach, and in which round of the search each job first could be done
/// (the rounds are a rough measure of how far up the economy a job stands).
struct Reach {
    std::set<std::string> items;
    std::set<int> surface;
    std::set<int> dirt; ///< underground codes within reach of the mine
    bool underground = false;
    bool poproom = false;
    std::vector<int> round; ///< per job index (1 to jobs); -1 when never
};

/// The search over the job table of `s` (filled by jobslist) at the given story stage,
/// offline (a single-player game).
Reach reach(const GameState& s, const StartPlot& start, int stage);
/// The same over the table's strings read once (index 0 unused), for many searches.
std::vector<JobShape> jobshapes(const GameState& s);
Reach reach(const std::vector<JobShape>& shapes, const StartPlot& start, int stage);

/// The start of plot t as it stands in a game: what it holds, its tiles, its deposits.
StartPlot startof(GameState& s, int t);

/// One kind of new single-player plot.
struct NewPlot {
    std::string food, seed, live;
    bool lake = false, apples = false, hives = false;
    bool limestone = true, salt = true; ///< deposits a new plot may lack
    int gems = 31;                      ///< bits: ruby, emerald, topaz, saphire, diamond
    std::string text() const;
};

/// Every kind of new plot the generator can make (without perks): each food, seed and
/// livestock roll, with and without a lake, apple trees and beehives (at least one of
/// the three), over undergrounds with every kind of deposit, without salt, without
/// limestone (and so without salt), and without one kind of gem.
std::vector<NewPlot> newplots();
StartPlot startof(const NewPlot& p);

enum class Why {
    Stage,    ///< gated by a later story stage
    Online,   ///< only while connected to the game server
    NeverTile,///< needs a tile that no single-player plot ever has
    Missing,  ///< a fault of the table: something it needs is never made
};

struct Unreached {
    int job = 0;
    Why why = Why::Missing;
    std::string detail;
};

struct Economy {
    int plots = 0;                     ///< how many kinds of new plot were searched
    std::vector<int> everywhere;       ///< jobs reachable on every new plot
    std::vector<Unreached> never;      ///< jobs reachable on no new plot
    std::vector<std::pair<int, std::string>> someplots; ///< reachable only on some, and on which not
    std::vector<std::string> neveritems; ///< item codes no new plot ever gets
    bool ok() const;                   ///< nothing is missing but the expected kinds
};

Economy economycheck(const GameState& s);
std::string economytext(const GameState& s, const Economy& e);

/// The names of the kinds of unreachable jobs.
const char* whytext(Why w);

} // namespace tw::devtools
