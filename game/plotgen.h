#pragma once
// Generating a plot for a single-player game, and setting up a new game around it.

#include "game/events.h"
#include "game/random.h"
#include "game/state.h"

namespace tw {

/// A random grass or tall-grass tile of plot t, x drawn before y. False (and no tile)
/// when the field has no grass left, so a crowded plot simply gets fewer of a thing.
bool findmegrass(const GameState& s, Rng& rng, int t, int& z, int& w);
/// A random plain-dirt underground tile of plot t, as findmegrass.
bool findmedirt(const GameState& s, Rng& rng, int t, int& z, int& w);

/// Appends a new plot, generates its surface, its hidden underground and its
/// starting supplies, and returns its index. The arguments become plotkind,
/// plotprotected and plotowner.
int newplot(GameState& s, Rng& rng, GameEvents& ev, int tempa, int tempprotected, int tempplayer);

/// A new single-player game: one fresh plot with its storehouse under the cursor,
/// 2 workers, 150 food energy, 500 coins. The task table is emptied too, so nothing
/// of an earlier game goes on working. The job table is filled separately (jobslist);
/// the caller also empties the land list and refreshes its menus.
void startusout(GameState& s, Rng& rng, GameEvents& ev);

} // namespace tw
