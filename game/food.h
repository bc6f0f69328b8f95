#pragma once
// Food and the people who eat it: what a unit of food is worth in energy, and eating.
// The energy menu offline and the server online use the same rules.

#include "game/events.h"
#include "game/state.h"

#include <string_view>

namespace tw {

/// Food energy per unit of an item code; 0 for anything that is not food. Milk and
/// honey are worth more under the perk "Land of milk and honey".
int foodvalue(std::string_view code, bool milkandhoney);

/// Plot t's people eat `number` units of `code`, worth `energy` in all: the food is
/// used up (milk leaves its bucket behind) and the plot's energy rises. The caller has
/// checked that the plot holds that much food.
void eatfood(GameState& s, GameEvents& ev, int t, std::string_view code, long long number, double energy);

} // namespace tw
