// Standings, achievements and quests end to end: the real client, headless, against
// the real server. The player's world is prepared in the server's database before the
// server starts (goods to deliver, the quests held), then the client plays it.

#include "harness.h"

#include "../server/outboxes.h"

#include "game/items.h"
#include "game/perks.h"
#include "server/rules/standings.h"
#include "server/store/store.h"
#include "server/world/world.h"

#include <algorithm>
#include <cstring>
#include <ctime>

using namespace twe2e;

namespace {

using twtest::Quiet;

/// A player with a nickname, a plot, `items` on it and these quests, in the data folder.
void prepare(const fs::path& data, const std::string& account, const std::string& nickname,
             const std::vector<std::pair<std::string, double>>& items, const std::vector<std::string>& quests) {
    Quiet quiet;
    auto store = tw::server::opensqlite(data.string());
    tw::server::World world(*store, quiet, {}, 7);
    // Perks 1 and 2, and a fault that neither slows work nor spoils its rewards.
    tw::server::Player& p = world.makeplayer(account, nickname, 1, 2, tw::HairyBeaver);
    tw::GameEvents none;
    for (const auto& [code, n] : items) tw::additem(p.s, none, 1, code, n);
    p.quests = quests;
    p.dirty = true;
    world.persist();
}

// The next log-in of a player who has set up: the story music skipped, the first plot.
using keys::travel;

TEST(StandingsE2E, AQuestIsTakenRewardedAndReplacedAndItsCoinsEarnAnAchievement) {
    Server server;
    prepare(server.data, "quin", "Quin", {{"STICK", 20}},
            {"Quest: Sticks for the fletchers", "Quest: Clay for the potters", "Quest: Wax for the seals"});
    server.adduser("quin", "pw");
    server.start();
    Player quin("quin");
    // Q lists the quests; the first is taken with Enter; the job of a minute and a half
    // runs out in about two seconds on the server's fast clock.
    auto lines = quin.play(server.url, login("pw") + travel + "key 81 0\nkey 40 0\nkey 13 0\nwait 5\nstate\n" +
                                           "key 27 0\nkey 38 0\nkey 13 0\nwait 1\n");
    const std::string all = joined(lines);
    int tt = find(lines, "send *TT*Quest: Sticks for the fletchers\\r");
    ASSERT_GE(tt, 0) << all;
    int started = find(lines, "say 0 Task started.", tt);
    ASSERT_GT(started, tt) << all;
    // The list of quests came again at once, and the client took it as at log-in.
    EXPECT_GT(find(lines, "send *MSGS*", tt), tt) << all;
    int done = find(lines, "say 0 ", started + 1);
    while (done >= 0 && lines[size_t(done)].find("You have gained") == std::string::npos)
        done = find(lines, "say 0 ", done + 1);
    ASSERT_GT(done, started) << all;
    EXPECT_NE(lines[size_t(done)].find("The fletchers have your sticks."), std::string::npos) << all;
    EXPECT_NE(lines[size_t(done)].find("100 coins"), std::string::npos) << all;
    // The sticks were delivered.
    EXPECT_EQ(statefield(lines, "inventory").find("STICK "), std::string::npos) << all;
    server.stop();

    // On the server: the quest is gone from the three, the reward counted for the
    // achievements (100 coins: Money bags, level 2).
    Quiet quiet;
    auto store = tw::server::opensqlite(server.data.string());
    tw::server::World world(*store, quiet, {}, 7);
    tw::server::Player* p = world.player("quin");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->quests.size(), 3u);
    EXPECT_EQ(std::count(p->quests.begin(), p->quests.end(), "Quest: Sticks for the fletchers"), 0);
    EXPECT_EQ(p->collected["COIN"], 100);
    EXPECT_EQ(p->s.score[1], 6);
}

} // namespace

namespace {

TEST(StandingsE2E, AGiftRaisesScoreAndPlaceAndEarnsAnAchievementThatIsListed) {
    Server server;
    prepare(server.data, "bo", "Bo", {}, {});
    prepare(server.data, "ann", "Ann", {}, {});
    {
        // Bo leads with 20 points; Ann has coins enough for the chest of 1500.
        Quiet quiet;
        auto store = tw::server::opensqlite(server.data.string());
        tw::server::World world(*store, quiet, {}, 7);
        world.player("bo")->s.score[1] = 20;
        world.player("bo")->dirty = true;
        world.player("ann")->s.coins[1] = 2000;
        world.player("ann")->dirty = true;
        world.persist();
    }
    server.adduser("ann", "pw");
    server.start();
    const int64_t before = std::time(nullptr);
    Player ann("ann");
    // S; Shift+S and down to the gift of 1500, given with Shift+Enter; S again; then the
    // main menu's Achievements item and the first entry of the list.
    auto lines = ann.play(server.url, login("pw") + travel + "key 83 0\nwait 1\n" +
                                          "key 83 1\nkey 40 0\nkey 40 0\nkey 40 0\nkey 40 0\nkey 40 0\nkey 13 1\n"
                                          "wait 2\nkey 83 0\nwait 1\n" +
                                          "key 27 0\nkey 38 0\nkey 38 0\nkey 13 0\nwait 2\nkey 40 0\n" +
                                          "key 27 0\nkey 27 0\nkey 38 0\nkey 13 0\nwait 1\n");
    const int64_t after = std::time(nullptr);
    const std::string all = joined(lines);
    int first = find(lines, "say 0 Your score is 0 points.  You are in second place.");
    ASSERT_GE(first, 0) << all;
    int gift = find(lines, "send *DON*1500\\r", first);
    ASSERT_GT(gift, first) << all;
    int thanks = find(lines, "say 0 The king thanks you for your gift of 1500 coins.  Your score rises by ", gift);
    ASSERT_GT(thanks, gift) << all;
    // 15 times the value of 100 coins at that moment, and the 15 points the chest adds.
    const int64_t points = std::atoll(lines[size_t(thanks)].c_str() + std::strlen("say 0 The king thanks you for your "
                                                                                 "gift of 1500 coins.  Your score "
                                                                                 "rises by "));
    EXPECT_TRUE(points == tw::server::donationpoints(1500, before) ||
                points == tw::server::donationpoints(1500, after))
        << points;
    int score = find(lines, "say 0 Your score is " + std::to_string(points) + " points.  You are in first place.",
                     thanks);
    EXPECT_GT(score, thanks) << all;
    // The score collected earns "Opponent": told at once, then listed.
    int earned = find(lines, "You have earned an achievement: Opponent, level ", gift);
    for (size_t i = size_t(gift); earned < 0 && i < lines.size(); ++i)
        if (lines[i].find("You have earned an achievement: Opponent, level ") != std::string::npos) earned = int(i);
    EXPECT_GT(earned, gift) << all;
    int listed = find(lines, "send *ACHLIST*", thanks);
    ASSERT_GT(listed, thanks) << all;
    const std::string level = std::to_string(tw::server::achievementlevel(double(points)));
    int entry = -1;
    for (size_t i = size_t(listed); entry < 0 && i < lines.size(); ++i)
        if (lines[i].find("Achievement: Opponent level " + level + ".") != std::string::npos) entry = int(i);
    EXPECT_GT(entry, listed) << all;
}

} // namespace
