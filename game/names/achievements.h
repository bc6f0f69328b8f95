#pragma once
// The achievements of online play: one for each kind of item a player collects, earned
// in levels. Achievement z (1 to 137) has a title and the item that earns it; the server
// sends the levels of all 200 numbers, and the numbers past the table have neither.

#include <string>
#include <string_view>
#include <vector>

namespace tw {

/// How many numbers the server's list of levels holds.
constexpr int achievementslots = 200;
/// How many of them have a title and an item.
constexpr int achievementtitles = 137;

/// The title of achievement z ("Money bags" for 39); "" outside 1 to 137.
std::string_view achievementtitle(int z);
/// The item code that earns achievement z ("COIN" for 39); "" outside 1 to 137.
std::string_view achievementitem(int z);

/// The entry of the achievements menu for achievement z at a level:
/// "Achievement: Money bags level 2.  (Earned by collecting coins)". Past the table the
/// title and the item's name are empty.
std::string achievementname(int z, int level);

/// The entries of the achievements menu: every achievement with a level above 0, in
/// order of its number, whose entry contains `search` (any letter case; "" keeps them
/// all). `achieved` is indexed by the achievement's number; index 0 is none.
std::vector<std::string> achievemententries(const std::vector<int>& achieved, const std::string& search);

} // namespace tw
