/*
 * Builds a new 10-by-10 plot and the first game state. newplot grows the plot arrays, seeds the
 * surface with grass and the underground with dirt 1, and hands out starting supplies. It then
 * puts the storehouse at (5, 5) and lets features claim random grass or plain-dirt cells one after
 * another through findme, so each later feature takes only what earlier ones left. Draws from rng
 * come in a fixed order, and at the end every underground code is negated to hide it. startusout
 * empties the state and makes plot 1 for player 1.
 */
#include "game/plotgen.h"

#include "game/items.h"
#include "game/perks.h"

#include <cmath>

namespace tw {

namespace {

// Codes times ten, as TileCode stores them: water 10 is code 1, storehouse 300 is code 30.
constexpr TileCode grass{0}, water{10}, trees{20}, stone{30}, storehouse{300}, sand{220}, swamp{230};

bool onfield(int x, int y) { return x >= 1 && x <= 10 && y >= 1 && y <= 10; }

// Picks a random cell of the 1-to-10 field whose code satisfies match and writes it to z and w. On
// false, z and w keep their old values.
template <class Match> bool findme(const Grid& g, Rng& rng, int& z, int& w, Match match) {
    // Look before drawing: with nothing to find, the drawing would never end.
    bool any = false;
    for (int x = 1; x <= 10 && !any; ++x)
        for (int y = 1; y <= 10 && !any; ++y) any = match(g[x][y]);
    if (!any) return false;
    // Coordinates 1 to 10 are drawn again until a matching cell is hit; the scan above guarantees
    // one exists.
    do {
        z = rng.roll(10) + 1;
        w = rng.roll(10) + 1;
    } while (!match(g[z][w]));
    return true;
}

/// Int(v) of the game: rounds towards minus infinity, also below zero.
int Int(double v) { return int(std::floor(v)); }

} // namespace

// Matches the whole part 0, so grass and tall grass, the two codes of the random start, both
// count.
bool findmegrass(const GameState& s, Rng& rng, int t, int& z, int& w) {
    return findme(s.tile[t], rng, z, w, [](TileCode c) { return c.whole() == 0; });
}

bool findmedirt(const GameState& s, Rng& rng, int t, int& z, int& w) {
    // Only plain dirt 1 counts, so a deposit never lands on an earlier deposit or on swamp dirt 8.
    return findme(s.dirt[t], rng, z, w, [](TileCode c) { return c.whole() == 1; });
}

int newplot(GameState& s, Rng& rng, GameEvents& ev, int tempa, int tempprotected, int tempplayer) {
    const int t = s.plots + 1;
    s.growplots(t);
    s.plots = t;
    s.plotname[t] = "";
    s.plotowner[t] = tempplayer;
    s.plotkind[t] = tempa;
    s.plotprotected[t] = tempprotected;
    s.plotextra[t] = 0;
    s.treescleared[t] = 0;
    Grid& tile = s.tile[t];
    Grid& dirt = s.dirt[t];
    tile = Grid{};
    dirt = Grid{};

    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            // roll(2) gives tenths 0 or 1: grass or tall grass.
            tile[x][y] = TileCode{rng.roll(2)};
            dirt[x][y] = TileCode::whole(1);
        }

    // Starting supplies: a food, a seed kind and a kind of livestock.
    static const char* const food[] = {"APPLE", "POTATO", "CORN"};
    additem(s, ev, t, food[rng.roll(3)], 1);
    static const char* const seeds[] = {"C.SEED", "H.SEED", "OLIVES", "BARLEY", "GRAPES", "BEET", "FLOWERS", "WHEAT"};
    int seed = rng.roll(8);
    // Seed index 6 is FLOWERS, given 1 to 4 at once; every other seed comes singly.
    additem(s, ev, t, seeds[seed], seed == 6 ? rng.roll(4) + 1 : 1);
    static const char* const live[] = {"EGG", "CALF", "HORSE", "LAMB", "PIGLET"};
    int animal = rng.roll(5);
    // EGG gives 1 to 4, HORSE 1 or 2, any other animal 1.
    double herd = animal == 0 ? rng.roll(4) + 1 : animal == 2 ? rng.roll(2) + 1 : 1;
    additem(s, ev, t, live[animal], herd);
    if (hasperk(s, SmuggledGoods)) {
        static const char* const smuggled[] = {"LOG",    "S.AXE", "S.HAMMER", "S.HOE",    "COAL",
                                               "LUMBER", "BRICK", "SHINGLES", "FIREWOOD", "ROCK"};
        for (int k = 0; k < 5; ++k) additem(s, ev, t, smuggled[rng.roll(10)], 1);
    }

    // Placed before any feature, so findmegrass never picks the centre. The lake spread checks for
    // it anyway, as that pass overwrites without looking for grass.
    tile[5][5] = storehouse;

    const bool pool = hasperk(s, PeeingInThePool);
    int x = 0, y = 0;
    // Every plot gets something sweet to start on: a lake, apple trees or beehives.
    for (;;) {
        int lake = rng.roll(5) + 1 == 1 ? 1 : 0;
        if (pool) lake = 1;
        // With no grass left, lake stays 1 without water, and the round still ends the loop.
        if (lake == 1 && findmegrass(s, rng, t, x, y)) {
            const int cx = x, cy = y;
            tile[cx][cy] = water;
            for (int a = cx - 1; a <= cx + 1; ++a)
                for (int b = cy - 1; b <= cy + 1; ++b)
                    if (onfield(a, b) && rng.roll(3) != 1 && tile[a][b] != storehouse) tile[a][b] = water;
            for (int a = cx - 2; a <= cx + 2; ++a)
                for (int b = cy - 2; b <= cy + 2; ++b) {
                    if (!onfield(a, b) || tile[a][b] != water) continue;
                    const int nx[] = {a - 1, a + 1, a, a};
                    const int ny[] = {b, b, b - 1, b + 1};
                    for (int k = 0; k < 4; ++k)
                        if (onfield(nx[k], ny[k]) && tile[nx[k]][ny[k]].whole() == 0 && rng.roll(2) == 1)
                            tile[nx[k]][ny[k]] = sand;
                }
        }
        if (pool)
            for (int k = 0; k < 8; ++k)
                if (findmegrass(s, rng, t, x, y)) tile[x][y] = sand;
        // roll(30) - 22 is zero or negative for most draws, which places none. At most 7 trees are
        // placed, each empty (40) or with apples (41) by roll(2).
        int apples = rng.roll(30) - 22;
        if (pool) apples = 0;
        for (int k = 0; k < apples; ++k)
            if (findmegrass(s, rng, t, x, y)) tile[x][y] = TileCode{40 + rng.roll(2)};
        int hives = rng.roll(33) - 30;
        if (pool) hives = 0;
        for (int k = 0; k < hives; ++k)
            if (findmegrass(s, rng, t, x, y)) tile[x][y] = TileCode{70 + rng.roll(2)};
        // Rounds repeat until one of the three came up, and earlier rounds' water, sand and trees
        // stay. With the pool perk, lake is 1, so the first round always ends it.
        if (lake > 0 || apples > 0 || hives > 0) break;
    }

    int swamps = rng.roll(10) - 5;
    // 1 to 4 swamps. Their dirt becomes 8, which findmedirt skips.
    if (swamps < 1) swamps = 1;
    for (int k = 0; k < swamps; ++k)
        if (findmegrass(s, rng, t, x, y)) {
            tile[x][y] = swamp;
            dirt[x][y] = TileCode::whole(8);
        }

    const int treecount = rng.roll(30) + 12;
    for (int k = 0; k < treecount; ++k)
        if (findmegrass(s, rng, t, x, y)) tile[x][y] = trees;
    // Fewer stones for more trees, never under 5. With 12 trees and rnd 0.99, Int(13.86) + 7 is
    // 20; with 40 trees and rnd 0.5, -7 + 7 is 0, raised to 5.
    int stones = Int((26 - treecount) * rng.rnd()) + 7;
    if (stones < 5) stones = 5;
    for (int k = 0; k < stones; ++k)
        if (findmegrass(s, rng, t, x, y)) tile[x][y] = stone;

    auto deposit = [&](int code, int count) {
        for (int k = 0; k < count; ++k)
            if (findmedirt(s, rng, t, x, y)) dirt[x][y] = TileCode::whole(code);
    };
    auto atleast = [](int v, int low) { return v < low ? low : v; };
    const int u = rng.roll(20) + 8;
    deposit(4, u);
    const int m = Int((28 - u) * rng.rnd());
    deposit(15, m);
    deposit(16, Int(m * rng.rnd()));
    deposit(5, atleast(rng.roll(20) - 10, 2));
    deposit(6, atleast(rng.roll(25) - 15, 2));
    deposit(7, atleast(rng.roll(30) - 20, 1));
    deposit(8, atleast(Int((35 - swamps) * rng.rnd()) - 15, 5));
    deposit(9, atleast(rng.roll(45) - 35, 1));
    deposit(17, atleast(rng.roll(20) - 15, 2));
    // At least one gem deposit: ruby, emerald, topaz, sapphire, diamond.
    for (bool gem = false; !gem;)
        for (int code = 10; code <= 14; ++code) {
            int n = rng.roll(45) - 40;
            deposit(code, n);
            if (n > 0) gem = true;
        }

    // Plain dirt 1 becomes -1 and a deposit 6 becomes -6, so tilename calls every underground tile
    // "Unknown" until it is revealed.
    for (int a = 1; a <= 10; ++a)
        for (int b = 1; b <= 10; ++b) dirt[a][b] = TileCode{-dirt[a][b].tenths};
    return t;
}

void startusout(GameState& s, Rng& rng, GameEvents& ev) {
    s.plots = 0;
    s.items = 0;
    // Item and task columns shrink to their single index-0 slot, matching counts of 0.
    s.itemcode.resize(1);
    s.itemamount.resize(1);
    s.itemplot.resize(1);
    s.tasks = 0;
    for (auto* col : {&s.taskjob, &s.taskplot, &s.taskx, &s.tasky, &s.tasklayer, &s.tasktime}) col->resize(1);
    s.growplayers(1);
    // The plot is made with owner 0 and handed to player 1 below, once newplot has returned.
    s.curplot = newplot(s, rng, ev, 1, 1, 0);
    s.curx = 5;
    s.cury = 5;
    s.curlayer = 1;
    const int t = s.curplot;
    s.workers[t] = 2;
    s.maxworkers[t] = 2;
    s.freeworkers[t] = s.workers[t];
    s.plotowner[t] = 1;
    s.energy[t] = 150;
    s.players = 1;
    s.coins[1] = 500;
}

} // namespace tw
