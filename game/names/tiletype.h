#pragma once
// What a tile is called and how it sounds. The surface and the underground each have
// their own codes; the cursor, the menus and the job descriptions all name tiles here.

#include <string>
#include <string_view>

#include "game/random.h"
#include "game/state.h"

namespace tw {

/// The spoken name of `code` in layer `tempc` (1 surface, 2 underground), "" when the
/// code has no name there. Underground codes of 0 or less (hidden tiles) are "Unknown".
std::string tilename(TileCode code, int tempc);

/// The name of the tile stored at (`t`, `tempa`, `tempb`) in layer `tempc` when
/// `temptype` is -1, else the name of the code `temptype` (plot and coordinates unused,
/// callers pass 0). A tile outside the grids has no name.
std::string tiletype(const GameState& s, int t, int tempa, int tempb, int tempc, TileCode temptype);
std::string tiletype(const GameState& s, int t, int tempa, int tempb, int tempc, double temptype);
/// The same with the code written as text ("4.1"), read by the leading-number rule.
std::string tiletype(const GameState& s, int t, int tempa, int tempb, int tempc, std::string_view temptype);

/// The sound of `code` in layer `tempc`, as a path under the program folder
/// ("/sounds/terrain/grass.wav"), or "" when the tile is silent. Crops pick one of four
/// recordings: `cropdigit` (1 to 4) says which.
std::string tilesound(TileCode code, int tempc, int cropdigit);
/// The same, drawing the crop recording from the game's generator. Only crops draw.
std::string tilesound(TileCode code, int tempc, Rng& rng);

/// Where a tile sound plays: louder towards the bottom row, panned by the column.
/// Volume in hundredths of a decibel (0 is full), pan from -10000 (left) to 10000.
struct TilePlace {
    int volume;
    int pan;
};
TilePlace tileplace(int curx, int cury);

/// Everything `playtile` needs: the sound of the tile stored at (t, tempa, tempb) in
/// layer tempc, placed by the cursor (`curx`, `cury`). An empty path means silence.
struct TileCue {
    std::string path;
    int volume;
    int pan;
};
TileCue playtilecue(const GameState& s, int t, int tempa, int tempb, int tempc, Rng& rng);

/// The code stored at (t, x, y) in layer 1 or 2; code 0 for anything outside the grids.
TileCode storedtile(const GameState& s, int t, int x, int y, int layer);

/// A code written as text, by the leading-number rule: "4.1" is 4.1, "2-3" is 2, "" is 0.
TileCode tilecodeof(std::string_view text);

} // namespace tw
