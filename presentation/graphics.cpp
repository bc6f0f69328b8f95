// The grid, the strip, the inventory list and the task bars, drawn on the canvas.

#include "presentation/graphics.h"

#include "game/rules.h"
#include "game/names/itemname.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace tw {

namespace {

/// A row of a drawing table. `whole` rows match every code with that whole part; the
/// others the exact code (in tenths).
struct Row {
    bool whole;
    int code; ///< tenths for exact rows, the whole part for whole rows
    Colour fill;
    int col, row;
    const char* label;
};

constexpr Colour building{200, 180, 100};
constexpr Colour camp{255, 140, 90};
constexpr Colour field{50, 50, 70};

// In table order: a later matching row overrides an earlier one.
constexpr Row surfacerows[] = {
    {false, 0, {80, 220, 80}, 0, 0, "Grass"},
    {false, 1, {80, 220, 80}, 1, 0, "Tall grass"},
    {true, 1, {30, 30, 240}, 2, 0, "Water"},
    {true, 2, {20, 150, 20}, 3, 0, "Trees"},
    {true, 3, {50, 50, 50}, 4, 0, "Stone"},
    {false, 40, {120, 50, 20}, 5, 0, "Apple tree"},
    {false, 41, {120, 50, 20}, 0, 1, "Apple tree"},
    {true, 5, {20, 20, 20}, 1, 1, "Mine"},
    {true, 6, {80, 80, 50}, 2, 1, "Farmland"},
    {true, 7, {180, 180, 0}, 3, 1, "Beehive"},
    {true, 8, {80, 80, 50}, 4, 1, "Cow"},
    {true, 9, {80, 80, 50}, 5, 1, "Coop"},
    {false, 100, {200, 200, 200}, 0, 2, "Cotton"},
    {false, 101, {200, 200, 200}, 0, 3, "Cotton"},
    {false, 102, {200, 200, 200}, 1, 3, "Cotton"},
    {false, 103, {200, 200, 200}, 2, 3, "Cotton"},
    {false, 110, {150, 250, 150}, 0, 2, "Hemp"},
    {false, 111, {150, 250, 150}, 3, 3, "Hemp"},
    {false, 112, {150, 250, 150}, 4, 3, "Hemp"},
    {false, 113, {150, 250, 150}, 5, 3, "Hemp"},
    {true, 12, field, 2, 2, "Sheep"},
    {true, 13, {80, 30, 20}, 3, 2, "Wasteland"},
    {false, 140, field, 0, 2, "Olive trees"},
    {false, 141, field, 0, 7, "Olive trees"},
    {false, 142, field, 1, 7, "Olive trees"},
    {false, 143, field, 2, 7, "Olive trees"},
    {true, 15, {180, 20, 20}, 4, 2, "Goblins"},
    {false, 160, field, 0, 2, "Barley"},
    {false, 161, field, 0, 4, "Barley"},
    {false, 162, field, 1, 4, "Barley"},
    {false, 163, field, 2, 4, "Barley"},
    {false, 170, field, 1, 2, "Grapes"},
    {false, 171, field, 3, 4, "Grapes"},
    {false, 172, field, 4, 4, "Grapes"},
    {false, 173, field, 5, 4, "Grapes"},
    {false, 180, field, 0, 2, "Beets"},
    {false, 181, field, 0, 5, "Beets"},
    {false, 182, field, 1, 5, "Beets"},
    {false, 183, field, 2, 5, "Beets"},
    {false, 190, {250, 250, 100}, 0, 2, "Wheat"},
    {false, 191, {250, 250, 100}, 3, 5, "Wheat"},
    {false, 192, {250, 250, 100}, 4, 5, "Wheat"},
    {false, 193, {250, 250, 100}, 5, 5, "Wheat"},
    {false, 200, {120, 100, 80}, 0, 2, "Potatoes"},
    {false, 201, {120, 100, 80}, 0, 6, "Potatoes"},
    {false, 202, {120, 100, 80}, 1, 6, "Potatoes"},
    {false, 203, {120, 100, 80}, 2, 6, "Potatoes"},
    {false, 210, {220, 220, 0}, 0, 2, "Corn"},
    {false, 211, {220, 220, 0}, 3, 6, "Corn"},
    {false, 212, {220, 220, 0}, 4, 6, "Corn"},
    {false, 213, {220, 220, 0}, 5, 6, "Corn"},
    {false, 220, {160, 160, 50}, 0, 8, "Sand"},
    {false, 230, {100, 100, 50}, 1, 8, "Swamp"},
    {false, 240, {200, 120, 120}, 2, 8, "Pig"},
    {false, 241, {200, 120, 120}, 2, 8, "Pig"},
    {false, 242, {200, 120, 120}, 2, 8, "Pig"},
    {true, 30, building, 0, 10, "Storehouse"},
    {true, 31, building, 1, 10, "House"},
    {true, 32, building, 2, 10, "Store"},
    {true, 33, building, 3, 10, "Workshop"},
    {true, 34, building, 4, 10, "Mill"},
    {true, 35, building, 5, 10, "Bakery"},
    {true, 36, building, 0, 11, "Smeltery"},
    {true, 37, building, 1, 11, "Forge"},
    {true, 38, building, 2, 11, "Textile"},
    {true, 39, building, 3, 11, "Church"},
    {true, 40, building, 4, 11, "Tavern"},
    {true, 41, building, 5, 11, "Barracks"},
    {true, 42, building, 0, 12, "Stable"},
    {true, 43, camp, 1, 12, "Guard tower"},
    {true, 44, {155, 100, 100}, 2, 12, "Walls"},
    {true, 45, building, 3, 12, "Factory"},
    {true, 46, camp, 4, 12, "Castle"},
    {true, 47, building, 5, 12, "City"},
    {true, 48, building, 0, 9, "Tudor house"},
    {true, 49, camp, 1, 9, "Pike camp"},
    {true, 50, camp, 2, 9, "Knight camp"},
};

// Matched on the whole part of the code's absolute value; index = that whole part.
constexpr Row undergroundrows[] = {
    {true, 0, {0, 0, 0}, 0, 13, "Unknown"},
    {true, 1, {100, 70, 40}, 1, 13, "Dirt"},
    {true, 2, {250, 190, 100}, 2, 13, "Exit"},
    {true, 3, {200, 140, 80}, -1, -1, "Tunnel"},
    {true, 4, {50, 50, 50}, 0, 16, "Stone"},
    {true, 5, {25, 25, 25}, 2, 16, "Coal"},
    {true, 6, {190, 120, 70}, 3, 16, "Copper"},
    {true, 7, {70, 70, 90}, 4, 16, "Tin"},
    {true, 8, {90, 90, 90}, 5, 16, "Iron"},
    {true, 9, {255, 255, 50}, 1, 17, "Gold"},
    {true, 10, {255, 30, 30}, 3, 17, "Ruby"},
    {true, 11, {30, 255, 30}, 4, 17, "Emerald"},
    {true, 12, {255, 255, 60}, 5, 17, "Topaz"},
    {true, 13, {30, 30, 255}, 0, 18, "Saphire"},
    {true, 14, {255, 255, 255}, 1, 18, "Diamond"},
    {true, 15, {150, 200, 150}, 1, 16, "Limestone"},
    {true, 16, {200, 200, 200}, 2, 17, "Salt"},
    {true, 17, {200, 200, 220}, 0, 17, "Silver"},
    {true, 18, {200, 80, 100}, 2, 18, "Storage cache"},
};
static_assert(std::size(undergroundrows) == 19);

/// The tunnel cell by its open sides, indexed north 8, south 4, west 2, east 1.
struct Cell {
    int col, row;
};
constexpr Cell tunnelcells[16] = {
    {-1, -1}, // none: no picture
    {3, 14},  // east
    {2, 14},  // west
    {0, 15},  // west, east
    {1, 14},  // south
    {4, 13},  // south, east
    {5, 13},  // south, west
    {3, 15},  // south, west, east
    {0, 14},  // north
    {4, 14},  // north, east
    {5, 14},  // north, west
    {2, 15},  // north, west, east
    {1, 15},  // north, south
    {5, 15},  // north, south, east
    {4, 15},  // north, south, west
    {3, 13},  // north, south, west, east
};

bool validplot(const GameState& s, int t) { return s.plots > 0 && t >= 1 && t <= s.plots && size_t(t) < s.tile.size(); }

int px(double v) { return int(std::lround(v)); }

/// The height of one line of the side lists.
constexpr int listline = 20;

/// Writes a tile's label inside the tile: on one line when it fits, else over more
/// lines and, if a word is still too wide, in smaller letters, so that every word can
/// be read however small the window.
void drawlabel(Canvas& c, int x1, int y1, int x2, int y2, const std::string& label, Colour colour) {
    const int room = x2 - x1 - 1, height = y2 - y1 + 1;
    std::string words;
    for (std::istringstream in(label); !in.eof();) {
        std::string w;
        if (in >> w) words += (words.empty() ? "" : " ") + w;
    }
    std::vector<std::string> lines{label};
    int points = 12;
    for (int pt : {12, 10, 9, 8, 7}) {
        points = pt;
        lines = wraptext(c, label, room, pt);
        std::string joined;
        for (const auto& l : lines) joined += (joined.empty() ? "" : " ") + l;
        if (joined == words && int(lines.size()) * (pt * 3 / 2) <= height) break;
    }
    for (size_t k = 0; k < lines.size(); ++k) c.text(x1 + 1, y1 + int(k) * (points * 3 / 2), lines[k], colour, points);
}


/// Draws one tile from its look, with the steps the two layers share.
void paint(Canvas& c, const GameState& s, GraphicsView& v, const TileLook& look, int z, int w) {
    if (look.matched) v.fill = look.fill;
    Geometry g = geometry(c.width(), c.height(), v.graphics);
    int x1 = px(g.left(z)), y1 = px(g.tiletop(w));
    int x2 = px(g.left(z) + g.tw) - 1, y2 = px(g.tiletop(w) + g.th) - 1;
    bool cursor = s.curx == z && s.cury == w;
    Colour label = cursor ? inverse(v.fill) : blackcolour;
    bool picture = look.col >= 0 && c.hassheet();
    if (v.graphics == 1) {
        c.fill(x1, y1, x2, y2, v.fill);
        c.box(x1, y1, x2, y2, label);
    } else {
        if (cursor) label = whitecolour;
        if (!picture) {
            c.fill(x1, y1, x2, y2, v.fill);
        } else {
            c.cell(look.col, look.row, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
        }
        c.box(x1, y1, x2, y2, label);
    }
    drawlabel(c, x1, y1, x2, y2, look.label, label);
}

} // namespace

Geometry geometry(int W, int H, int graphics) {
    Geometry g;
    g.th = (H - 40) / 10.0;
    if (graphics == 2) {
        g.tw = g.th;
        g.offset = (W - 10 * g.th) / 2;
    } else {
        g.tw = W / 10.0;
        g.offset = 0;
    }
    return g;
}

TileLook surfacelook(TileCode code) {
    TileLook r;
    for (const Row& row : surfacerows) {
        bool match = row.whole ? code.whole() == row.code && !code.hidden() : code.tenths == row.code;
        if (!match) continue;
        r.fill = row.fill;
        r.col = row.col;
        r.row = row.row;
        r.label = row.label;
        r.matched = true;
    }
    return r;
}

TileLook undergroundlook(const GameState& s, int t, int x, int y, bool pictures) {
    TileLook r;
    if (!validplot(s, t) || x < 1 || x > 10 || y < 1 || y > 10) return r;
    const Grid& d = s.dirt[size_t(t)];
    TileCode code = d[size_t(x)][size_t(y)];
    if (code.hidden()) {
        r.fill = blackcolour;
        r.label = "Unknown";
        r.matched = true;
        return r;
    }
    int k = code.whole();
    if (k < 0 || k >= int(std::size(undergroundrows))) return r;
    const Row& row = undergroundrows[k];
    r.fill = row.fill;
    r.col = row.col;
    r.row = row.row;
    r.label = row.label;
    r.matched = true;
    if (k == 3) {
        r.col = r.row = -1;
        if (pictures && code == TileCode::whole(3)) {
            auto open = [&](int nx, int ny) {
                TileCode n = d[size_t(nx)][size_t(ny)];
                return n == TileCode::whole(3) || n == TileCode::whole(2);
            };
            int sides = (open(x, y - 1) ? 8 : 0) | (open(x, y + 1) ? 4 : 0) | (open(x - 1, y) ? 2 : 0) |
                        (open(x + 1, y) ? 1 : 0);
            r.col = tunnelcells[sides].col;
            r.row = tunnelcells[sides].row;
        }
    }
    return r;
}

void drawtile(Canvas& c, const GameState& s, GraphicsView& v, int selected, int z, int w) {
    if (s.plots == 0 || v.graphics == 0) return;
    if (s.curlayer == 2) {
        drawtile2(c, s, v, selected, z, w);
        return;
    }
    if (!validplot(s, selected) || z < 1 || z > 10 || w < 1 || w > 10) return;
    paint(c, s, v, surfacelook(s.tile[size_t(selected)][size_t(z)][size_t(w)]), z, w);
}

void drawtile2(Canvas& c, const GameState& s, GraphicsView& v, int selected, int z, int w) {
    if (s.plots == 0 || v.graphics == 0) return;
    if (!validplot(s, selected) || z < 1 || z > 10 || w < 1 || w > 10) return;
    paint(c, s, v, undergroundlook(s, selected, z, w, v.graphics >= 2), z, w);
}

std::vector<std::string> wraptext(Canvas& c, const std::string& text, int width, int points) {
    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](const std::string& t) { return c.textwidth(t, points) <= width; };
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        std::string joined = line.empty() ? word : line + " " + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
        // A word wider than the room is broken between characters (never inside one).
        while (!fits(word)) {
            size_t cut = 0;
            for (size_t i = 1; i <= word.size(); ++i) {
                if (i < word.size() && (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80) continue;
                if (!fits(word.substr(0, i))) break;
                cut = i;
            }
            if (cut == 0) { // not even one character fits: it goes on a line of its own
                cut = 1;
                while (cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) ++cut;
            }
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
            if (word.empty()) break;
        }
        line = word;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

void drawitems(Canvas& c, const GameState& s, const GraphicsView& v) {
    if (v.graphics != 2) return;
    int H = c.height();
    Geometry g = geometry(c.width(), H, 2);
    c.fill(0, 41, px(g.offset), H, backcolour);
    // The list is the shown plot's: rows of other plots belong beside their own grids.
    std::vector<std::string> entries;
    for (int i = 1; i <= s.items && size_t(i) < s.itemamount.size(); ++i) {
        double amount = s.itemamount[size_t(i)];
        if (amount <= 0 || s.itemplot[size_t(i)] != s.curplot) continue;
        entries.push_back(itemname(s.itemcode[size_t(i)], amount) + " (" + numbertext(amount) + ")");
    }
    const int n = int(entries.size());
    if (n == 0) return;
    bool two = listline * n + 60 >= H;
    double x = two ? 0.05 * g.offset : 0.25 * g.offset;
    // A name too long for its column goes on over more lines, never past the grid.
    auto room = [&](double at) { return px((two && at < 0.5 * g.offset ? 0.5 : 1.0) * g.offset - at) - 4; };
    int y = 60;
    for (const std::string& entry : entries) {
        for (const std::string& line : wraptext(c, entry, room(x), 12)) {
            c.text(px(x), y, line, whitecolour, 12);
            y += listline;
        }
        if (two && y + listline >= H && x < 0.5 * g.offset) {
            x = 0.55 * g.offset;
            y = 60;
        }
    }
}

void drawtasks(Canvas& c, const GameState& s, const GraphicsView& v) {
    if (v.graphics != 2) return;
    int W = c.width(), H = c.height();
    Geometry g = geometry(W, H, 2);
    double R = W - g.offset;
    c.fill(px(R), 41, W, H, backcolour);
    double full = 0.7 * g.offset;
    int step = 0;
    for (int t = 1; t <= s.tasks && size_t(t) < s.tasktime.size(); ++t) {
        int left = s.tasktime[size_t(t)];
        if (left <= 0 || s.taskplot[size_t(t)] != s.curplot) continue;
        int j = s.taskjob[size_t(t)];
        std::string name = j >= 1 && j <= s.jobs && size_t(j) < s.job.size() ? s.job[size_t(j)] : "";
        // A name or time too long for the margin goes on over more lines, never past
        // the window's edge; the bar moves down below the name.
        const double namex = R + 0.07 * g.offset, timex = R + 0.4 * g.offset;
        const auto names = wraptext(c, name + ":", W - px(namex) - 4, 12);
        for (size_t k = 0; k < names.size(); ++k) c.text(px(namex), 60 + step + listline * int(k), names[k], whitecolour, 12);
        step += listline * (int(names.size()) - 1);
        double L = std::min(left * full / 900, full);
        double x1 = R + 0.15 * g.offset;
        c.fill(px(x1), step + 80, px(x1 + L), step + 100, barcolour);
        std::string words = v.saytime2 ? v.saytime2(left) : std::to_string(left) + "s";
        const auto times = wraptext(c, words, W - px(timex) - 4, 12);
        for (size_t k = 0; k < times.size(); ++k) c.text(px(timex), step + 80 + listline * int(k), times[k], whitecolour, 12);
        step += 60 + listline * (int(times.size()) - 1);
    }
}

void drawscreen(Canvas& c, const GameState& s, GraphicsView& v) {
    // In the detailed mode the strip, the grid and the two lists cover every pixel, so
    // clearing first would change nothing that is seen.
    bool covered = v.graphics == 2 && validplot(s, s.curplot);
    if (!covered) c.clear();
    drawstrip(c, v.lastsaid);
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) drawtile(c, s, v, s.curplot, x, y);
    if (v.graphics == 2) {
        drawitems(c, s, v);
        drawtasks(c, s, v);
    }
}

TileAt tileat(int W, int H, int graphics, int px, int py) {
    Geometry g = geometry(W, H, graphics);
    TileAt r;
    if (g.tw <= 0 || g.th <= 0) return r;
    // Rounded down, so a pointer left of the grid or on the strip is outside, not in
    // the first column or row.
    int x = 1 + int(std::floor((px - g.offset) / g.tw));
    int y = 1 + int(std::floor((py - Geometry::top) / g.th));
    if (x >= 1 && x <= 10) r.x = x;
    if (y >= 1 && y <= 10) r.y = y;
    return r;
}

} // namespace tw
