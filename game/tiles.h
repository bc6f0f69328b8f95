#pragma once
// Tile codes the rules and menus name, as game/names/tiletype.cpp names them.

#include "game/state.h"

namespace tw::tiles {

// On the surface.
inline constexpr TileCode grass{0};
inline constexpr TileCode tallgrass{1};
inline constexpr TileCode appletree{40};       ///< without apples
inline constexpr TileCode appletreeapples{41};
inline constexpr TileCode mineentrance{50};
inline constexpr TileCode beehive{70};         ///< without honey
inline constexpr TileCode beehivehoney{71};
inline constexpr TileCode cow{80};             ///< without milk
inline constexpr TileCode cowmilk{81};
inline constexpr TileCode sheep{120};          ///< without wool
inline constexpr TileCode sheepwool{121};
inline constexpr TileCode wasteland{130};
inline constexpr TileCode goblins{150};
inline constexpr TileCode storehouse{300};

// Underground.
inline constexpr TileCode mineexit{20};

} // namespace tw::tiles
