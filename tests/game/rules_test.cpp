// Qualifying, listing, taking and finishing jobs, with the perks and faults that bend them.

#include "fixture.h"
#include "game/items.h"
#include "game/perks.h"
#include "game/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace tw {
namespace {

using test::jobindex;
using test::Recorder;
using test::testworld;

// Adds to player 1 through additem and discards whatever events it raises.
void give(GameState& s, const char* code, double amount) {
    GameEvents none;
    additem(s, none, 1, code, amount);
}

// Both helpers write to plot 1 and take decimal codes such as 4.1, which TileCode::of turns into
// tenths.
void settile(GameState& s, int x, int y, double code) { s.tile[1][x][y] = TileCode::of(code); }
void setdirt(GameState& s, int x, int y, double code) { s.dirt[1][x][y] = TileCode::of(code); }

/// A task of `job` on plot 1 whose time has just run out, as the clock hands it over.
int puttask(GameState& s, const char* job, int x, int y, int layer, int time = 0) {
    // A new slot after the last one. The columns are grown before s.tasks counts it, because task
    // columns are 1-based.
    int slot = s.tasks + 1;
    s.growtasks(slot);
    s.tasks = slot;
    s.taskjob[slot] = jobindex(s, job);
    // jobindex returns 0 for an unknown name, so a misspelt job fails here instead of silently
    // testing row 0.
    EXPECT_NE(s.taskjob[slot], 0) << job;
    s.taskplot[slot] = 1;
    s.taskx[slot] = x;
    s.tasky[slot] = y;
    s.tasklayer[slot] = layer;
    // A time of 0 means the task has run out, so finishjob can be called on the slot at once. Jobs
    // without a tile use x, y and layer 0.
    s.tasktime[slot] = time;
    return slot;
}

// ----- qualification -----

TEST(Jobqualify, TilesItemsLayersAndStage) {
    struct Case {
        const char* job;
        double tile;
        const char* item; // given once before the test, or nullptr
        int layer;
        bool ok;
    };
    // Each case gets a fresh world with only tile (3,3) changed and at most one item given. Layer
    // 1 is the surface and layer 2 the underground.
    for (auto c : {
             Case{"Collect tall grass", 0, nullptr, 1, false},
             Case{"Collect tall grass", 0.1, nullptr, 1, true},
             Case{"Dig for clay", 0, "W.SHOVEL", 1, true},
             Case{"Dig for clay", 0.1, "W.SHOVEL", 1, true},
             Case{"Dig for clay", 0, nullptr, 1, false},
             Case{"Collect sticks", 2, nullptr, 1, true},
             Case{"Collect sticks", 4.1, nullptr, 1, true},
             Case{"Collect sticks", 14.3, nullptr, 1, true},
             Case{"Collect sticks", 4, nullptr, 1, false},
             Case{"Collect sticks", 2, nullptr, 2, false}, // a surface job from the underground view
             Case{"Braid twine", 2, "STRAW", 2, false},      // needs three straw
             Case{"Buy a new human worker", 30, nullptr, 1, false}, // no room for a person
             Case{"Construct a castle", 0, nullptr, 1, false},      // stage 4 needed
             Case{"Slaughter cow", 8.1, "S.KNIFE", 1, true},
             Case{"Buy random food seeds", 30, nullptr, 1, true},
             Case{"Check store", 32, nullptr, 1, false},
         }) {
        GameState s = testworld();
        settile(s, 3, 3, c.tile);
        if (c.item) give(s, c.item, 1);
        // The arguments after the job are player, x, y and layer.
        EXPECT_EQ(jobqualify(s, jobindex(s, c.job), 1, 3, 3, c.layer), c.ok)
            << c.job << " on " << c.tile << " layer " << c.layer;
    }
}

TEST(Jobqualify, PseudoItemRequirements) {
    GameState s = testworld();
    const int buy = jobindex(s, "Buy a new human worker");
    // With room for four workers, the test world's coins pay for one. At 99 coins the purchase
    // fails and at 100 it passes, and it fails again once the workers reach the maximum.
    s.maxworkers[1] = 4;
    EXPECT_TRUE(jobqualify(s, buy, 1, 5, 5, 1));
    s.coins[1] = 99;
    EXPECT_FALSE(jobqualify(s, buy, 1, 5, 5, 1));
    s.coins[1] = 100;
    s.workers[1] = 4;
    EXPECT_FALSE(jobqualify(s, buy, 1, 5, 5, 1));

    // "[WORKER]" needs a second free worker besides the one who takes the job.
    const int tower = jobindex(s, "Construct a guard tower");
    settile(s, 2, 2, 0);
    for (auto [code, n] : std::map<std::string, double>{
             {"BOW", 1}, {"ARROWS", 3}, {"S.HAMMER", 1}, {"LUMBER", 1}, {"BRICK", 4}, {"SHINGLES", 1}})
        give(s, code.c_str(), n);
    s.freeworkers[1] = 1;
    EXPECT_FALSE(jobqualify(s, tower, 1, 2, 2, 1));
    s.freeworkers[1] = 2;
    EXPECT_TRUE(jobqualify(s, tower, 1, 2, 2, 1));

    // "[ONLINE]" and "[OFFLINE]" follow the connection.
    const int seeds = jobindex(s, "Buy random food seeds");
    // A connected value of 2 makes the "[OFFLINE]" bracket of the seed purchase fail.
    s.connected = 2;
    EXPECT_FALSE(jobqualify(s, seeds, 1, 5, 5, 1));
}

TEST(Jobqualify, Goblins) {
    GameState s = testworld();
    give(s, "KNIGHT", 1);
    give(s, "PIKEMAN", 1);
    give(s, "STRAW", 3);
    give(s, "S.AXE", 1);
    const int knight = jobindex(s, "Send a knight to attack goblins");
    const int pike = jobindex(s, "Send a pikeman to attack goblins");
    const int twine = jobindex(s, "Braid twine");
    const int cut = jobindex(s, "Cut down tree");
    // Goblins (code 15) stand at (1,1) and (2,1). (3,1) and (1,2) each touch one of them, while
    // (4,1) is two tiles away from the nearest.
    settile(s, 1, 1, 15);
    settile(s, 2, 1, 15);
    settile(s, 3, 1, 2);
    // On the goblin tile only the attacks, even with a goblin next door.
    EXPECT_TRUE(jobqualify(s, knight, 1, 1, 1, 1));
    EXPECT_TRUE(jobqualify(s, pike, 1, 2, 1, 1));
    EXPECT_FALSE(jobqualify(s, twine, 1, 1, 1, 1));
    // Next to goblins nothing at all, not even the attacks or jobs done anywhere.
    EXPECT_FALSE(jobqualify(s, cut, 1, 3, 1, 1));
    EXPECT_FALSE(jobqualify(s, twine, 1, 3, 1, 1));
    EXPECT_FALSE(jobqualify(s, twine, 1, 1, 2, 1));
    // Underground the goblins do not matter.
    EXPECT_TRUE(jobqualify(s, twine, 1, 3, 1, 2));
    EXPECT_TRUE(jobqualify(s, twine, 1, 4, 1, 1));
    // Without a knight the knight's attack does not qualify.
    s.itemamount[findrow(s, 1, "KNIGHT")] = 0;
    EXPECT_FALSE(jobqualify(s, knight, 1, 1, 1, 1));
}

TEST(Jobqualify, UndergroundNeedsARevealedReachableTile) {
    GameState s = testworld();
    give(s, "LUMBER", 5);
    give(s, "W.SHOVEL", 5);
    give(s, "CANDLE", 1);
    const int tunnel = jobindex(s, "Tunnel into the dirt");
    const int inspect = jobindex(s, "Inspect the mine");
    // Dirt codes used here: 1 is revealed dirt, 2 the mine exit and 3 a tunnel. A negative value
    // is the same code hidden.
    setdirt(s, 4, 4, 3);  // a tunnel
    setdirt(s, 5, 4, 1);  // revealed dirt beside it
    setdirt(s, 7, 7, 1);  // revealed dirt far from any tunnel
    setdirt(s, 1, 1, 2);  // the mine exit in a corner
    setdirt(s, 1, 2, 1);
    setdirt(s, 6, 6, -3); // a hidden tunnel
    struct Case {
        int job, x, y, layer;
        bool ok;
    };
    // Tunnelling needs revealed dirt next to a tunnel or to the mine exit, on layer 2. Unset
    // interior dirt stays hidden, so (4,5) fails even though it borders the tunnel. Inspecting
    // needs a revealed tunnel tile, and never passes on layer 1.
    for (auto c : {Case{tunnel, 5, 4, 2, true}, Case{tunnel, 5, 4, 1, false}, Case{tunnel, 7, 7, 2, false},
                   Case{tunnel, 4, 5, 2, false} /* hidden dirt */, Case{tunnel, 1, 2, 2, true},
                   Case{inspect, 4, 4, 2, true}, Case{inspect, 6, 6, 2, false}, Case{inspect, 4, 4, 1, false}})
        EXPECT_EQ(jobqualify(s, c.job, 1, c.x, c.y, c.layer), c.ok) << s.job[c.job] << " at " << c.x << "," << c.y;
}

TEST(Jobqualify, KamadhenuNeverSlaughters) {
    GameState s = testworld();
    give(s, "S.KNIFE", 1);
    settile(s, 3, 3, 8);
    const int slaughter = jobindex(s, "Slaughter cow");
    EXPECT_TRUE(jobqualify(s, slaughter, 1, 3, 3, 1));
    // The perk is checked in the perk2 slot here; later tests set it in perk1.
    s.perk2[1] = Kamadhenu;
    EXPECT_FALSE(jobqualify(s, slaughter, 1, 3, 3, 1));
}

TEST(Jobqualify, StageGate) {
    GameState s = testworld();
    const int castle = jobindex(s, "Construct a castle");
    for (auto [code, n] : std::map<std::string, double>{{"S.HAMMER", 8}, {"LOG", 4}, {"LUMBER", 4}, {"BRICK", 12},
                                                        {"SHINGLES", 2}, {"ROPE", 2}, {"CANDLE", 6}})
        give(s, code.c_str(), n);
    settile(s, 2, 2, 0);
    EXPECT_FALSE(jobqualify(s, castle, 1, 2, 2, 1));
    // The castle needs stage 4. "Assisting someone in need" needs stage 99 and fails at 98.
    s.stage = 4;
    EXPECT_TRUE(jobqualify(s, castle, 1, 2, 2, 1));
    const int assisting = jobindex(s, "Assisting someone in need");
    s.stage = 98;
    EXPECT_FALSE(jobqualify(s, assisting, 1, 2, 2, 1));
    s.stage = 99;
    EXPECT_TRUE(jobqualify(s, assisting, 1, 2, 2, 1));
}

// ----- the list of available jobs -----

TEST(Listjobs, FittingJobsFirstDescendingThenTheRestAscending) {
    // On a tree tile (code 2), jobs whose terrain list fits come first in descending row order:
    // Fell, then Cut, then Collect sticks. After them come jobs done anywhere, in ascending order.
    GameState s = testworld();
    give(s, "S.AXE", 1);
    give(s, "AXE", 1);
    give(s, "STRAW", 3);
    settile(s, 3, 3, 2);
    s.curx = s.cury = 3;
    const std::vector<int> want = {jobindex(s, "Fell a tree"), jobindex(s, "Cut down tree"),
                                   jobindex(s, "Collect sticks"), jobindex(s, "Braid twine"),
                                   jobindex(s, "Negative test")};
    ASSERT_GT(want[0], want[1]);
    ASSERT_GT(want[1], want[2]);
    ASSERT_LT(want[3], want[4]);
    EXPECT_EQ(listjobs(s), want);

    // A task on the tile empties the list, even of jobs done anywhere; a task on the
    // same place of the other layer does not.
    puttask(s, "Inspect the mine", 3, 3, 2, 10);
    EXPECT_EQ(listjobs(s), want);
    puttask(s, "Collect sticks", 3, 3, 1, 10);
    EXPECT_TRUE(listjobs(s).empty());
}

TEST(Listjobs, TheFittingTestIsPlainText) {
    // Tall grass is written "0.1"; the storehouse code "30" also fits "[T=30]" jobs only.
    GameState s = testworld();
    // maxworkers 3 gives room for a worker, so the purchase qualifies on the storehouse.
    s.maxworkers[1] = 3;
    std::vector<int> got = listjobs(s); // on the storehouse
    const int buy = jobindex(s, "Buy a new human worker");
    const int seeds = jobindex(s, "Buy random food seeds");
    const int neg = jobindex(s, "Negative test");
    // The buy and seed jobs both fit "[T=30]". Descending order puts seeds first because "Buy
    // random" sorts after "Buy a".
    EXPECT_EQ(got, (std::vector<int>{seeds, buy, neg}));
    // Underground the surface code still picks the fitting jobs.
    s.curlayer = 2;
    // With curlayer set to 2, the storehouse jobs drop out and only the job done anywhere is left.
    EXPECT_EQ(listjobs(s), (std::vector<int>{neg}));
}

TEST(Listjobs, ARequirementStringChangedInPlaceIsReadAgain) {
    GameState s = testworld();
    give(s, "STRAW", 3);
    const int twine = jobindex(s, "Braid twine");
    // A full copy, to check that listing jobs does not change any part of the compared state.
    const GameState before = s;
    auto listed = [&] {
        std::vector<int> l = listjobs(s);
        return std::ranges::find(l, twine) != l.end();
    };
    EXPECT_TRUE(listed());
    EXPECT_EQ(s, before) << "what the rules remember of the strings is no part of the game";
    // The same length, so the text may well stay in the same place.
    s.requires_[twine][2] = 'X';
    s.requires_[twine][3] = 'X'; // "[SXXAWx3][TIMEx1.25]"
    EXPECT_FALSE(listed());
    s.requires_[twine] = "[T=30][TIMEx1]";
    EXPECT_TRUE(listed());
}

// ----- taking a job -----

TEST(Takejob, UsesUpRequirementsAndStartsTheTask) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    // Construct a house uses two stone hammers, four lumber, a brick and firewood, as the
    // remaining amounts show. Taking it costs 1 energy (150 to 149), and "[TIMEx7.5]" makes 7.5 ×
    // 60 = 450 seconds.
    for (auto [code, n] : std::map<std::string, double>{{"S.HAMMER", 2}, {"LUMBER", 5}, {"BRICK", 1}, {"FIREWOOD", 1}})
        give(s, code.c_str(), n);
    settile(s, 3, 4, 0);
    const int house = jobindex(s, "Construct a house");
    // The caller counts the worker as busy before takejob, as the menu does, so takejob itself
    // does not lower freeworkers.
    s.freeworkers[1] -= 1; // the menu counts the worker as busy
    EXPECT_EQ(takejob(s, rng, ev, 1, house, 3, 4, 1), TakeResult::Started);
    EXPECT_EQ(hasitem(s, 1, "S.HAMMER"), 0);
    EXPECT_EQ(hasitem(s, 1, "LUMBER"), 1);
    EXPECT_EQ(hasitem(s, 1, "BRICK"), 0);
    EXPECT_EQ(hasitem(s, 1, "FIREWOOD"), 0);
    EXPECT_EQ(s.energy[1], 149);
    EXPECT_EQ(s.freeworkers[1], 1);
    ASSERT_EQ(s.tasks, 1);
    EXPECT_EQ(s.taskjob[1], house);
    EXPECT_EQ(s.taskplot[1], 1);
    EXPECT_EQ(std::tuple(s.taskx[1], s.tasky[1], s.tasklayer[1]), std::tuple(3, 4, 1));
    EXPECT_EQ(s.tasktime[1], 450);
    EXPECT_EQ(ev.sounds, std::vector<std::string>{"/sounds/take/Chouse.wav"});

    // A job without a tile occupies none.
    give(s, "STRAW", 3);
    // Braid twine's "[TIMEx1.25]" gives 75 seconds. It has no terrain bracket, so its task stores
    // 0 for x, y and layer and blocks no tile.
    EXPECT_EQ(takejob(s, rng, ev, 1, jobindex(s, "Braid twine"), 5, 5, 1), TakeResult::Started);
    EXPECT_EQ(std::tuple(s.taskx[2], s.tasky[2], s.tasklayer[2], s.tasktime[2]), std::tuple(0, 0, 0, 75));
    EXPECT_FALSE(listjobs(s).empty()) << "the cursor tile is not blocked";
}

TEST(Takejob, PseudoItemsAndKeysAreUsedUpLikeItems) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    s.maxworkers[1] = 3;
    // The purchase takes 100 coins (500 to 400) and lasts 15 seconds, or 0.25 minutes. Coins and
    // room are fields of the player, not item rows.
    takejob(s, rng, ev, 1, jobindex(s, "Buy a new human worker"), 5, 5, 1);
    EXPECT_EQ(s.coins[1], 400);
    EXPECT_EQ(s.items, 0) << "coins and room need no item row";
    EXPECT_EQ(s.tasktime[1], 15);
    // "OFFLINE" and "STAGE=4" leave rows of their own that nothing reads.
    takejob(s, rng, ev, 1, jobindex(s, "Buy random food seeds"), 5, 5, 1);
    s.stage = 4;
    takejob(s, rng, ev, 1, jobindex(s, "Construct a castle"), 2, 2, 1);
    // Brackets that are not items are still used up like items: each leaves a row of its own with
    // amount -1. The castle also takes another 100 coins, from 400 to 300.
    EXPECT_EQ(s.itemamount[findrow(s, 1, "OFFLINE")], -1);
    EXPECT_EQ(s.itemamount[findrow(s, 1, "STAGE=4")], -1);
    EXPECT_EQ(hasitem(s, 1, "OFFLINE"), 1);
    EXPECT_EQ(s.coins[1], 300);
}

TEST(Takejob, NoFoodEnergyRefusesAndGivesTheWorkerBack) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    // With 1 energy the first take succeeds and spends it all. The second finds 0 left.
    s.energy[1] = 1;
    give(s, "STRAW", 6);
    const int twine = jobindex(s, "Braid twine");
    s.freeworkers[1] -= 1;
    EXPECT_EQ(takejob(s, rng, ev, 1, twine, 5, 5, 1), TakeResult::Started);
    EXPECT_EQ(s.energy[1], 0);
    const double free = s.freeworkers[1];
    // The second take starts from a worker already marked busy, and the refusal must give exactly
    // that worker back and change nothing else.
    s.freeworkers[1] -= 1;
    GameState before = s;
    before.freeworkers[1] = free;
    EXPECT_EQ(takejob(s, rng, ev, 1, twine, 5, 5, 1), TakeResult::NoEnergy);
    EXPECT_EQ(s, before) << "nothing but the worker changes";
}

TEST(Takejob, SlotsAreReusedAndAFullTableRefuses) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    const int neg = jobindex(s, "Negative test");
    takejob(s, rng, ev, 1, neg, 5, 5, 1);
    takejob(s, rng, ev, 1, neg, 5, 5, 1);
    ASSERT_EQ(s.tasks, 2);
    // A time of 0 marks the slot as free. The next task reuses slot 1 instead of appending, and
    // the Negative test's one minute gives 60 seconds.
    s.tasktime[1] = 0; // slot 1 finished
    takejob(s, rng, ev, 1, neg, 5, 5, 1);
    EXPECT_EQ(s.tasks, 2);
    EXPECT_EQ(s.tasktime[1], 60);

    // A table full of running tasks refuses with NoSlot. The worker marked busy by the caller is
    // returned and no energy is spent.
    s.growtasks(maxtasks);
    s.tasks = maxtasks;
    for (int i = 1; i <= maxtasks; ++i) s.tasktime[i] = 5;
    s.freeworkers[1] = 0;
    const double energy = s.energy[1];
    EXPECT_EQ(takejob(s, rng, ev, 1, neg, 5, 5, 1), TakeResult::NoSlot);
    EXPECT_EQ(s.freeworkers[1], 1);
    EXPECT_EQ(s.energy[1], energy);
}

TEST(Takejob, AJobWithoutDurationStillGivesItsWorkerBack) {
    // The built-in table has none such that can be taken, but a saved game carries the
    // job strings and may have been edited.
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    const int neg = jobindex(s, "Negative test");
    // With no "[TIME" bracket the task still gets 1 second, so it ends on the next tick and its
    // worker comes back.
    s.requires_[neg] = "";
    s.freeworkers[1] -= 1;
    ASSERT_EQ(takejob(s, rng, ev, 1, neg, 5, 5, 1), TakeResult::Started);
    EXPECT_EQ(s.tasktime[1], 1);
    EXPECT_EQ(finishjob(s, rng, ev, 1), "Rocks lost.");
    EXPECT_EQ(s.freeworkers[1], 2);
}

TEST(Takejob, LunchBreakAndToughLove) {
    GameState s = testworld();
    Recorder ev;
    const int sticks = jobindex(s, "Collect sticks");
    const int pig = jobindex(s, "Feed the pig");
    // Under ToughLove, feeding the pig took 900 seconds while collecting sticks kept its 60.
    s.fault[1] = ToughLove;
    Rng rng(3);
    takejob(s, rng, ev, 1, pig, 2, 2, 1);
    takejob(s, rng, ev, 1, sticks, 3, 3, 1);
    EXPECT_EQ(s.tasktime[1], 900);
    EXPECT_EQ(s.tasktime[2], 60);

    // LunchBreak adds a random delay: 300 takes of a 60-second job land between 60 and 360
    // seconds, with more than 100 distinct times.
    s.fault[1] = LunchBreak;
    std::set<int> times;
    for (int k = 0; k < 300; ++k) {
        s.tasktime[1] = 0;
        s.energy[1] = 10;
        takejob(s, rng, ev, 1, sticks, 3, 3, 1);
        times.insert(s.tasktime[1]);
    }
    EXPECT_GE(*times.begin(), 60);
    EXPECT_LE(*times.rbegin(), 360);
    EXPECT_GT(times.size(), 100u) << "the extra time varies";
}

TEST(Takejob, OnlineSendsTheRequestOnly) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    s.connected = 2;
    settile(s, 2, 7, 2);
    GameState before = s;
    EXPECT_EQ(takejob(s, rng, ev, 1, jobindex(s, "Collect sticks"), 2, 7, 1), TakeResult::SentOnline);
    // Online, only the request is sent: "*TT*", the job name, then x, y and layer, each followed
    // by "\r". Locally it spends 1 energy, starts no task and plays no sound.
    EXPECT_EQ(ev.sent, std::vector<std::string>{"*TT*Collect sticks\r2\r7\r1\r"});
    before.energy[1] -= 1;
    EXPECT_EQ(s, before);
    EXPECT_TRUE(ev.sounds.empty());
}

// ----- finishing a job -----

/// Finishes a fresh task of `job` at (x, y) in many worlds and gathers the results.
template <class Setup> std::map<std::string, int> outcomes(const char* job, int x, int y, int layer, int runs, Setup setup) {
    // Runs the job once per seed from 1 to runs, each time in a fresh world, and counts how often
    // each result text appears.
    std::map<std::string, int> seen;
    for (int k = 0; k < runs; ++k) {
        GameState s = testworld();
        setup(s);
        Rng rng(k + 1);
        Recorder ev;
        int slot = puttask(s, job, x, y, layer);
        seen[finishjob(s, rng, ev, slot)]++;
    }
    return seen;
}

TEST(Finishjob, SummaryForms) {
    auto sticks = outcomes("Collect sticks", 3, 5, 1, 60, [](GameState& s) { settile(s, 3, 5, 2); });
    // The prefix names the tile: column letter and row number, so (3,5) becomes "C 5." and (10,1)
    // becomes "J 1.". Sticks always come as 2 or 3.
    EXPECT_EQ(sticks, (std::map<std::string, int>{
                          {"C 5.  Sticks have been collected.  You have gained 2 sticks.", sticks.begin()->second},
                          {"C 5.  Sticks have been collected.  You have gained 3 sticks.", std::prev(sticks.end())->second}}));

    auto clay = outcomes("Dig for clay", 10, 1, 1, 2000, [](GameState&) {});
    const std::string head = "J 1.  The search for clay has finished.";
    std::set<std::string> allowed;
    for (std::string gain : {"", "1 clay", "2 clay"})
        for (std::string rock : {"", "1 rock"})
            for (std::string shovel : {"  You were able to keep 1 wooden shovel.", "  You didn't get back wooden shovel."}) {
                // Gains are joined with " and ", as in "2 clay and 1 rock". With no gain the "You
                // have gained" sentence is left out entirely.
                std::string g = gain.empty() ? rock : rock.empty() ? gain : gain + " and " + rock;
                allowed.insert(head + (g.empty() ? "" : "  You have gained " + g + ".") + shovel);
            }
    for (auto& [text, n] : clay) EXPECT_TRUE(allowed.count(text)) << text;
    // Over 2000 seeds the full gain must occur both with the shovel kept and with it lost.
    EXPECT_TRUE(clay.count(head + "  You have gained 2 clay and 1 rock.  You were able to keep 1 wooden shovel."));
    EXPECT_TRUE(clay.count(head + "  You have gained 2 clay and 1 rock.  You didn't get back wooden shovel."));

    auto twine = outcomes("Braid twine", 0, 0, 0, 1, [](GameState&) {});
    // A job without a tile has no place prefix.
    EXPECT_EQ(twine.begin()->first, "Twine has been created.  You have gained 2 twine.");

    // joinlist separates items with commas, puts " and " before the last item and ends with a full
    // stop.
    EXPECT_EQ(joinlist({"A", "B", "C"}), "A, B and C.");
    EXPECT_EQ(joinlist({"A", "B"}), "A and B.");
    EXPECT_EQ(joinlist({"A"}), "A.");
}

TEST(Finishjob, GivesTheWorkerBackAndPlaysTheFinishSound) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    s.freeworkers[1] = 1;
    int slot = puttask(s, "Negative test", 0, 0, 0);
    give(s, "ROCK", 5);
    // The Negative test takes 2 rock (5 to 3) with an n amount. A loss is not listed among the
    // gains, so the result text is only the completion sentence.
    EXPECT_EQ(finishjob(s, rng, ev, slot), "Rocks lost.");
    EXPECT_EQ(hasitem(s, 1, "ROCK"), 3) << "an amount written with n takes away and is not listed";
    EXPECT_EQ(s.freeworkers[1], 2);
    EXPECT_EQ(ev.sounds, std::vector<std::string>{"/sounds/finish/Neg.wav"});

    // Pseudo-items act on the plot and its owner and are listed by their names.
    slot = puttask(s, "Grant maxpop", 2, 2, 1);
    std::string r = finishjob(s, rng, ev, slot);
    // Pseudo-items change the owner's fields: room for workers rises from 2 to 4, score to 5,
    // coins from 500 to 507 and energy from 150 to 153. The summary lists them by their display
    // names.
    EXPECT_EQ(r, "B 2.  Granted.  You have gained 2 room for new workers, 5 score points, 7 coins and 3 food energy.");
    EXPECT_EQ(s.maxworkers[1], 4);
    EXPECT_EQ(s.score[1], 5);
    EXPECT_EQ(s.coins[1], 507);
    EXPECT_EQ(s.energy[1], 153);
}

TEST(Finishjob, TerrainTreesAndCrops) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    settile(s, 2, 2, 2);
    // Cutting down a tree turns tile code 2 into 0, counts one tree cleared and adds the terrain
    // sentence to the result.
    std::string r = finishjob(s, rng, ev, puttask(s, "Cut down tree", 2, 2, 1));
    EXPECT_EQ(s.tile[1][2][2], TileCode{0});
    EXPECT_EQ(s.treescleared[1], 1);
    EXPECT_TRUE(r.ends_with("  The terrain has been changed.")) << r;

    // Stone turned into grass is no tree cleared.
    for (int k = 0; k < 20; ++k) {
        settile(s, 3, 3, 3);
        finishjob(s, rng, ev, puttask(s, "Collect rocks", 3, 3, 1));
    }
    EXPECT_EQ(s.treescleared[1], 1);

    // Fertilizing moves a wheat crop from 19.0 to 19.1 and from 19.2 to 19.3. A crop already at
    // 19.3 stays at 19.3.
    for (auto [from, to] : {std::pair{19.0, 19.1}, {19.2, 19.3}, {19.3, 19.3}}) {
        settile(s, 4, 4, from);
        give(s, "W.SHOVEL", 0);
        r = finishjob(s, rng, ev, puttask(s, "Fertilize wheat crop", 4, 4, 1));
        EXPECT_EQ(s.tile[1][4][4], TileCode::of(to)) << from;
    }
    EXPECT_EQ(r, "D 4.  Your wheat crop has been fertilized.  You were able to keep 1 wooden shovel.  The terrain has "
                 "been changed.");
}

TEST(Finishjob, MinesRevealTheTileAndItsNeighbours) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    settile(s, 4, 4, 0);
    // Starting a mine sets the surface tile to 5.0, sets the dirt below to the exit 2.0, and
    // reveals its four neighbours as dirt 1.0. The other 95 interior tiles stay hidden.
    finishjob(s, rng, ev, puttask(s, "Start a mine", 4, 4, 1));
    EXPECT_EQ(s.tile[1][4][4], TileCode{50});
    EXPECT_EQ(s.dirt[1][4][4], TileCode{20});
    for (auto [x, y] : {std::pair{3, 4}, {5, 4}, {4, 3}, {4, 5}}) EXPECT_EQ(s.dirt[1][x][y], TileCode{10}) << x << y;
    int hidden = 0;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) hidden += s.dirt[1][x][y].hidden();
    EXPECT_EQ(hidden, 95);

    // At the edge the reveal stays on the field; "REVEAL" opens the 3 by 3 box and four more.
    setdirt(s, 1, 1, 3);
    finishjob(s, rng, ev, puttask(s, "Inspect the mine", 1, 1, 2));
    for (auto [x, y] : {std::pair{1, 2}, {2, 1}, {2, 2}, {3, 1}, {1, 3}}) EXPECT_FALSE(s.dirt[1][x][y].hidden()) << x << y;
    EXPECT_TRUE(s.dirt[1][3][2].hidden());
    for (int k = 0; k <= 11; ++k) EXPECT_EQ(s.dirt[1][0][k], TileCode{0}) << "border";
}

TEST(Finishjob, BlackLungKeepsSomeTilesHiddenAndDowserRevealsMore) {
    int hiddenafter = 0, extra = 0;
    for (int k = 0; k < 100; ++k) {
        GameState s = testworld();
        Rng rng(k);
        Recorder ev;
        give(s, "PICKAXE", 1);
        s.fault[1] = BlackLung;
        s.perk1[1] = DowserMania;
        setdirt(s, 5, 5, 14);
        finishjob(s, rng, ev, puttask(s, "Mine diamonds", 5, 5, 2));
        int outside = 0;
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y)
                outside += !s.dirt[1][x][y].hidden() && std::abs(x - 5) + std::abs(y - 5) > 1;
        // BlackLung leaves some of the five cross tiles hidden: between 20 and 90 of the 500
        // checked over 100 runs.
        for (auto [x, y] : {std::pair{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}}) hiddenafter += s.dirt[1][x][y].hidden();
        extra += outside;
    }
    EXPECT_GT(hiddenafter, 20);
    EXPECT_LT(hiddenafter, 90);
    EXPECT_GT(extra, 70); // one random tile each time, unless it lay in the cross or stayed hidden
    EXPECT_LE(extra, 100);
}

TEST(Finishjob, AChainActsWholeOrNotAtAll) {
    auto milk = outcomes("Milk the dairy cow", 6, 6, 1, 3000, [](GameState& s) { settile(s, 6, 6, 8.1); });
    int died = 0;
    for (auto& [text, n] : milk) {
        // When the cow dies, its steak always comes with its hide: a chain of brackets takes
        // effect either completely or not at all.
        if (text.find("raw steak") != std::string::npos) {
            EXPECT_NE(text.find("and 1 hide"), std::string::npos) << text;
            died += n;
        }
    }
    // The cow died in 30 to 180 of the 3000 milkings.
    EXPECT_GT(died, 30);
    EXPECT_LT(died, 180);

    // Kamadhenu: the cow never dies, milking or feeding.
    for (const char* job : {"Milk the dairy cow", "Feed the dairy cow"}) {
        for (int k = 0; k < 300; ++k) {
            GameState s = testworld();
            // With Kamadhenu in the perk1 slot, neither milking nor feeding ever kills the cow: no
            // steak, no hide, and the tile keeps whole code 8.
            s.perk1[1] = Kamadhenu;
            settile(s, 6, 6, 8);
            Rng rng(k);
            Recorder ev;
            std::string r = finishjob(s, rng, ev, puttask(s, job, 6, 6, 1));
            EXPECT_EQ(r.find("steak"), std::string::npos) << r;
            EXPECT_EQ(hasitem(s, 1, "HIDE"), 0);
            EXPECT_EQ(s.tile[1][6][6].whole(), 8) << job;
        }
    }
    // Without it the fed cow always stands on its tile: the last bracket sets it.
    auto fed = outcomes("Feed the dairy cow", 6, 6, 1, 300, [](GameState& s) { settile(s, 6, 6, 8); });
    int steaks = 0;
    for (auto& [text, n] : fed) steaks += text.find("raw steak") != std::string::npos ? n : 0;
    EXPECT_GT(steaks, 0);
}

TEST(Finishjob, AFailedChainReportsEachLostItemByName) {
    std::set<std::string> seen;
    for (int k = 0; k < 400; ++k) {
        GameState s = testworld();
        settile(s, 1, 1, 1);
        Rng rng(k);
        Recorder ev;
        // Boat fishing on a lake tile (code 1) either keeps all three tools or loses all three. A
        // loss lists each item by name in one sentence.
        std::string r = finishjob(s, rng, ev, puttask(s, "Boat fishing", 1, 1, 1));
        if (r.find("didn't") != std::string::npos) {
            EXPECT_TRUE(r.ends_with("  You didn't get back boat, net and fishpole.")) << r;
            EXPECT_EQ(hasitem(s, 1, "BOAT") + hasitem(s, 1, "NET") + hasitem(s, 1, "FISHPOLE"), 0);
        } else {
            EXPECT_NE(r.find("  You were able to keep 1 boat, 1 net and 1 fishpole."), std::string::npos) << r;
        }
        seen.insert(r.find("didn't") != std::string::npos ? "lost" : "kept");
    }
    // Over 400 seeds both outcomes must occur.
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Finishjob, HelpSharesTheLongestOtherTask) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    s.freeworkers[1] = 0;
    puttask(s, "Braid twine", 0, 0, 0, 100);
    const int longest = puttask(s, "Construct a house", 2, 2, 1, 301);
    puttask(s, "Construct a castle", 3, 3, 1, 301); // a tie goes to the first slot
    // The helper looks only at other tasks. Two tasks share the longest time of 301; the house, in
    // the lower slot, wins the tie.
    const int help = puttask(s, "Assist someone in need", 7, 7, 1);
    EXPECT_EQ(finishjob(s, rng, ev, help), "G 7.  A worker lends a helping hand.");
    // The chosen task is halved with integer division: 301 / 2 = 150. The helper then works the
    // remaining 301 - 150 = 151 seconds as "Assisting someone in need", keeping its worker busy.
    EXPECT_EQ(s.tasktime[longest], 150);
    EXPECT_EQ(s.tasktime[help], 151);
    EXPECT_EQ(s.taskjob[help], jobindex(s, "Assisting someone in need"));
    EXPECT_EQ(s.freeworkers[1], 0) << "the helper stays busy";
    EXPECT_EQ(ev.sounds, std::vector<std::string>{"/sounds/finish/helpinghand.wav"});

    // The assisting task ends like any other, without rewards.
    s.tasktime[help] = 0;
    // The assisting task finishes without rewards and only then returns its worker.
    EXPECT_EQ(finishjob(s, rng, ev, help), "G 7.  A worker finished helping someone");
    EXPECT_EQ(s.freeworkers[1], 1);

    // With no other task running the helper comes straight back.
    GameState alone = testworld();
    // With no other task to help, the worker is returned at once: 1 free worker becomes 2.
    alone.freeworkers[1] = 1;
    finishjob(alone, rng, ev, puttask(alone, "Assist someone in need", 7, 7, 1));
    EXPECT_EQ(alone.freeworkers[1], 2);

    // A task with one second left is not halved to nothing.
    GameState last = testworld();
    // A task with 1 second left keeps that second, and the helper also gets 1.
    const int one = puttask(last, "Braid twine", 0, 0, 0, 1);
    const int helper = puttask(last, "Assist someone in need", 7, 7, 1);
    finishjob(last, rng, ev, helper);
    EXPECT_EQ(last.tasktime[one], 1);
    EXPECT_EQ(last.tasktime[helper], 1);
}

TEST(Finishjob, ExtraRationsSpeedUpOtherTasksOnThePlot) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    const int a = puttask(s, "Braid twine", 0, 0, 0, 100);
    const int b = puttask(s, "Braid twine", 0, 0, 0, 30);
    const int other = puttask(s, "Braid twine", 0, 0, 0, 100);
    s.taskplot[other] = 2;
    const int idle = puttask(s, "Braid twine", 0, 0, 0, 0);
    const int r = puttask(s, "Extra rations", 4, 4, 1);
    // Extra rations takes 60 seconds off each running task on the same plot, but a running task
    // never drops below 1: 100 becomes 40 and 30 becomes 1.
    EXPECT_EQ(finishjob(s, rng, ev, r),
              "D 4.  A worker hands out extra rations.  You have gained 60 seconds taken off all jobs.");
    EXPECT_EQ(s.tasktime[a], 40);
    EXPECT_EQ(s.tasktime[b], 1);
    // A task on another plot and an idle task (time 0) are left alone. The speedup adds no item
    // row.
    EXPECT_EQ(s.tasktime[other], 100);
    EXPECT_EQ(s.tasktime[idle], 0);
    EXPECT_EQ(s.items, 0);
}

TEST(Finishjob, TellsWhatItDidBesideItsSentence) {
    GameState s = testworld();
    Rng rng(1);
    Recorder ev;
    puttask(s, "Braid twine", 0, 0, 0, 100);

    const int help = puttask(s, "Assist someone in need", 7, 7, 1);
    // Finished carries the text plus flags of what else happened. helped marks the helping action,
    // which gains nothing.
    const Finished helped = finishjob(s, rng, ev, help);
    EXPECT_EQ(helped.slot, help);
    EXPECT_TRUE(helped.helped);
    EXPECT_FALSE(helped.sped);
    EXPECT_TRUE(helped.gained.empty());

    const int rations = puttask(s, "Extra rations", 4, 4, 1);
    const Finished sped = finishjob(s, rng, ev, rations);
    EXPECT_EQ(sped.slot, rations);
    EXPECT_FALSE(sped.helped);
    EXPECT_TRUE(sped.sped);
    // speedup holds the seconds taken off each task.
    EXPECT_EQ(sped.speedup, 60);

    settile(s, 2, 2, 2);
    const Finished tree = finishjob(s, rng, ev, puttask(s, "Cut down tree", 2, 2, 1));
    EXPECT_FALSE(tree.helped || tree.sped);
    EXPECT_TRUE(tree.terrain);
    ASSERT_FALSE(tree.gained.empty());
    // gained lists the items in order, first the logs from the tree, and terrain reports the
    // changed tile.
    EXPECT_EQ(tree.gained[0].code, "LOG");
    EXPECT_GT(tree.gained[0].amount, 0);
}

TEST(Finishjob, PerksAndFaultsOnAmounts) {
    struct Case {
        const char* job;
        int perk, fault;
        const char* code;
        double base;   // what the job gives without the perk or fault
        int lo, hi;    // how many of 1000 runs give more (or less) than base
    };
    // For each case, 1000 runs count how often the amount differs from base: HairyBeaver and
    // Pandora change it every time, while the others do so within the given range. For SLAVE, the
    // amount is the change in workers from the starting 2.
    for (auto c : {Case{"Chop firewood", 0, HairyBeaver, "FIREWOOD", 3, 1000, 1000},
                   Case{"Fell a tree", Pandora, 0, "LOG", 3, 1000, 1000},
                   Case{"Mine diamonds", DiamondInTheRough, 0, "DIAMOND", 1, 140, 260},
                   Case{"Pan for gold", ProspectorJoe, 0, "G.DUST", 0, 140, 260},
                   Case{"Pan for gold", 0, 0, "G.DUST", 0, 60, 140},
                   Case{"Impregnate one of the human slaves", WrappingPaper, 0, "SLAVE", 1, 60, 140},
                   Case{"Impregnate one of the human slaves", 0, ShakenBaby, "SLAVE", 1, 25, 80}}) {
        int changed = 0;
        for (int k = 0; k < 1000; ++k) {
            GameState s = testworld();
            s.perk1[1] = c.perk;
            s.fault[1] = c.fault;
            s.maxworkers[1] = 10;
            setdirt(s, 5, 5, 14);
            Rng rng(k);
            Recorder ev;
            // Only Mine diamonds works on layer 2, on the diamond dirt code 14 set at (5,5).
            const int slot = puttask(s, c.job, 5, 5, std::string(c.job) == "Mine diamonds" ? 2 : 1);
            finishjob(s, rng, ev, slot);
            double got = std::string(c.code) == "SLAVE" ? s.workers[1] - 2 : hasitem(s, 1, c.code);
            changed += got != c.base;
        }
        EXPECT_GE(changed, c.lo) << c.job << " " << c.code;
        EXPECT_LE(changed, c.hi) << c.job << " " << c.code;
    }
}

TEST(Finishjob, FaultsThatClearOrWasteTiles) {
    int cleared = 0, wasted = 0;
    for (int k = 0; k < 2000; ++k) {
        GameState s = testworld();
        s.fault[1] = FrackingBigStick;
        settile(s, 2, 2, 4.1);
        Rng rng(k);
        Recorder ev;
        std::string r = finishjob(s, rng, ev, puttask(s, "Collect sticks", 2, 2, 1));
        // FrackingBigStick sometimes clears the stick tile to 0 and adds the terrain sentence.
        // Otherwise the tile keeps its 4.1 (41 tenths).
        if (s.tile[1][2][2] == TileCode{0}) {
            ++cleared;
            EXPECT_TRUE(r.ends_with("  The terrain has been changed.")) << r;
        } else {
            EXPECT_EQ(s.tile[1][2][2], TileCode{41});
        }
        s.fault[1] = TouchOfDeath;
        settile(s, 3, 3, 2);
        s.perk1[1] = 0;
        finishjob(s, rng, ev, puttask(s, "Fell a tree", 3, 3, 1));
        // TouchOfDeath sometimes leaves code 13.0 after a tree is felled: between 5 and 45 of 2000
        // runs.
        wasted += s.tile[1][3][3] == TileCode{130};
    }
    EXPECT_GT(cleared, 60);
    EXPECT_LT(cleared, 150);
    EXPECT_GT(wasted, 5);
    EXPECT_LT(wasted, 45);
}

TEST(Finishjob, RandomItemsComeFromTheirLists) {
    std::set<std::string> got;
    for (int k = 0; k < 200; ++k) {
        GameState s = testworld();
        Rng rng(k);
        Recorder ev;
        const int slot = puttask(s, "Buy random food seeds", 5, 5, 1);
        finishjob(s, rng, ev, slot);
        // Exactly one row is added, and over 200 seeds the seed drawn covers all three food kinds
        // and nothing else.
        ASSERT_EQ(s.items, 1);
        got.insert(s.itemcode[1]);
    }
    EXPECT_EQ(got, (std::set<std::string>{"APPLE", "CORN", "POTATO"}));
}

TEST(Perform, HelpHalvesTheLongestTaskAndSpeedShortensAll) {
    GameState s = testworld();
    puttask(s, "Braid twine", 0, 0, 0, 100);
    puttask(s, "Braid twine", 0, 0, 0, 301);
    puttask(s, "Braid twine", 0, 0, 0, 0);
    s.taskplot[2] = 7; // any plot
    // perform can also be called directly. "help" halves the longest task on any plot (301 to
    // 150), ignoring the plot entirely.
    perform(s, "help", 0);
    EXPECT_EQ(s.tasktime[2], 150);
    // "SPEED" subtracts from every running task with a floor of 1: 100 becomes 1 and 150 becomes
    // 30. An idle task stays at 0.
    perform(s, "SPEED", 120);
    EXPECT_EQ(s.tasktime[1], 1);
    EXPECT_EQ(s.tasktime[2], 30);
    EXPECT_EQ(s.tasktime[3], 0);
    // An unknown action name changes nothing.
    perform(s, "NOTHING", 5);
    EXPECT_EQ(s.tasktime[2], 30);
}

} // namespace
} // namespace tw
