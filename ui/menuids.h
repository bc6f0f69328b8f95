#pragma once
// The menus by number: `menunum` holds one of these (0 while the grid has the keys).
// Saved games keep the number.

namespace tw::menu {

inline constexpr int none = 0; ///< the grid has the keys
inline constexpr int main = 1;
inline constexpr int setup = 2;
inline constexpr int about = 3;
inline constexpr int perks = 4;
inline constexpr int multiplayer = 5;
inline constexpr int story = 6;
inline constexpr int myplots = 9;
inline constexpr int availablejobs = 10;
inline constexpr int alljobs = 11;
inline constexpr int ongoingjobs = 12;
inline constexpr int inventory = 13;
inline constexpr int energy = 14;
inline constexpr int interest = 15; ///< a list of tiles of interest
inline constexpr int stores = 16;
inline constexpr int mall = 17;
inline constexpr int lands = 18;
inline constexpr int standings = 19;
inline constexpr int achievements = 20;

} // namespace tw::menu
