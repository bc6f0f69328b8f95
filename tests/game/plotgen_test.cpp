// Plot generation and the start of a new game.

#include "fixture.h"
#include "game/perks.h"
#include "game/plotgen.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using test::Recorder;

// Tallies for one plot. Interior tiles are counted by whole code, with underground tiles counted
// by their revealed code. Border tiles are only checked for being nonzero.
struct Counts {
    int surface[60] = {};    // by whole code
    int underground[20] = {}; // by whole code of the revealed value
    int positive = 0;        // underground codes not hidden
    int border = 0;          // border tiles not 0
    int swampsoveriron = 0;
};

// The field runs from 0 to 11 on both axes. Rows and columns 0 and 11 form the border, and the 10
// by 10 interior is counted.
Counts count(const GameState& s, int t) {
    Counts c;
    for (int x = 0; x <= 11; ++x)
        for (int y = 0; y <= 11; ++y) {
            bool edge = x == 0 || y == 0 || x == 11 || y == 11;
            if (edge) {
                c.border += s.tile[t][x][y].tenths != 0 || s.dirt[t][x][y].tenths != 0;
                continue;
            }
            c.surface[s.tile[t][x][y].whole()]++;
            c.underground[s.dirt[t][x][y].revealed().whole()]++;
            c.positive += !s.dirt[t][x][y].hidden();
            // Tenths of 230 are surface code 23.0. A dirt value of -80 is code 8 stored negative,
            // which is how a hidden underground tile is marked.
            if (s.tile[t][x][y].tenths == 230 && s.dirt[t][x][y].tenths == -80) c.swampsoveriron++;
        }
    return c;
}

// A new single-player game: player 1 gets the given perk and fault slots, and a seeded Rng makes
// the plot repeatable.
GameState newgame(uint64_t seed, int perk1 = 0, int perk2 = 0) {
    GameState s;
    s.growplayers(1);
    s.perk1[1] = perk1;
    s.perk2[1] = perk2;
    Rng rng(seed);
    Recorder ev;
    startusout(s, rng, ev);
    return s;
}

// Each of the 400 seeds must keep every bound. SCOPED_TRACE puts the seed in any failure message
// so it can be reproduced.
TEST(Newplot, InvariantsOverManySeeds) {
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        GameState s = newgame(seed);
        Counts c = count(s, 1);
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The storehouse always sits at the centre tile (5,5), as code 30.0.
        ASSERT_EQ(s.tile[1][5][5], TileCode{300});
        EXPECT_EQ(c.surface[30], 1) << "one storehouse";
        EXPECT_GT(c.surface[1] + c.surface[4] + c.surface[7], 0) << "a lake, an apple tree or a beehive";
        EXPECT_GE(c.surface[23], 1);
        EXPECT_LE(c.surface[23], 4);
        EXPECT_EQ(c.swampsoveriron, c.surface[23]) << "every swamp lies over hidden iron";
        EXPECT_GE(c.surface[2], 12);
        EXPECT_LE(c.surface[2], 41);
        EXPECT_GE(c.surface[3], 5);
        EXPECT_GE(c.underground[10] + c.underground[11] + c.underground[12] + c.underground[13] + c.underground[14], 1)
            << "at least one gem";
        EXPECT_GE(c.underground[4], 8);
        EXPECT_GE(c.underground[5], 2);
        EXPECT_GE(c.underground[6], 2);
        EXPECT_GE(c.underground[7], 1);
        // Iron lying under swamps is subtracted, so at least five more iron tiles must be placed
        // elsewhere.
        EXPECT_GE(c.underground[8] - c.surface[23], 5);
        EXPECT_GE(c.underground[9], 1);
        EXPECT_GE(c.underground[17], 2);
        EXPECT_EQ(c.positive, 0) << "the whole underground is hidden";
        EXPECT_EQ(c.border, 0) << "the border is never written";
        EXPECT_EQ(s.items, 3) << "one food, one seed kind, one kind of livestock";
    }
}

TEST(Newplot, PeeingInThePoolGivesALakeSandAndNoFruit) {
    for (uint64_t seed = 1; seed <= 100; ++seed) {
        // PeeingInThePool is given as perk1 and a perk2 value of 3 alongside it. The plot must
        // still get a lake, at least eight sand tiles and no fruit.
        GameState s = newgame(seed, PeeingInThePool, 3);
        Counts c = count(s, 1);
        EXPECT_GE(c.surface[1], 1) << seed;
        EXPECT_GE(c.surface[22], 8) << seed;
        EXPECT_EQ(c.surface[4] + c.surface[7], 0) << seed;
        EXPECT_EQ(s.tile[1][5][5], TileCode{300}) << seed;
    }
}

// SmuggledGoods must add exactly five units in total, spread over one or more of the listed codes.
// Added to the three usual rows, this gives four to eight rows.
TEST(Newplot, SmuggledGoodsAddsUpToFiveRows) {
    int most = 0;
    for (uint64_t seed = 1; seed <= 100; ++seed) {
        GameState s = newgame(seed, 2, SmuggledGoods);
        double extra = 0;
        for (int i = 1; i <= s.items; ++i)
            for (const char* code : {"LOG", "S.AXE", "S.HAMMER", "S.HOE", "COAL", "LUMBER", "BRICK", "SHINGLES",
                                     "FIREWOOD", "ROCK"})
                if (s.itemcode[i] == code) extra += s.itemamount[i];
        EXPECT_EQ(extra, 5) << seed;
        EXPECT_GE(s.items, 4) << seed;
        EXPECT_LE(s.items, 8) << seed;
        most = std::max(most, s.items);
    }
    // At least one seed must produce more than five rows, so the five units are sometimes split
    // across several codes.
    EXPECT_GT(most, 5);
}

// The checks below are the fixed starting values of a single-player game.
TEST(Startusout, NewSinglePlayerGame) {
    GameState s = newgame(7);
    EXPECT_EQ(s.plots, 1);
    EXPECT_EQ(s.players, 1);
    EXPECT_EQ(s.curplot, 1);
    EXPECT_EQ(s.curx, 5);
    EXPECT_EQ(s.cury, 5);
    EXPECT_EQ(s.curlayer, 1);
    EXPECT_EQ(s.workers[1], 2);
    EXPECT_EQ(s.maxworkers[1], 2);
    EXPECT_EQ(s.freeworkers[1], 2);
    EXPECT_EQ(s.energy[1], 150);
    EXPECT_EQ(s.coins[1], 500);
    EXPECT_EQ(s.plotowner[1], 1);
    EXPECT_EQ(s.plotkind[1], 1);
    EXPECT_EQ(s.plotprotected[1], 1);

    // A second game in the same run starts clean: one plot, its own supplies, no
    // task of the old game left running.
    s.growtasks(2);
    s.tasks = 2;
    s.tasktime[2] = 100;
    s.coins[1] = 3;
    Rng rng(8);
    Recorder ev;
    startusout(s, rng, ev);
    EXPECT_EQ(s.plots, 1);
    EXPECT_EQ(s.items, 3);
    EXPECT_EQ(s.tasks, 0);
    EXPECT_EQ(s.coins[1], 500);
    // Size 4 is the unused slot 0 plus the three starting rows, so the item columns are shrunk,
    // not only s.items.
    EXPECT_EQ(s.itemcode.size(), size_t(4));
}

// Same seed, same whole state. Neighbouring seeds must at least differ in their surface tiles.
TEST(Newplot, SameSeedSamePlot) {
    EXPECT_EQ(newgame(42), newgame(42));
    EXPECT_NE(newgame(42).tile, newgame(43).tile);
}

// With every interior tile taken, both searches report failure. With exactly one free tile each,
// whatever the random pick, the search must land on that tile.
TEST(Findme, FullFieldSkipsThePlacement) {
    GameState s;
    s.growplots(1);
    s.plots = 1;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            // TileCode values are in tenths: 20 is code 2.0 and 40 is code 4.0.
            s.tile[1][x][y] = TileCode{20};
            s.dirt[1][x][y] = TileCode{40};
        }
    Rng rng(1);
    int z = -1, w = -1;
    EXPECT_FALSE(findmegrass(s, rng, 1, z, w));
    EXPECT_FALSE(findmedirt(s, rng, 1, z, w));
    s.tile[1][3][9] = TileCode{1}; // tall grass counts as grass
    s.dirt[1][10][1] = TileCode{10};
    ASSERT_TRUE(findmegrass(s, rng, 1, z, w));
    EXPECT_EQ(std::pair(z, w), std::pair(3, 9));
    ASSERT_TRUE(findmedirt(s, rng, 1, z, w));
    EXPECT_EQ(std::pair(z, w), std::pair(10, 1));
}

} // namespace
} // namespace tw
