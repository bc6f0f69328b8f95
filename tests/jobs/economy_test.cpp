// The economy check: from every kind of new single-player plot, every job of the
// table can be reached except those gated by a later stage, the online-only ones and
// those that need a tile a single-player plot never has.

#include "devtools/economy.h"

#include "game/jobs.h"
#include "game/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace tw {
namespace {

using devtools::Why;

TEST(Economy, EveryJobIsWithinReachButTheExpectedKinds) {
    GameState s;
    jobslist(s);
    devtools::Economy e = devtools::economycheck(s);
    EXPECT_EQ(e.plots, 6720);
    EXPECT_TRUE(e.ok()) << devtools::economytext(s, e);

    std::multiset<Why> kinds;
    for (const auto& u : e.never) kinds.insert(u.why);
    EXPECT_EQ(kinds.count(Why::Stage), 25u);
    EXPECT_EQ(kinds.count(Why::Online), 6u);
    // The ten deep veins (".1" deposits come only from the server) and the goblins.
    EXPECT_EQ(kinds.count(Why::NeverTile), 13u);

    // Only water work and the deposits a plot may lack depend on the plot: a plot without
    // a lake has nothing to fish in, one without salt nothing to salt with.
    for (const auto& [job, why] : e.someplots) {
        bool named = false;
        for (const char* w : {"without a lake", "without limestone", "without salt", "without ruby",
                              "without emerald", "without topaz", "without saphire", "without diamond"})
            named = named || why.find(w) != std::string::npos;
        EXPECT_TRUE(named) << s.job[size_t(job)] << ": " << why;
    }
    // The climb every new plot must be able to make.
    for (const char* name : {"Construct a house", "Buy a new human worker", "Start a mine", "Smelt iron ore",
                             "Smelt copper ore", "Construct a church"}) {
        int j = findjob(s, name);
        EXPECT_NE(std::find(e.everywhere.begin(), e.everywhere.end(), j), e.everywhere.end()) << name;
    }

    // What no plot ever gets offline is made only by the later stages.
    EXPECT_EQ(e.neveritems, (std::vector<std::string>{"BOIL", "GEAR", "KNIGHT", "PIKEMAN", "ST.SAW", "ST.SHOVEL"}));
}

TEST(Economy, FindsAJobWhoseItemIsNeverMade) {
    // A table where the stone hammer can no longer be built: the mine and every
    // building that needs a hammer drop out, and the check says so.
    GameState s;
    jobslist(s);
    int hammer = findjob(s, "Build a stone hammer");
    ASSERT_GT(hammer, 0);
    s.gives[size_t(hammer)] = "[S.KNIFE]";
    devtools::Economy e = devtools::economycheck(s);
    EXPECT_FALSE(e.ok());
    bool mine = false;
    for (const auto& u : e.never)
        if (s.job[size_t(u.job)] == "Start a mine") {
            mine = true;
            EXPECT_EQ(u.why, Why::Missing);
            EXPECT_NE(u.detail.find("S.HAMMER"), std::string::npos) << u.detail;
        }
    EXPECT_TRUE(mine);
}

TEST(Economy, SearchesInRoundsFromTheStartingSupplies) {
    GameState s;
    jobslist(s);
    devtools::NewPlot p{"APPLE", "WHEAT", "EGG", false, true, false};
    devtools::Reach r = devtools::reach(s, devtools::startof(p), 1);
    auto round = [&](const char* name) { return r.round[size_t(findjob(s, name))]; };
    EXPECT_EQ(round("Collect sticks"), 0);
    EXPECT_EQ(round("Pick apples"), 0);
    EXPECT_LT(round("Build a stone knife"), round("Carve bricks"));
    EXPECT_LT(round("Construct a house"), round("Buy a new human worker"));
    EXPECT_LT(round("Start a mine"), round("Mine fresh iron ore"));
    EXPECT_LT(round("Mine fresh iron ore"), round("Smelt iron ore"));
    EXPECT_EQ(round("Boat fishing"), -1); // no lake
    EXPECT_EQ(round("Construct a castle"), -1);
}

TEST(Economy, NoDeadEndOnceTheStoneIsGone) {
    // The stone tiles collected and no rock, knife, shovel or lumber left: rock still
    // comes out of the ground, and with it the tools, the lumber and the mine.
    GameState s;
    jobslist(s);
    devtools::StartPlot p;
    p.surface = {0, 1, 20, 230, 300};
    p.deposits = {10, 40, 50, 60, 70, 80};
    devtools::Reach r = devtools::reach(s, p, 1);
    EXPECT_TRUE(r.items.count("ROCK"));
    for (const char* job : {"Build a stone knife", "Build a stone axe", "Construct a house", "Start a mine",
                            "Mine underground stone"})
        EXPECT_GE(r.round[size_t(findjob(s, job))], 0) << job;
}

} // namespace
} // namespace tw
