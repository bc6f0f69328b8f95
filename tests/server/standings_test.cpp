// The standings, gifts, achievements and quests: the plain rules first, then the
// world fed with parsed messages, its calendar clock set by hand.

#include "harness.h"
#include "outboxes.h"

#include "game/names/achievements.h"
#include "game/items.h"
#include "game/jobtable.h"
#include "server/rules/quests.h"
#include "server/rules/standings.h"
#include "server/world/world.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tw;
using namespace tw::server;
using tw::wire::Message;
using tw::wire::parseline;

namespace {

constexpr int64_t monday = 1797206400; // Monday 14 December 2026, 00:00 UTC
// Lengths in seconds, to be added to monday.
constexpr int64_t minute = 60, hour = 3600, day = 86400;

TEST(StandingsRules, DonationValueFallsOnePointEachQuarterHourOfTheWeek) {
    struct Case {
        int64_t at;
        int value;
    };
    // A week holds 7 × 96 = 672 quarter hours, and the value is the count of quarter hours left,
    // counting the current one. At one hour in, four have passed, giving 668. One day in gives 672
    // − 96 = 576. The last quarter hour gives 1, and the next Monday gives 672 again.
    for (auto c : {Case{monday, 672}, Case{monday + 15 * minute - 1, 672}, Case{monday + 15 * minute, 671},
                   Case{monday + hour, 668}, Case{monday + day, 576}, Case{monday + 6 * day + 23 * hour + 45 * minute, 1},
                   Case{monday + 7 * day - 1, 1}, Case{monday + 7 * day, 672},
                   // 1 January 1970 was a Thursday: three days into its week.
                   Case{0, 672 - 3 * 96}, Case{-1, 672 - 3 * 96 + 1}})
        EXPECT_EQ(donationvalue(c.at), c.value) << c.at;
    // weekof and weekbegins invert each other at the week's start, and neighbouring weeks differ
    // by one.
    EXPECT_EQ(weekbegins(weekof(monday + 3 * day)), monday);
    EXPECT_EQ(weekof(monday + 7 * day), weekof(monday) + 1);
    EXPECT_EQ(weekof(monday - 1), weekof(monday) - 1);
}

TEST(StandingsRules, GiftsEarnTheirValueAndThePromisedBonus) {
    // One second later than a quarter hour past the week's start, so every 100 coins are worth
    // 671.
    const int64_t at = monday + 15 * minute; // 671 points for 100 coins
    struct Case {
        int coins;
        int64_t points;
    };
    // Only some amounts are offered, and each earns a fixed bonus on top of its value: 500 earns
    // 3, while 1500 and 10000 earn 15. Amounts not offered (200, 0, negative, 100000) earn
    // nothing.
    for (auto c : {Case{100, 671}, Case{500, 5 * 671 + 3}, Case{1500, 15 * 671 + 15}, Case{10000, 100 * 671 + 15},
                   Case{200, 0}, Case{0, 0}, Case{-100, 0}, Case{100000, 0}})
        EXPECT_EQ(donationpoints(c.coins, at), c.points) << c.coins;
    // Late in the week the bonus still counts on top of the least value.
    EXPECT_EQ(donationpoints(10000, monday + 7 * day - 1), 100 + 15);
}

TEST(StandingsRules, PlaceCountsHigherScoresAndTiesCountOthersEqual) {
    // Unsorted on purpose, with three equal scores.
    const std::vector<double> scores{1200, 5000, 3000, 1200, 1200, 0};
    struct Case {
        double score;
        int place, ties;
    };
    // Place is one more than the count of higher scores, and ties counts the other equal scores.
    // For 1200: 5000 and 3000 are higher, giving place 3, and two other 1200s give ties 2. For 0:
    // five scores are higher, giving place 6.
    for (auto c : {Case{5000, 1, 0}, Case{3000, 2, 0}, Case{1200, 3, 2}, Case{0, 6, 0}}) {
        Place p = placeof(scores, c.score);
        EXPECT_EQ(p.place, c.place) << c.score;
        EXPECT_EQ(p.ties, c.ties) << c.score;
    }
    EXPECT_EQ(placeof({7}, 7).place, 1);
    EXPECT_EQ(placeof({7}, 7).ties, 0);

    // rank sorts by score, breaks ties by nickname without regard to letter case ("anna" before
    // "Bob"), shares places among equal scores and keeps the first 4, so Cid drops out.
    auto r = rank({{"dora", 10}, {"Bob", 30}, {"anna", 30}, {"Cid", 5}, {"eve", 10}}, 4);
    ASSERT_EQ(r.size(), 4u);
    std::vector<std::pair<int, std::string>> got;
    for (auto& s : r) got.emplace_back(s.place, s.nickname);
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{1, "anna"}, {1, "Bob"}, {3, "dora"}, {3, "eve"}}));
    // Kept between runs and read back whole; broken lines are skipped.
    auto back = standingsfrom(standingstext(r) + "junk\n\t\t\n0\tx\t1\n");
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[1].nickname, "Bob");
    EXPECT_EQ(back[3].place, 3);
    EXPECT_EQ(back[3].score, 10);
}

TEST(StandingsRules, AchievementLevelsAtPowersOfTen) {
    struct Case {
        double n;
        int level;
    };
    // The level is the count of digits before the point, less one, capped at 9: 12345 gives 4,
    // 1e15 gives 9, and anything under 10 gives 0.
    for (auto c : {Case{0, 0}, Case{9.5, 0}, Case{10, 1}, Case{99, 1}, Case{100, 2}, Case{12345, 4}, Case{1e9, 9},
                   Case{1e15, 9}})
        EXPECT_EQ(achievementlevel(c.n), c.level) << c.n;
}

TEST(StandingsRules, EachCollectedCodeCountsForOneAchievement) {
    // Item codes match whatever their letter case; codes with no achievement and the empty code
    // give 0.
    EXPECT_EQ(achievementfor("COIN"), 39);
    EXPECT_EQ(achievementfor("coin"), 39);
    EXPECT_EQ(achievementfor("APPLE"), 1);
    EXPECT_EQ(achievementfor("FUR"), 137);
    EXPECT_EQ(achievementfor("WORKER"), 0);
    EXPECT_EQ(achievementfor(""), 0);
    std::set<std::string> codes;
    // Each title from 1 to achievementtitles names one item, and the set size shows that no two
    // share one.
    for (int z = 1; z <= achievementtitles; ++z) codes.insert(std::string(achievementitem(z)));
    EXPECT_EQ(codes.size(), size_t(achievementtitles)) << "no item counts twice";
}

TEST(StandingsRules, ThePageIsPlainHtmlWithEscapedNames) {
    const std::string evil = "<script>alert(\"x\")</script>&'";
    // The arguments are this week's ranking, the nicknames online, last week's ranking and the
    // time, which sets the gift value shown.
    auto page = standingspage({{1, evil, 700}, {2, "Bob", 5}}, {evil, "Bob"}, {{1, "Cid", 99}}, monday + hour);
    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(page.find("<title>"), std::string::npos);
    // find equals rfind only when "<h1" occurs at most once.
    EXPECT_EQ(page.find("<h1"), page.rfind("<h1")) << "one heading of the first level";
    EXPECT_NE(page.find("<caption>This week's standings</caption>"), std::string::npos);
    EXPECT_NE(page.find("<caption>Last week's final standings</caption>"), std::string::npos);
    EXPECT_NE(page.find("<th scope=\"col\">Place</th>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // All five of & < > " ' come out as entities.
    EXPECT_NE(page.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&#39;"), std::string::npos);
    // One hour into the week, 100 coins are worth 668.
    EXPECT_NE(page.find("668 points"), std::string::npos) << "the gift's value this hour";
    EXPECT_NE(page.find("2 players are online"), std::string::npos);
    auto empty = standingspage({}, {}, {}, monday);
    EXPECT_NE(empty.find("No one has earned points this week yet."), std::string::npos);
    EXPECT_NE(empty.find("No one is online."), std::string::npos);
    // With no ranking for last week, its table is left out entirely.
    EXPECT_EQ(empty.find("Last week"), std::string::npos);
}

TEST(Quests, ThePoolAsksOnlyForGoodsTheGameMakesAndPaysCoinsAndScore) {
    // Every item a base job gives.
    std::set<std::string> made;
    for (const JobDef& d : jobdefs) {
        const std::string g = d.gives;
        for (size_t b = g.find('['); b != std::string::npos; b = g.find('[', b + 1)) {
            // "[75%*ROCKx3-5]": a chance, a kept item, an amount; "[STEEL]" gives one.
            std::string code = g.substr(b + 1, g.find(']', b) - b - 1);
            // Drops a chance prefix such as "75%".
            if (size_t pc = code.find('%'); pc != std::string::npos) code.erase(0, pc + 1);
            if (!code.empty() && code[0] == '*') code.erase(0, 1);
            // Cuts the amount at the first 'x', leaving the bare item code.
            made.insert(code.substr(0, code.find('x')));
        }
    }
    std::set<std::string> names;
    ASSERT_GE(questcount, 30u);
    for (const JobDef& q : questpool) {
        names.insert(q.name);
        const std::string r = q.requires_;
        // Every quest name begins with "Quest: ".
        EXPECT_EQ(std::string(q.name).rfind("Quest: ", 0), 0u) << q.name;
        ASSERT_EQ(r.front(), '[') << q.name;
        // The item asked for lies between '[' and the first 'x'.
        const std::string item = r.substr(1, r.find('x') - 1);
        EXPECT_TRUE(made.count(item)) << q.name << " asks for " << item << ", which no job makes";
        EXPECT_NE(std::string(q.gives).find("[COINx"), std::string::npos) << q.name;
        EXPECT_NE(std::string(q.gives).find("[SCOREx"), std::string::npos) << q.name;
    }
    // No two quests share a name.
    EXPECT_EQ(names.size(), questcount);
}

// ------------------------------------------------------------------ the world

using twtest::Recorder;

Message msg(const std::string& line) { return parseline(line); }

// A World over a sqlite store in a temporary directory, with its output recorded. Its password
// checker accepts only "good", and its clock reads the `clock` member, so a test moves time by
// assigning to `clock`. Members are built in declaration order, so store, out and clock exist
// before make() runs.
struct StandingsWorld : ::testing::Test {
    twtest::TempDir dir;
    std::unique_ptr<Store> store = opensqlite(dir.path);
    Recorder out;
    // A quarter hour into the week, so 100 coins are worth 671.
    int64_t clock = monday + 15 * minute;
    std::unique_ptr<World> world = make();

    // Also used to rebuild the world on the same store for restart tests.
    std::unique_ptr<World> make() {
        auto w = std::make_unique<World>(*store, out, [](const std::string& t, const std::string&) { return t == "good"; },
                                         7);
        w->setclock([this] { return clock; });
        return w;
    }
    Player& playing(SessionId id, const std::string& account) {
        // The nickname is the account name with "x" appended.
        Player& p = world->makeplayer(account, account + "x", 1, 2, 3);
        login(id, account);
        return p;
    }
    void login(SessionId id, const std::string& account) {
        world->opensession(id);
        // The password field is "good", the only one the checker accepts; the session then travels
        // and asks for every list, as a client does at log-in.
        world->receive(id, msg("*T2IN*2.7c\r" + account + "\r0\r0\r0\rgood\r"));
        world->receive(id, msg("*TRAVEL*Homestead\r"));
        for (const char* tag : {"*ITEMS*", "*TASKS*", "*SALES*", "*QUESTS*", "*MSGS*"}) world->receive(id, msg(tag));
    }
    /// The player's "*SCORE*" answer: score, place, ties.
    std::vector<std::string> score(SessionId id) {
        // Clearing first means take returns only this answer; an empty vector means no SCORE came
        // back.
        out.got[id].clear();
        world->receive(id, msg("*SCORE*"));
        auto s = out.take(id, "SCORE");
        return s.empty() ? std::vector<std::string>{} : s.back().fields;
    }
    static std::string said(const std::vector<Message>& ms) {
        std::string all;
        for (const auto& m : ms)
            for (const auto& f : m.fields) all += f + "|";
        return all;
    }
};

TEST_F(StandingsWorld, AGiftRaisesScoreAndPlaceAndSpendsExactlyItsCoins) {
    Player& a = playing(1, "anna");
    Player& b = playing(2, "bob");
    Player& c = playing(3, "cid");
    (void)c;
    a.s.score[1] = 100;
    b.s.score[1] = 100;
    // Both tied for first with one other... the third, at 0, is third.
    EXPECT_EQ(score(1), (std::vector<std::string>{"100", "1", "1"}));
    EXPECT_EQ(score(3), (std::vector<std::string>{"0", "3", "0"}));

    // The welcome and the updates carry this quarter hour's value.
    auto upd = out.take(1, "UPD");
    const double coins = a.s.coins[1];
    ASSERT_GE(coins, 500);
    out.got[1].clear();
    world->receive(1, msg("*DON*500\r"));
    EXPECT_EQ(a.s.coins[1], coins - 500);
    // 500 coins at 671 points each 100 earn 5 × 671 + 3 = 3358.
    EXPECT_EQ(a.s.score[1], 100 + 5 * 671 + 3);
    auto u = out.take(1, "UPD");
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].fields.at(0), std::to_string(int(coins) - 500));
    EXPECT_EQ(u[0].fields.at(8), "671");
    EXPECT_NE(said(out.take(1, "SSAYS")).find("Your score rises by 3358 points."), std::string::npos);
    EXPECT_EQ(score(1), (std::vector<std::string>{"3458", "1", "0"}));
    EXPECT_EQ(score(2), (std::vector<std::string>{"100", "2", "0"}));

    // Not enough coins, an amount not offered: refused, nothing spent, the coins told again.
    for (const char* bad : {"*DON*10000\r", "*DON*250\r", "*DON*\r", "*DON*-100\r"}) {
        const double before = a.s.coins[1], scorebefore = a.s.score[1];
        out.got[1].clear();
        world->receive(1, msg(bad));
        EXPECT_EQ(a.s.coins[1], before) << bad;
        EXPECT_EQ(a.s.score[1], scorebefore) << bad;
        EXPECT_EQ(out.take(1, "SSAYS").size(), 1u) << bad;
        EXPECT_EQ(out.take(1, "UPD").size(), 1u) << bad;
    }
    a.s.coins[1] = 99;
    out.got[1].clear();
    world->receive(1, msg("*DON*100\r"));
    EXPECT_EQ(said(out.take(1, "SSAYS")), "You only have 99 coins.  Your gift was not sent.|");

    // The welcome of a later log-in, late in the week.
    clock = monday + 6 * day + 23 * hour + 50 * minute;
    world->closesession(2);
    login(2, "bob");
    auto w = out.take(2, "WELCOME");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].fields.at(9), "1");
}

TEST_F(StandingsWorld, TheWeekTurnsResetsScoresKeepsLastWeekAndTellsEachPlayer) {
    Player& a = playing(1, "anna");
    Player& b = world->makeplayer("bob", "bobx", 1, 2, 3); // away
    // The week is taken from the first tick, so the ticks after it are compared against that week.
    world->tick(); // takes the week of its first tick
    a.s.score[1] = 50;
    b.s.score[1] = 80;
    clock = monday + 7 * day - 1;
    world->tick();
    EXPECT_EQ(a.s.score[1], 50) << "still the same week";
    out.got[1].clear();
    clock = monday + 7 * day + 5;
    // Five seconds into the next week, every score is reset, even an absent player's.
    world->tick();
    EXPECT_EQ(a.s.score[1], 0);
    EXPECT_EQ(b.s.score[1], 0);
    // Anna's 50 is below bob's 80, so she finished second.
    EXPECT_NE(said(out.take(1, "SSAYS2")).find("You finished in place 2 with 50 points."), std::string::npos);
    world->persist();
    EXPECT_NE(world->standingspage().find("<td>1</td><th scope=\"row\">bobx</th><td>80</td>"), std::string::npos);

    // A restart in the same week changes nothing; bob hears of his place at his log-in.
    a.s.score[1] = 7;
    // Marked dirty so that persist writes the changed score.
    a.dirty = true;
    world->persist();
    world.reset();
    world = make();
    // Same week as the stored one, so the new world resets nothing.
    world->tick();
    EXPECT_EQ(world->player("anna")->s.score[1], 7);
    EXPECT_NE(world->standingspage().find("bobx"), std::string::npos);
    login(2, "bob");
    // The absent bob hears of his final place among his messages at log-in.
    EXPECT_NE(said(out.take(2, "MSGS")).find("You finished in place 1 with 80 points."), std::string::npos);
    // A clock set back never turns the week.
    clock = monday;
    world->tick();
    EXPECT_EQ(world->player("anna")->s.score[1], 7);
}

TEST_F(StandingsWorld, AQuestTakenIsReplacedAndItsRewardEarnsAnAchievement) {
    Player& a = playing(1, "anna");
    const std::string quest = "Quest: Sticks for the fletchers";
    a.quests = {quest, "Quest: Clay for the potters", "Quest: Wax for the seals"};
    tw::GameEvents none;
    additem(a.s, none, 1, "STICK", 20);
    const double coins = a.s.coins[1], score = a.s.score[1];
    out.got[1].clear();
    // Twenty sticks were added beforehand, so the quest can be taken.
    world->receive(1, msg("*TT*" + quest + "\r5\r5\r1\r"));
    ASSERT_EQ(out.take(1, "TS").size(), 1u) << said(out.take(1, "SSAYS"));
    auto q = out.take(1, "QUESTS");
    ASSERT_EQ(q.size(), 1u) << "the list goes out again";
    ASSERT_EQ(q[0].fields.size(), 16u);
    // The list shows three quests, named at fields 0, 5 and 10: the taken quest was replaced, and
    // the other two stay.
    std::set<std::string> shown{q[0].fields[0], q[0].fields[5], q[0].fields[10]};
    EXPECT_EQ(shown.count(quest), 0u);
    EXPECT_EQ(shown.count("Quest: Clay for the potters"), 1u);
    EXPECT_EQ(shown.size(), 3u);
    // Taken once, it cannot be taken again.
    additem(a.s, none, 1, "STICK", 20);
    world->receive(1, msg("*TT*" + quest + "\r5\r6\r1\r"));
    EXPECT_NE(said(out.take(1, "SSAYS")).find("That quest is not yours to take."), std::string::npos);

    // Ticks until the quest's reward arrives with an achievement notice, giving up after 3000.
    for (int i = 0; i < 3000 && out.take(1, "ACH").empty(); ++i) world->tick();
    EXPECT_EQ(a.s.coins[1], coins + 100);
    EXPECT_EQ(a.s.score[1], score + 6);
    out.got[1].clear();
    world->receive(1, msg("*ACHLIST*"));
    auto l = out.take(1, "ACHLIST");
    ASSERT_EQ(l.size(), 1u);
    ASSERT_EQ(l[0].fields.size(), 200u);
    // Field 38 holds achievement 39, COIN's; 100 coins collected is level 2.
    EXPECT_EQ(l[0].fields[38], "2") << "Money bags: 100 coins collected";
    EXPECT_EQ(l[0].fields[114], "0") << "6 points of score are not yet a level";
    // No achievement from the 138th onward moved.
    for (size_t z = 137; z < 200; ++z) EXPECT_EQ(l[0].fields[z], "0");
}

TEST_F(StandingsWorld, AchievementsAreToldOnceAndKeptForAnAbsentPlayer) {
    Player& a = playing(1, "anna");
    Player& b = world->makeplayer("bob", "bobx", 1, 2, 3);
    out.got[1].clear();
    // Nine coins are below level 1, WORKER has no achievement, and a negative count adds nothing.
    world->collect(a, {{"COIN", 9}, {"WORKER", 500}, {"FUR", -50}});
    EXPECT_TRUE(out.take(1, "ACH").empty());
    // The tenth coin reaches level 1.
    world->collect(a, {{"COIN", 1}});
    auto ach = out.take(1, "ACH");
    ASSERT_EQ(ach.size(), 1u);
    EXPECT_EQ(ach[0].fields.at(0),
              "You have earned an achievement: Money bags, level 1, for collecting 10 coins.  The next level comes at "
              "100.");
    // 5010 coins skip from level 1 to level 3, yet only one notice is sent.
    world->collect(a, {{"coin", 5000}});
    ach = out.take(1, "ACH");
    ASSERT_EQ(ach.size(), 1u) << "one notice for two levels";
    EXPECT_EQ(ach[0].fields.at(0),
              "You have earned an achievement: Money bags, level 3, for collecting 1000 coins.  The next level comes at "
              "10000.");
    // Bob has no session, so the achievement is kept for his next log-in.
    world->collect(b, {{"FUR", 10}});
    world->persist();

    // Counts survive a restart; bob hears of his at his log-in.
    world.reset();
    out.got.clear();
    world = make();
    login(1, "anna");
    login(2, "bob");
    EXPECT_NE(said(out.take(2, "MSGS")).find("Cowardly lion, level 1, for collecting 10 "), std::string::npos);
    world->receive(1, msg("*ACHLIST*"));
    auto l = out.take(1, "ACHLIST");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].fields.at(38), "3");
    // The count is stored under the upper-case code, whatever case it was collected with.
    EXPECT_EQ(world->player("anna")->collected.at("COIN"), 5010);
}

} // namespace
