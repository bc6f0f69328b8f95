#pragma once
// Filling the game state's job table from the built-in table, sorted by name.

#include "game/jobtable.h"
#include "game/state.h"

#include <span>
#include <string_view>

namespace tw {

/// Fills the job table from the built-in definitions and sorts it by name without
/// regard to letter case: afterwards row i holds the i-th job in name order.
void jobslist(GameState& s);
/// The same from any table of definitions (tests use small ones).
void jobslist(GameState& s, std::span<const JobDef> defs);

/// Adds one definition as the next row of the job table; its row number.
int addjob(GameState& s, const JobDef& d);

/// Orders two job names as the job table does: letter case ignored.
bool jobnameless(std::string_view a, std::string_view b);

/// The index of the job named exactly `name`, or 0.
int findjob(const GameState& s, std::string_view name);

} // namespace tw
