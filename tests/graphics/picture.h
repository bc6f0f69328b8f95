#pragma once
// A program folder with a tile sheet whose every cell has its own colour (tunnel cells
// also show their passages), and a small plot that has a bit of everything: crops,
// buildings, a mine with tunnels of several shapes, hidden ground, items and tasks.

#include "game/state.h"
#include "platform/canvas.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace twtest {

namespace fs = std::filesystem;

/// The colour of cell (col, row) of the test sheet, away from its passages.
inline tw::Colour cellcolour(int col, int row) {
    return tw::Colour{uint8_t(30 + col * 30), uint8_t(20 + row * 10), 160};
}

/// The passages each tunnel cell shows (north, south, west, east), for the pictures only.
inline void drawpassages(SDL_Surface* s, int col, int row, bool n, bool so, bool w, bool e) {
    const int x = col * 72, y = row * 72;
    const Uint32 c = SDL_MapRGB(s->format, 240, 220, 160);
    SDL_Rect centre{x + 26, y + 26, 20, 20};
    SDL_FillRect(s, &centre, c);
    SDL_Rect arms[] = {{x + 26, y, 20, 36}, {x + 26, y + 36, 20, 36}, {x, y + 26, 36, 20}, {x + 36, y + 26, 36, 20}};
    bool open[] = {n, so, w, e};
    for (int i = 0; i < 4; ++i)
        if (open[i]) SDL_FillRect(s, &arms[i], c);
}

inline void writesheet(const fs::path& file) {
    fs::create_directories(file.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 6 * 72, 19 * 72, 32, SDL_PIXELFORMAT_RGB888);
    for (int row = 0; row < 19; ++row)
        for (int col = 0; col < 6; ++col) {
            tw::Colour c = cellcolour(col, row);
            SDL_Rect r{col * 72, row * 72, 72, 72};
            SDL_FillRect(s, &r, SDL_MapRGB(s->format, c.r, c.g, c.b));
        }
    struct Shape {
        int col, row;
        bool n, s, w, e;
    };
    const Shape shapes[] = {{3, 13, 1, 1, 1, 1}, {4, 13, 0, 1, 0, 1}, {5, 13, 0, 1, 1, 0}, {0, 14, 1, 0, 0, 0},
                            {1, 14, 0, 1, 0, 0}, {2, 14, 0, 0, 1, 0}, {3, 14, 0, 0, 0, 1}, {4, 14, 1, 0, 0, 1},
                            {5, 14, 1, 0, 1, 0}, {0, 15, 0, 0, 1, 1}, {1, 15, 1, 1, 0, 0}, {2, 15, 1, 0, 1, 1},
                            {3, 15, 0, 1, 1, 1}, {4, 15, 1, 1, 1, 0}, {5, 15, 1, 1, 0, 1}};
    for (const Shape& p : shapes) drawpassages(s, p.col, p.row, p.n, p.s, p.w, p.e);
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
}

struct PictureFolder {
    fs::path path;
    explicit PictureFolder(bool sheet) {
        static int counter = 0;
        path = fs::temp_directory_path() / ("tw-gfx-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
        if (sheet) writesheet(path / "pictures" / "tiles.png");
    }
    ~PictureFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;
};

inline void put(tw::Grid& g, int x, int y, double code) { g[size_t(x)][size_t(y)] = tw::TileCode::of(code); }

/// Plot 1: grass with a row of every kind of land, the storehouse at (5, 5) under the
/// cursor; underground mostly hidden, with a mine of tunnels in several shapes.
inline tw::GameState sampleworld() {
    tw::GameState s;
    s.players = 1;
    s.growplayers(1);
    s.plots = 1;
    s.growplots(1);
    s.plotowner[1] = 1;
    tw::Grid& t = s.tile[1];
    tw::Grid& d = s.dirt[1];
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            put(t, x, y, 0);
            put(d, x, y, -4);
        }
    const double land[] = {0.1, 1, 2, 3, 4.1, 5, 6, 7.1, 8, 9};
    for (int x = 1; x <= 10; ++x) put(t, x, 1, land[x - 1]);
    const double crops[] = {10.3, 11.1, 14.2, 16, 17, 18.3, 19.3, 20.1, 21.2, 24.2};
    for (int x = 1; x <= 10; ++x) put(t, x, 2, crops[x - 1]);
    const double built[] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
    for (int x = 1; x <= 10; ++x) put(t, x, 9, built[x - 1]);
    const double more[] = {41, 42, 43, 44, 45, 46, 47, 48, 49, 50};
    for (int x = 1; x <= 10; ++x) put(t, x, 10, more[x - 1]);
    put(t, 5, 5, 30);
    put(t, 7, 5, 15);
    put(t, 3, 6, 22);
    put(t, 4, 6, 23);
    put(t, 6, 6, 12.1);
    put(t, 8, 6, 13);
    put(t, 4, 4, 5); // the mine entrance

    // The mine: an exit under the entrance and tunnels leading away from it.
    put(d, 4, 4, 2);
    put(d, 4, 3, 3);  // north of the exit: open to the south (the exit) only
    put(d, 5, 4, 3);  // a corridor to the east: west (exit) and east open
    put(d, 6, 4, 3);  // a crossing
    put(d, 6, 3, 3);
    put(d, 6, 5, 3);
    put(d, 7, 4, 3);  // west open only, a dead end
    put(d, 6, 6, 3);  // north (6,5) open, south (6,7) open
    put(d, 6, 7, 3);  // north only, with a hidden tunnel beyond: hidden is closed
    put(d, 6, 8, -3);
    put(d, 2, 2, 3);  // north tunnel and east exit: cell (4, 14)
    put(d, 2, 1, 3);
    put(d, 3, 2, 2);
    put(d, 9, 9, 3);  // isolated: no picture
    put(d, 9, 8, 1);
    put(d, 9, 2, -6); // hidden copper
    put(d, 9, 3, 6);  // found copper
    put(d, 1, 10, 14.1);
    put(d, 2, 10, 9);
    put(d, 3, 10, 18);
    put(d, 4, 10, 1);
    put(d, 5, 10, 5);
    put(d, 6, 10, 0);
    s.curplot = 1;
    s.curx = 5;
    s.cury = 5;
    s.curlayer = 1;
    return s;
}

/// Adds an inventory row of plot t (codes in the order given).
inline void additemrow(tw::GameState& s, const std::string& code, double amount, int t = 1) {
    s.items += 1;
    s.growitems(s.items);
    s.itemcode[size_t(s.items)] = code;
    s.itemamount[size_t(s.items)] = amount;
    s.itemplot[size_t(s.items)] = t;
}

/// Adds a job to the table and a running task of it on plot t.
inline void addtask(tw::GameState& s, const std::string& name, int seconds, int t = 1) {
    s.jobs += 1;
    s.growjobs(s.jobs);
    s.job[size_t(s.jobs)] = name;
    s.tasks += 1;
    s.growtasks(s.tasks);
    s.taskjob[size_t(s.tasks)] = s.jobs;
    s.taskplot[size_t(s.tasks)] = t;
    s.tasktime[size_t(s.tasks)] = seconds;
}

} // namespace twtest
