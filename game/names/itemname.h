#pragma once
// Spoken names of item codes: "S.AXE" is a "stone axe", five of them "stone axes".
// The same table names the things that are paid or earned like items (workers,
// coins, score points, food energy, job speed-ups).

#include <string>
#include <string_view>

#include "game/events.h"

namespace tw {

/// The name of item code `tempm` for a count of `temp`: the singular when the count is
/// exactly 1, the other form for every other count (0, 2, 0.5, -3...). Codes are
/// matched exactly, letter case included. An unknown code gives "".
std::string itemname(std::string_view tempm, double temp);

/// The same, and an unknown code leaves the line "Item not found in translate list: "
/// and the code in the debug log, so a missing name can be found and added.
std::string itemname(std::string_view tempm, double temp, GameEvents& ev);

} // namespace tw
