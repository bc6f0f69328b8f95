// The player bot plays new single-player games by the rules: a new player with two
// workers gets a house up well within the first hour and a mine dug within a few.

#include "devtools/bot.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(Bot, BuildsAHouseAndDigsAMineOnNewPlots) {
    for (uint64_t seed : {1, 2, 3}) {
        devtools::BotOptions o;
        o.seed = seed;
        o.seconds = 5 * 3600;
        devtools::BotResult r = devtools::runbot(o);
        SCOPED_TRACE("seed " + std::to_string(seed));
        int house = r.when("first house");
        EXPECT_GT(house, 0);
        EXPECT_LT(house, 3600);
        // The house makes room for two more people, and the bot buys them at once.
        EXPECT_GE(r.when("first new worker"), house);
        EXPECT_EQ(r.workers, 4);
        int mine = r.when("mine started");
        EXPECT_GT(mine, house);
        EXPECT_LT(mine, 5 * 3600);
    }
}

TEST(Bot, BuildsAChurchWithinTwoDays) {
    // The whole climb: the bot keeps working when a road is blocked (wood runs short,
    // coins are needed for what only the kingdom sells) instead of waiting for ever.
    // On plots 4 and 7 the stone runs out early: rocks are dug up by hand from then on.
    for (uint64_t seed : {1, 4, 7, 8}) {
        devtools::BotOptions o;
        o.seed = seed;
        o.seconds = 48 * 3600;
        devtools::BotResult r = devtools::runbot(o);
        SCOPED_TRACE("seed " + std::to_string(seed));
        int church = r.when("church");
        EXPECT_GT(church, r.when("first ore smelted"));
        EXPECT_LT(church, 24 * 3600);
    }
}

TEST(Bot, SameSeedSameGame) {
    devtools::BotOptions o;
    o.seed = 7;
    o.seconds = 3600;
    devtools::BotResult a = devtools::runbot(o), b = devtools::runbot(o);
    EXPECT_EQ(a.jobstaken, b.jobstaken);
    for (size_t i = 0; i < a.milestones.size(); ++i) EXPECT_EQ(a.milestones[i].seconds, b.milestones[i].seconds);
}

} // namespace
} // namespace tw
