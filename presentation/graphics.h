#pragma once
// The picture of the plot for sighted players: the 10 by 10 grid with the cursor, the
// last spoken text in the strip at the top, and in the detailed mode the inventory on
// the left and the running tasks on the right. Everything is recomputed from the game
// state at every repaint; only the fill colour carries from one tile to the next.
//
// Modes (`graphics`): 0 off (only the strip), 1 coloured boxes with labels, 2 pictures
// from the tile sheet on a square grid centred between the two lists, 3 pictures
// stretched over the whole width.

#include "game/state.h"
#include "platform/canvas.h"

#include <string>
#include <vector>

namespace tw {

/// What a repaint needs besides the world.
struct GraphicsView {
    int graphics = 0;       ///< the mode, 0 to 3
    std::string lastsaid;   ///< drawn in the strip
    /// Seconds as the task list writes them ("1h 2m 5s"); the menus' own routine.
    std::string (*saytime2)(double) = nullptr;
    /// The fill colour last used. A code without a row in the tables keeps it, as the
    /// window's fill colour stays set from the tile drawn before.
    Colour fill = blackcolour;
};

/// Where the tiles lie in a window of W by H pixels.
struct Geometry {
    double tw = 0, th = 0; ///< tile width and height
    double offset = 0;     ///< left edge of column 1; the width of each side list in mode 2
    static constexpr int top = 40; ///< the strip above the grid
    double left(int x) const { return offset + tw * (x - 1); }
    double tiletop(int y) const { return top + th * (y - 1); }
};
Geometry geometry(int W, int H, int graphics);

/// Breaks a text into lines no wider than `width` pixels at `points`: between words,
/// and inside a word only when the word alone is wider.
std::vector<std::string> wraptext(Canvas& c, const std::string& text, int width, int points);

/// How one tile looks: fill colour, tile sheet cell (col -1 for none) and label.
struct TileLook {
    Colour fill;
    int col = -1, row = -1;
    std::string label;
    bool matched = false; ///< false: no row of the table, the fill colour is kept
};
/// The surface table: later matching rows win.
TileLook surfacelook(TileCode code);
/// The underground table for the tile (x, y) of plot t; `pictures` picks the tunnel
/// cell by the open neighbours (modes 2 and 3). Hidden tiles are black "Unknown".
TileLook undergroundlook(const GameState& s, int t, int x, int y, bool pictures);

/// Repaints everything: clears, the strip, every tile of the current plot, and in mode 2
/// the two lists. The caller shows the picture and lets pending events run.
void drawscreen(Canvas& c, const GameState& s, GraphicsView& v);
/// Tile (z, w) of plot `selected` in the cursor's layer (underground: drawtile2).
void drawtile(Canvas& c, const GameState& s, GraphicsView& v, int selected, int z, int w);
void drawtile2(Canvas& c, const GameState& s, GraphicsView& v, int selected, int z, int w);
/// The inventory of the current plot in the left margin (mode 2 only).
void drawitems(Canvas& c, const GameState& s, const GraphicsView& v);
/// The running tasks of the current plot with their bars in the right margin (mode 2 only).
void drawtasks(Canvas& c, const GameState& s, const GraphicsView& v);

/// The tile under the pointer at (px, py): 1 to 10 each, or 0 for a coordinate that
/// falls outside the grid (the strip, a side list, below or beside the grid).
struct TileAt {
    int x = 0, y = 0;
};
TileAt tileat(int W, int H, int graphics, int px, int py);

/// The orange of the task bars.
inline constexpr Colour barcolour{255, 100, 0};

} // namespace tw
