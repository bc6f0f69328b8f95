// The game's part of the clock tick, and the growth of the land.

#include "fixture.h"
#include "game/clock.h"
#include "game/items.h"
#include "game/perks.h"
#include "game/rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw {
namespace {

using test::jobindex;
using test::Recorder;
using test::testworld;

// Marks one of plot 1's workers busy before calling takejob, so a task started from testworld's 2
// free workers leaves 1 free. Fails the test unless the job starts, and returns s.tasks, the task
// count afterwards.
int take(GameState& s, Rng& rng, GameEvents& ev, const char* job, int x, int y, int layer) {
    s.freeworkers[1] -= 1;
    EXPECT_EQ(takejob(s, rng, ev, 1, jobindex(s, job), x, y, layer), TakeResult::Started) << job;
    return s.tasks;
}

// A default GameState has no plot. 400 ticks ask for no keepalive, change nothing operator==
// compares and redraw no task.
TEST(Clocktick, NothingWithoutAPlot) {
    GameState s;
    Rng rng(1);
    Recorder ev;
    GameState before = s;
    for (int k = 0; k < 400; ++k) EXPECT_FALSE(clocktick(s, rng, ev).keepalive);
    EXPECT_EQ(s, before);
    EXPECT_EQ(ev.taskredraws, 0);
}

// Tile code 20 is 2.0 in tenths, one of the codes Collect sticks accepts. Its TIMEx1 is 60 ticks,
// so after 59 ticks one second is left and the 60th tick finishes it, says the job's text and
// frees the worker (1 free back to 2).
TEST(Clocktick, FinishesOnTheExactTickWithTheWorkingSound) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    s.tile[1][3][3] = TileCode{20};
    take(s, rng, ev, "Collect sticks", 3, 3, 1);
    ev.sounds.clear();
    s.curx = s.cury = 3; // the player watches the tile
    for (int k = 1; k < 60; ++k) clocktick(s, rng, ev);
    EXPECT_EQ(s.tasktime[1], 1);
    EXPECT_TRUE(ev.said.empty());
    EXPECT_EQ(s.freeworkers[1], 1);
    clocktick(s, rng, ev);
    ASSERT_EQ(ev.said.size(), 1u);
    EXPECT_TRUE(ev.said[0].starts_with("C 3.  Sticks have been collected.  You have gained ")) << ev.said[0];
    EXPECT_EQ(s.freeworkers[1], 2);
    // Working sound every fourth second (58, 54, ... 2 seconds left), then the finish.
    std::vector<std::string> want(15, "/sounds/terrain/active.wav");
    // The finish sound comes from the job's last field, Csticks, and is heard last.
    want.push_back("/sounds/finish/Csticks.wav");
    // Working sounds at 58, 54, ... 2 seconds left make (58 − 2) / 4 + 1 = 15 entries, one per
    // fourth tick.
    EXPECT_EQ(ev.sounds, want);
    // One task redraw per tick, 60 in all.
    EXPECT_EQ(ev.taskredraws, 60);

    // A task elsewhere is not heard.
    ev.sounds.clear();
    s.tile[1][4][4] = TileCode{20};
    take(s, rng, ev, "Collect sticks", 4, 4, 1);
    ev.sounds.clear();
    // The cursor stays on 3, 3, so 59 ticks of the task at 4, 4 make no sound.
    for (int k = 1; k < 60; ++k) clocktick(s, rng, ev);
    EXPECT_TRUE(ev.sounds.empty());
}

// Three workers with room for two. The task finishes first and the housing limit is applied after,
// so the limit's text is the second message, workers drop to 2 and one stays free.
TEST(Clocktick, HousingLimitAfterTheTasksOwnText) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    s.workers[1] = 3;
    s.maxworkers[1] = 2;
    s.freeworkers[1] = 1;
    additem(s, ev, 1, "STRAW", 3);
    s.freeworkers[1] += 1; // take() counts one busy again
    take(s, rng, ev, "Braid twine", 0, 0, 0);
    ASSERT_EQ(s.freeworkers[1], 1);
    // Braid twine's TIMEx1.25 is 1.25 × 60 = 75 ticks, so the task finishes on the last of these.
    for (int k = 0; k < 75; ++k) clocktick(s, rng, ev);
    EXPECT_EQ(s.workers[1], 2);
    EXPECT_EQ(s.freeworkers[1], 1);
    EXPECT_EQ(s.coins[1], 530);
    ASSERT_EQ(ev.said.size(), 2u);
    EXPECT_EQ(ev.said[0], "Twine has been created.  You have gained 2 twine.");
    EXPECT_EQ(ev.said[1], housingtext);
}

// While offline, clocktick runs growth: no pass in the first 300 ticks, the first on tick 301,
// then one each 300 ticks. Each pass adds one to growthticks and one plot redraw.
TEST(Clocktick, GrowthEveryThreeHundredTicksOffline) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    for (int k = 0; k < 300; ++k) clocktick(s, rng, ev);
    EXPECT_EQ(ev.plotredraws, 0);
    clocktick(s, rng, ev);
    EXPECT_EQ(ev.plotredraws, 1) << "the first pass comes on tick 301";
    EXPECT_EQ(s.growthticks, 1);
    for (int k = 0; k < 300; ++k) clocktick(s, rng, ev);
    EXPECT_EQ(ev.plotredraws, 2);
}

// With connected set to 2, the tick counts task time down but neither finishes tasks nor grows the
// land. A keepalive comes each 15 ticks: 610 / 15 = 40 with integer division.
TEST(Clocktick, OnlineCountsDownOnlyAndKeepsAlive) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    // growtasks makes room for task 1, which is then filled in by hand instead of through takejob.
    s.growtasks(1);
    s.tasks = 1;
    s.taskjob[1] = jobindex(s, "Braid twine");
    s.taskplot[1] = 1;
    s.tasktime[1] = 5;
    s.freeworkers[1] = 1;
    s.connected = 2;
    int keepalives = 0;
    for (int k = 0; k < 610; ++k) keepalives += clocktick(s, rng, ev).keepalive;
    EXPECT_EQ(s.tasktime[1], 0);
    EXPECT_EQ(s.freeworkers[1], 1) << "the server finishes tasks";
    EXPECT_TRUE(ev.said.empty());
    EXPECT_EQ(ev.plotredraws, 0) << "the server grows the land";
    EXPECT_EQ(keepalives, 610 / 15);

    // Back offline: no keepalive in 30 ticks, and pingticks stays under the 15-tick period.
    s.connected = 0;
    for (int k = 0; k < 30; ++k) EXPECT_FALSE(clocktick(s, rng, ev).keepalive);
    EXPECT_LT(s.pingticks, 15);
}

/// How often one growth pass changes a tile of code `code` (the whole field holds it).
double changeshare(double code, int perk, int passes = 400) {
    // Refills all 100 field tiles with the code before each pass, so every pass samples the same
    // start. The default 400 passes give 40,000 tiles, and the result is the changed tiles over
    // that count.
    GameState s = testworld();
    s.perk1[1] = perk;
    Rng rng(9);
    Recorder ev;
    int changed = 0;
    for (int p = 0; p < passes; ++p) {
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) s.tile[1][x][y] = TileCode::of(code);
        plotgrowth(s, rng, ev, 1, 1);
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) {
                TileCode c = s.tile[1][x][y];
                if (c == TileCode::of(code)) continue;
                ++changed;
                // Whatever grows moves by exactly one tenth.
                EXPECT_EQ(c.tenths, TileCode::of(code).tenths + 1) << code;
            }
    }
    return changed / (100.0 * passes);
}

TEST(Plotgrowth, ChancesOfEveryRule) {
    struct Case {
        double code;
        int perk;
        double share;
    };
    // For example, 4.0 changes with share 0.008 while 4.1 never does, and MilkAndHoney moves codes
    // 7 and 8 from a 750 to a 500 denominator.
    for (auto c : {Case{0, 0, 0.04}, Case{0.1, 0, 0}, Case{4, 0, 0.008}, Case{4.1, 0, 0}, Case{7, 0, 8 / 750.0},
                   Case{7, MilkAndHoney, 8 / 500.0}, Case{8, 0, 28 / 750.0}, Case{8, MilkAndHoney, 28 / 500.0},
                   Case{12, 0, 28 / 500.0}, Case{10, 0, 0.28}, Case{16.2, 0, 0.28}, Case{17.1, 0, 0.20},
                   Case{19, 0, 0.20}, Case{18, 0, 0.24}, Case{21.2, 0, 0.24}, Case{19.3, 0, 0}, Case{10.3, 0, 0},
                   Case{24, 0, 0}, Case{2, 0, 0}, Case{30, 0, 0}}) {
        // 40,000 draws with a fixed seed: four and a half standard deviations either side
        // keep 20, 24 and 28 % (and 8 in 500 against 8 in 750) well apart.
        const double n = 400 * 100;
        double got = changeshare(c.code, c.perk);
        // For a share of 0 the bound is only 0.0002, fewer than 8 changes in 40,000. For 0.28 it
        // is 4.5 × sqrt(0.28 × 0.72 / 40,000) ≈ 0.0101 plus 0.0002, which stays clear of the band
        // around 0.24.
        EXPECT_NEAR(got, c.share, 4.5 * std::sqrt(c.share * (1 - c.share) / n) + 0.0002) << c.code << " perk " << c.perk;
    }
}

TEST(Plotgrowth, CropsStopAtHarvestStage) {
    GameState s = testworld();
    Rng rng(2);
    Recorder ev;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) s.tile[1][x][y] = TileCode{190};
    // From 19.0, 200 passes leave every tile at 19.3 and never past it. Each pass makes one plot
    // redraw, whether or not a tile changed.
    plotgrowth(s, rng, ev, 1, 200);
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) EXPECT_EQ(s.tile[1][x][y], TileCode{193});
    EXPECT_EQ(ev.plotredraws, 200);
}

TEST(Plotgrowth, GoblinsSpreadOverGrassOnTheFieldOnly) {
    GameState s = testworld();
    Rng rng(3);
    Recorder ev;
    s.tile[1][1][5] = TileCode{150};
    s.tile[1][2][2] = TileCode{20}; // trees stop them
    // Over 60 passes, one goblin tile at 1, 5 spreads to more than 20 field tiles. The border ring
    // at 0 and 11 stays 0, and the tree at 2, 2 and the storehouse at 5, 5 keep their codes.
    plotgrowth(s, rng, ev, 1, 60);
    int goblins = 0;
    for (int x = 0; x <= 11; ++x)
        for (int y = 0; y <= 11; ++y) {
            bool border = x == 0 || y == 0 || x == 11 || y == 11;
            if (border) EXPECT_EQ(s.tile[1][x][y], TileCode{0}) << x << "," << y;
            else goblins += s.tile[1][x][y] == TileCode{150};
        }
    EXPECT_GT(goblins, 20);
    EXPECT_EQ(s.tile[1][2][2], TileCode{20});
    EXPECT_EQ(s.tile[1][5][5], TileCode{300});
}

TEST(Plotgrowth, PickPocketsTakesACoinNowAndThen) {
    GameState s = testworld();
    Rng rng(4);
    Recorder ev;
    s.fault[1] = PickPockets;
    // 5000 passes with PickPockets must take between 9 and 34 of the 500 coins. Starting from 0
    // coins, 2000 more passes take none.
    plotgrowth(s, rng, ev, 1, 5000);
    EXPECT_GT(s.coins[1], 500 - 35);
    EXPECT_LT(s.coins[1], 500 - 8);
    s.coins[1] = 0;
    plotgrowth(s, rng, ev, 1, 2000);
    EXPECT_EQ(s.coins[1], 0) << "never below nothing";
}

} // namespace
} // namespace tw
