#pragma once
// Item counts: additem and hasitem are the only ways the game changes and reads them.
// Besides inventory rows they know the pseudo-items (coins, food energy, workers,
// room for people, score, the connection state).

#include "game/events.h"
#include "game/state.h"

#include <string_view>
#include <vector>

namespace tw {

/// Equal without regard to letter case (ASCII), as item codes are compared.
bool samecode(std::string_view a, std::string_view b);

/// Changes the count of item `tempm` on plot `t` by `temp` (negative uses items up).
/// Pseudo-items change the plot or its owner; any other code changes its inventory
/// row, making a new one in code order when there is none yet (events.redraw(Items)).
void additem(GameState& s, GameEvents& ev, int t, std::string_view tempm, double temp);

/// How many of `tempm` plot `t` has. A row found with a negative amount is set to 0.
double hasitem(GameState& s, int t, std::string_view tempm);

/// The inventory row of (t, code), case ignored; 0 when there is none.
int findrow(const GameState& s, int t, std::string_view code);

/// The rows of one plot, for many reads in a row while the inventory does not change
/// (listing the jobs of a tile). While every code of the plot is free of lower-case
/// letters and in order (as additem keeps them), a read is a binary search; otherwise
/// it is the plain search. Either way it finds exactly the row findrow finds.
class RowLookup {
public:
    RowLookup(const GameState& s, int t);
    /// A lookup that is the plain search, for a handful of reads.
    static RowLookup plain(const GameState& s, int t) { return RowLookup(s, t, false); }
    int find(std::string_view code) const;

private:
    RowLookup(const GameState& s, int t, bool) : s_(s), t_(t), fast_(false) {}
    const GameState& s_;
    int t_;
    bool fast_ = true;
    std::vector<int> rows_;
};

/// hasitem with a lookup built for plot t of the same state.
double hasitem(GameState& s, int t, std::string_view tempm, const RowLookup& rows);

} // namespace tw
