#pragma once
// Plain rules behind the store, marketplace and lands menus of online play: the fee
// announced with a price, the whole numbers typed into their boxes, and the order the
// lands are listed in.

#include "game/market.h" // the fee announced with a price

#include <string>
#include <string_view>
#include <vector>

namespace tw {


/// A typed price, stock or amount: blanks around it, an optional sign and digits only.
/// False for an empty answer and anything else (a fraction, letters): the box was
/// canceled. Numbers too long for the type are held to its largest (or smallest) value.
bool wholeanswer(std::string_view answer, long long& value);

/// Sorts rows 1..count of the land table by name, letter case ignored (ties in plain
/// character order), each status staying with its land.
void sortlands(std::vector<std::string>& names, std::vector<int>& statuses, int count);

} // namespace tw
