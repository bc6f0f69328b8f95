// The world without sockets: sessions fed with parsed messages, the clock moved by
// hand, each store in turn: SQLite in a temporary folder, PostgreSQL in a schema of
// its own.

#include "harness.h"
#include "outboxes.h"

#include "game/food.h"
#include "game/items.h"
#include "game/jobs.h"
#include "server/world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <map>
#include <random>

using namespace tw;
using namespace tw::server;
using tw::wire::Message;
using tw::wire::parseline;

namespace {

using twtest::Recorder;

// Parses one line in the client's wire form (tag between asterisks, each field ended by a carriage
// return) so that each test writes its requests exactly as a client would send them.
Message msg(const std::string& line) { return parseline(line); }

// Members are built in declaration order, and the order matters: the backend starts before the
// store opens in the temporary folder, and the World is made only after both the store and the
// recorder exist. When the backend cannot start, both store and world stay null and SetUp skips
// the test with the backend's reason.
struct WorldFixture : ::testing::TestWithParam<twtest::Backend> {
    twtest::TempDir dir;
    twtest::UseBackend backend;
    const bool usable = backend.start(GetParam());
    std::unique_ptr<Store> store = usable ? openstore(twtest::database(), dir.path) : nullptr;
    Recorder out;
    std::unique_ptr<World> world = store ? make() : nullptr;

    void SetUp() override {
        if (!usable) GTEST_SKIP() << backend.why;
    }

    std::unique_ptr<World> make() {
        // The login check accepts only the token "good" and ignores its second argument. The
        // restart tests call make again to build a fresh World over the same store.
        return std::make_unique<World>(*store, out, [](const std::string& t, const std::string&) { return t == "good"; },
                                       7);
    }
    /// A player with a plot, logged in on session `id` and overseeing the plot.
    Player& playing(SessionId id, const std::string& account = "alice") {
        // The nickname is the account name with "x" appended, so "bob" becomes "bobx", as the
        // random-message test checks.
        Player& p = world->makeplayer(account, account + "x", 1, 2, 3);
        world->opensession(id);
        // A login with version 2.7c, the account, three zero fields and the token the fixture's
        // check accepts.
        world->receive(id, msg("*T2IN*2.7c\r" + account + "\r0\r0\r0\rgood\r"));
        world->receive(id, msg("*TRAVEL*Homestead\r"));
        // These are the requests a client makes after entering its plot. Their replies are
        // cleared, together with the login's, so a test sees only what its own actions produce.
        for (const char* tag : {"*ITEMS*", "*TASKS*", "*SALES*", "*QUESTS*", "*MSGS*"}) world->receive(id, msg(tag));
        out.got[id].clear();
        return p;
    }
    /// A tile of the plot with surface code `tenths` and no goblins beside it; false
    /// when there is none.
    static bool findtile(const GameState& s, int tenths, int& x, int& y) {
        // A neighbour index may be 0 or 11, one step outside the 1..10 range scanned below.
        auto goblins = [&](int a, int b) { return s.tile[1][a][b].tenths == 150; };
        // The scan runs column by column and returns the first match, leaving x and y on it. On
        // failure both end at 11, and callers that ignore the result go on with those values.
        for (x = 1; x <= 10; ++x)
            for (y = 1; y <= 10; ++y)
                if (s.tile[1][x][y].tenths == tenths && !goblins(x - 1, y) && !goblins(x + 1, y) &&
                    !goblins(x, y - 1) && !goblins(x, y + 1))
                    return true;
        return false;
    }
};

} // namespace

TEST_P(WorldFixture, AJobIsStartedByTheServerAndFinishedByItsClock) {
    Player& p = playing(100);
    GameState& s = p.s;
    int x = 0, y = 0;
    // Codes 20, 41 and 143 are tried in turn, and the message says a plot has trees among them.
    ASSERT_TRUE(findtile(s, 20, x, y) || findtile(s, 41, x, y) || findtile(s, 143, x, y)) << "a plot has trees";
    const double energy = s.energy[1];
    // The request carries the job name, x, y and 1. The TS reply echoes those fields and adds
    // "60", which is the number of ticks the test waits for the job to finish.
    world->receive(100, msg("*TT*Collect sticks\r" + std::to_string(x) + "\r" + std::to_string(y) + "\r1\r"));
    auto ts = out.take(100, "TS");
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(ts[0].fields, (std::vector<std::string>{"Collect sticks", std::to_string(x), std::to_string(y), "1", "60"}));
    // One of the player's two workers is taken (UPD field 3 reads "2" once it returns), and one
    // point of energy is spent.
    EXPECT_EQ(s.freeworkers[1], 1);
    EXPECT_EQ(s.energy[1], energy - 1);

    const double sticks = hasitem(s, 1, "STICK");
    for (int i = 0; i < 60; ++i) world->tick();
    auto adds = out.take(100, "ADD");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].fields[0], "STICK");
    // The ADD amount equals the rise in the plot's stick count.
    EXPECT_EQ(std::stod(adds[0].fields[1]), hasitem(s, 1, "STICK") - sticks);
    // The first report on this connection is numbered 1.
    EXPECT_EQ(out.take(100, "T").at(0).fields, std::vector<std::string>{"1"});
    auto said = out.take(100, "SSAYS2");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].fields[0].find("Sticks have been collected."), std::string::npos);

    // The update right after carries the counter of the last "*ADD*" and the true total.
    auto upd = out.take(100, "UPD");
    ASSERT_FALSE(upd.empty());
    EXPECT_EQ(upd.back().fields[3], "2") << "the worker is back";
    EXPECT_EQ(upd.back().fields[6], adds[0].fields[2]);
    // The test sums every item kept on plot 1 and compares the total with UPD field 9.
    double total = 0;
    for (int i = 1; i <= s.items; ++i)
        if (s.itemplot[i] == 1) total += s.itemamount[i];
    EXPECT_EQ(std::stod(upd.back().fields[9]), total);

    // Asking again for that report resends its text into the history only; an
    // unknown number is answered with nothing.
    world->receive(100, msg("*T*1\r"));
    // Report 1 exists, so its text is sent again once as SSAYS4. Number 7 has never been issued,
    // and "junk" is not a number.
    EXPECT_EQ(out.take(100, "SSAYS4").size(), 1u);
    world->receive(100, msg("*T*7\r"));
    world->receive(100, msg("*T*junk\r"));
    EXPECT_TRUE(out.got[100].empty());
}

TEST_P(WorldFixture, ARefusedJobGivesBackTheWorkerAndEnergyTheClientTookOff) {
    Player& p = playing(100);
    GameState& s = p.s;
    struct Case {
        std::string request, why;
    };
    int x = 0, y = 0;
    // Looks for a tile of code 0, then of code 1, and ignores the result. Each case below is
    // checked by its reply, not by what the tile is.
    findtile(s, 0, x, y) || findtile(s, 1, x, y);
    const std::string at = std::to_string(x) + "\r" + std::to_string(y) + "\r";
    // The cases are: an unknown job, x of 11 (beyond the 1..10 plot), a last field of 3, a
    // fractional x, a job the tile does not allow, a quest job (its reason is not checked) and an
    // empty request.
    for (const auto& c : {Case{"*TT*No such job\r1\r1\r1\r", "There is no such job."},
                          Case{"*TT*Collect sticks\r11\r1\r1\r", "That place is not on your plot."},
                          Case{"*TT*Collect sticks\r1\r1\r3\r", "That place is not on your plot."},
                          Case{"*TT*Collect sticks\r1.5\r1\r1\r", "That place is not on your plot."},
                          Case{"*TT*Pick apples\r" + at + "1\r", "That job can not be done there now."},
                          Case{"*TT*Quest: Clay for the potters\r" + at + "1\r", ""},
                          Case{"*TT*\r", "That job request was not understood."}}) {
        // The whole state is snapshotted and compared with operator== afterwards, so a refusal
        // must change nothing on the server.
        const GameState before = s;
        world->receive(100, msg(c.request));
        auto says = out.take(100, "SSAYS");
        auto upd = out.take(100, "UPD");
        EXPECT_TRUE(out.take(100, "TS").empty()) << c.request;
        ASSERT_EQ(says.size(), 1u) << c.request;
        if (!c.why.empty()) {
            EXPECT_EQ(says[0].fields[0], c.why) << c.request;
        }
        ASSERT_EQ(upd.size(), 1u) << c.request;
        // The client takes the worker and energy off on its own side, so the single UPD resends
        // the server's own values to undo that.
        EXPECT_EQ(upd[0].fields[3], "2") << "free workers, as the server has them";
        EXPECT_EQ(std::stod(upd[0].fields[5]), s.energy[1]);
        EXPECT_TRUE(before == s) << c.request;
    }
    // No energy: takejob refuses and gives the worker back.
    s.energy[1] = 0;
    findtile(s, 0, x, y) || findtile(s, 1, x, y);
    world->receive(100, msg("*TT*Dig for rocks\r" + std::to_string(x) + "\r" + std::to_string(y) + "\r1\r"));
    EXPECT_EQ(out.take(100, "SSAYS").size(), 1u);
    EXPECT_EQ(out.take(100, "UPD").at(0).fields[3], "2");
}

TEST_P(WorldFixture, FoodIsWorthLessTheMoreOfItWasEatenToday) {
    Player& p = playing(100);
    GameState& s = p.s;
    GameEvents none;
    // Adds 100 loaves; the events gathered in none are never read.
    additem(s, none, 1, "BREAD", 100);
    const double e0 = s.energy[1];
    world->receive(100, msg("*EAT*BREAD\r1\r"));
    const double first = s.energy[1] - e0;
    EXPECT_EQ(first, foodvalue("BREAD", false)) << "the first loaf is worth its full value";
    world->receive(100, msg("*EAT*BREAD\r40\r"));
    const double forty = s.energy[1] - e0 - first;
    // Forty loaves gain less than forty times the first loaf's worth but still more than 40
    // energy.
    EXPECT_LT(forty, 40 * first);
    EXPECT_GT(forty, 40);
    // 100 loaves minus 1 minus 40 leaves 59.
    EXPECT_EQ(hasitem(s, 1, "BREAD"), 59);
    auto adds = out.take(100, "ADD");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(adds[1].fields[1], "-40");

    // The bad requests are: zero loaves, more than the 59 owned, the item LOG, and a negative
    // count. Each must leave the state unchanged.
    for (const char* bad : {"*EAT*BREAD\r0\r", "*EAT*BREAD\r1000\r", "*EAT*LOG\r1\r", "*EAT*BREAD\r-3\r"}) {
        const GameState before = s;
        world->receive(100, msg(bad));
        EXPECT_TRUE(before == s) << bad;
    }
}

TEST_P(WorldFixture, PerksAndFaultChangeOncePerServerDay) {
    Player& p = playing(100);
    world->receive(100, msg("*PAF*4\r5\r6"));
    EXPECT_EQ(out.take(100, "PAF").at(0).fields, (std::vector<std::string>{"4", "5", "6"}));
    world->receive(100, msg("*PAF*7\r8\r9"));
    // A second change on the same server day is refused. The kept values are sent back, followed
    // by one SSAYS.
    EXPECT_EQ(out.take(100, "PAF").at(0).fields, (std::vector<std::string>{"4", "5", "6"})) << "kept";
    EXPECT_EQ(out.take(100, "SSAYS").size(), 1u);
    // Naming the same perk twice is refused, so perk1 stays at 4.
    world->receive(100, msg("*PAF*3\r3\r1")); // the same perk twice
    EXPECT_EQ(p.s.perk1[1], 4);
    // dayticks ticks move the clock to the next server day, which allows a change again.
    for (int64_t i = 0; i < dayticks; ++i) world->tick();
    out.got[100].clear();
    world->receive(100, msg("*PAF*7\r8\r9"));
    EXPECT_EQ(out.take(100, "PAF").at(0).fields, (std::vector<std::string>{"7", "8", "9"}));
}

TEST_P(WorldFixture, TheStageFollowsHousingAndOpensStagedJobs) {
    struct Case {
        double housing;
        int stage;
    };
    // The expected stages are: 2 gives 1, 5 gives 2, both 8 and 11 give 3, 12 gives 4, 16 gives 5,
    // 20 gives 6 and 30 gives 7.
    for (auto c : {Case{2, 1}, Case{5, 2}, Case{8, 3}, Case{11, 3}, Case{12, 4}, Case{16, 5}, Case{20, 6}, Case{30, 7}})
        EXPECT_EQ(stagefor(c.housing), c.stage) << c.housing;

    Player& p = playing(100);
    // stagefor(12) is 4, and after the task the stage is expected to be exactly that value.
    p.s.maxworkers[1] = 12;
    p.s.workers[1] = 2;
    // Any finished task looks at the stage.
    int x = 0, y = 0;
    ASSERT_TRUE(findtile(p.s, 0, x, y) || findtile(p.s, 1, x, y));
    world->receive(100, msg("*TT*Dig for rocks\r" + std::to_string(x) + "\r" + std::to_string(y) + "\r1\r"));
    // 90 ticks are enough for the dig: the restart test finds 60 ticks still left after 30.
    for (int i = 0; i < 90; ++i) world->tick();
    EXPECT_EQ(p.s.stage, 4);
    auto upd = out.take(100, "UPD");
    ASSERT_FALSE(upd.empty());
    // UPD field 7 carries the stage.
    EXPECT_EQ(upd.back().fields[7], "4");
}

TEST_P(WorldFixture, ARestartResumesTasksWithTheirTimeLeftAndKeepsAbsentReports) {
    Player& p = playing(100);
    int x = 0, y = 0;
    ASSERT_TRUE(findtile(p.s, 0, x, y) || findtile(p.s, 1, x, y));
    world->receive(100, msg("*TT*Dig for rocks\r" + std::to_string(x) + "\r" + std::to_string(y) + "\r1\r"));
    // After 30 of the dig's 90 ticks the state is persisted and snapshotted, and the session is
    // closed.
    for (int i = 0; i < 30; ++i) world->tick();
    world->persist();
    const GameState before = p.s;
    world->closesession(100);

    // Destroying the World and building a new one over the same store stands for a server restart.
    world.reset();
    world = make();
    // The player made as "alice" is looked up here by "ALICE".
    Player* again = world->player("ALICE");
    ASSERT_NE(again, nullptr);
    const GameState& s = again->s;
    EXPECT_EQ(s.tile[1], before.tile[1]);
    EXPECT_EQ(s.dirt[1], before.dirt[1]);
    EXPECT_EQ(s.items, before.items);
    for (int i = 1; i <= s.items; ++i) {
        EXPECT_EQ(s.itemcode[i], before.itemcode[i]);
        EXPECT_EQ(s.itemamount[i], before.itemamount[i]);
    }
    EXPECT_EQ(s.coins[1], before.coins[1]);
    EXPECT_EQ(s.freeworkers[1], before.freeworkers[1]);
    EXPECT_EQ(s.energy[1], before.energy[1]);
    EXPECT_EQ(s.perk2[1], before.perk2[1]);
    EXPECT_EQ(s.stage, before.stage);
    // 90 − 30 = 60 ticks are left on the resumed task.
    EXPECT_EQ(again->s.tasktime[1], 60);

    // Finished while away: the report waits for "*MSGS*".
    for (int i = 0; i < 60; ++i) world->tick();
    world->persist();
    world->opensession(200);
    world->receive(200, msg("*T2IN*2.7c\ralice\r0\r0\r0\rgood\r"));
    world->receive(200, msg("*TRAVEL*Homestead\r"));
    world->receive(200, msg("*MSGS*"));
    auto msgs = out.take(200, "MSGS");
    ASSERT_EQ(msgs.size(), 1u);
    // A page holds the count, the messages, and a final field that is "1" while more pages remain
    // and "0" otherwise.
    EXPECT_EQ(msgs[0].fields[0], "1");
    EXPECT_NE(msgs[0].fields[1].find("The digging for rocks has finished."), std::string::npos);
    EXPECT_EQ(msgs[0].fields[2], "0");
    world->receive(200, msg("*MSGS*"));
    EXPECT_EQ(out.take(200, "MSGS").at(0).fields, (std::vector<std::string>{"0", "0"})) << "delivered once";
}

TEST_P(WorldFixture, RandomMessagesNeverTouchAnotherPlayer) {
    Player& bob = playing(200, "bob");
    const GameState bobs = bob.s;
    playing(100, "alice");
    // A fixed seed makes the 20000 lines the same on every run.
    std::mt19937 rng(12345);
    const char* tags[] = {"TT", "EAT", "PAF", "SYNC", "TRAVEL", "ITEMS", "ITEMS2", "TASKS", "TASKS2", "SALES",
                          "QUESTS", "MSGS", "PLIST", "PROT", "WHOO", "REPORT", "T", "SETUP", "T2IN", "ZZZ"};
    const char* words[] = {"Collect sticks", "Dig for rocks", "Homestead", "BREAD", "APPLE", "bob", "bobx", "0",
                           "1", "5", "10", "11", "-1", "2.5", "1e9", "99999999999999999999", "", "\x01\xff"};
    for (int i = 0; i < 20000; ++i) {
        std::string line = std::string("*") + tags[rng() % std::size(tags)] + "*";
        const int n = int(rng() % 7);
        // Each line has 0 to 6 words. Each word is followed by a carriage return four times in
        // five, so some fields run together.
        for (int k = 0; k < n; ++k) line += std::string(words[rng() % std::size(words)]) + (rng() % 5 ? "\r" : "");
        world->receive(100, parseline(line));
        // A tick every 100 lines gives 200 ticks in all.
        if (i % 100 == 0) world->tick();
    }
    // Bob's clock ran too; his plot, items and values are his own.
    EXPECT_EQ(bob.s.tile[1], bobs.tile[1]) << "bob's growth turn (tick 280) is not reached";
    EXPECT_EQ(bob.s.items, bobs.items);
    EXPECT_EQ(bob.s.coins[1], bobs.coins[1]);
    EXPECT_EQ(bob.s.energy[1], bobs.energy[1]);
    EXPECT_EQ(bob.s.perk1[1], bobs.perk1[1]);
    EXPECT_EQ(bob.nickname, "bobx");
    // Bob's session 200 must not be among the ended ones.
    EXPECT_TRUE(out.ended.empty() || std::find(out.ended.begin(), out.ended.end(), 200) == out.ended.end());
}

// ---------------------------------------------------------------- sessions, perks, kept messages

TEST_P(WorldFixture, EveryConnectionNumbersItsReportsFromOneAndTheOldOneHearsWhyItEnds) {
    Player& p = playing(100);
    auto sticks = [&](SessionId id) {
        int x = 0, y = 0;
        // A failed ASSERT here returns from the lambda only, and the test goes on.
        ASSERT_TRUE(findtile(p.s, 20, x, y) || findtile(p.s, 41, x, y) || findtile(p.s, 143, x, y));
        world->receive(id, msg("*TT*Collect sticks\r" + std::to_string(x) + "\r" + std::to_string(y) + "\r1\r"));
        for (int i = 0; i < 60; ++i) world->tick();
    };
    sticks(100);
    sticks(100);
    auto first = out.take(100, "T");
    ASSERT_EQ(first.size(), 2u);
    // The second report of session 100 is numbered 2.
    EXPECT_EQ(first[1].fields, std::vector<std::string>{"2"});

    // The same account on another computer: the first one is told why it ends.
    world->opensession(101);
    world->receive(101, msg("*T2IN*2.7c\ralice\r0\r0\r0\rgood\r"));
    EXPECT_NE(std::find(out.ended.begin(), out.ended.end(), SessionId(100)), out.ended.end());
    EXPECT_EQ(out.take(100, "END").at(0).fields, std::vector<std::string>{"Your account was opened on another computer."});
    world->receive(101, msg("*TRAVEL*Homestead\r"));
    sticks(101);
    EXPECT_EQ(out.take(101, "T").at(0).fields, std::vector<std::string>{"1"}) << "a new connection starts at 1";
    world->receive(101, msg("*T*2\r"));
    // Number 2 was issued by session 100 and does not exist for session 101.
    EXPECT_TRUE(out.take(101, "SSAYS4").empty()) << "a report of the earlier connection is never resent";
    world->receive(101, msg("*T*1\r"));
    EXPECT_EQ(out.take(101, "SSAYS4").size(), 1u) << "this connection's own report is";
}

TEST_P(WorldFixture, ARefusedPerksChangeSendsTheKeptValuesAndThenItsReason) {
    playing(100);
    world->receive(100, msg("*PAF*4\r5\r6"));
    world->receive(100, msg("*PAF*7\r8\r9"));
    // All of session 100's replies are copied, so that the relative order of PAF and SSAYS can be
    // checked.
    const std::vector<Message> got = out.got[100];
    out.got[100].clear();
    std::vector<std::string> order;
    for (const Message& m : got)
        if (m.tag == "PAF" || m.tag == "SSAYS") order.push_back(m.tag + ":" + (m.fields.empty() ? "" : m.fields[0]));
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "PAF:4");
    EXPECT_EQ(order[1], "PAF:4") << "the kept values, not those asked for";
    // An rfind at position 0 returning 0 means the text starts with that sentence.
    EXPECT_EQ(order[2].rfind("SSAYS:You may change your perks and fault once a day.", 0), 0u) << order[2];
    // Asking for the values kept changes nothing and refuses nothing.
    world->receive(100, msg("*PAF*4\r5\r6"));
    EXPECT_EQ(out.take(100, "PAF").at(0).fields, (std::vector<std::string>{"4", "5", "6"}));
    EXPECT_TRUE(out.take(100, "SSAYS").empty());
}

TEST_P(WorldFixture, KeptMessagesLeaveOnlyWithTheCommitOfTheTurnThatCarriesThem) {
    // The player is made without a session and persisted, so the store knows its id before
    // messages are added for it.
    Player& p = world->makeplayer("alice", "alicex", 1, 2, 3);
    const int64_t id = p.id;
    world->persist();
    // Twelve notes fill a page of ten and a second page of two.
    for (int i = 0; i < 12; ++i) store->addmessage(id, "note " + std::to_string(i));
    // Asks for two pages in a row; the first page's final "1" says another page follows.
    auto login = [&](SessionId sid) {
        world->opensession(sid);
        world->receive(sid, msg("*T2IN*2.7c\ralice\r0\r0\r0\rgood\r"));
        world->receive(sid, msg("*TRAVEL*Homestead\r"));
        world->receive(sid, msg("*MSGS*"));
        world->receive(sid, msg("*MSGS*"));
        return out.take(sid, "MSGS");
    };
    auto pages = login(100);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].fields.at(0), "10");
    EXPECT_EQ(pages[0].fields.at(1), "note 0");
    EXPECT_EQ(pages[0].fields.back(), "1");
    EXPECT_EQ(pages[1].fields, (std::vector<std::string>{"2", "note 10", "note 11", "0"}));

    // Killed before the turn's commit: the reply never left, so the messages are still kept.
    world.reset();
    world = make();
    pages = login(101);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].fields.at(1), "note 0");
    // Once persist commits the delivered pages, a third login finds nothing left.
    world->persist();
    world.reset();
    world = make();
    EXPECT_EQ(login(102).at(0).fields, (std::vector<std::string>{"0", "0"})) << "delivered and committed once";
}

TEST_P(WorldFixture, APageReadBeforeItsMessagesWereStoredIsReadAgainOnceTheyAre) {
    Player& p = world->makeplayer("alice", "alicex", 1, 2, 3);
    world->persist();
    // A mute lasting 600 seconds from now is stored directly.
    store->setsanction({p.id, "mute", int64_t(std::time(nullptr)) + 600, "loud", "host"});
    // The reads wait in a queue until the test runs them, as the reader thread would.
    std::deque<std::pair<Reader::Job, Reader::Failed>> asked;
    // Reads are queued here instead of being run, so the test decides when each one completes.
    world->onread([&](Reader::Job j, Reader::Failed f) { asked.emplace_back(std::move(j), std::move(f)); });
    auto answer = [&] {
        // Only the jobs already queued at the call are run. Reads queued while answering wait for
        // the next call.
        for (size_t n = asked.size(); n > 0; --n) {
            auto [job, failed] = std::move(asked.front());
            asked.pop_front();
            readnow(*store, job, failed);
        }
    };
    world->opensession(1);
    world->receive(1, msg("*T2IN*2.7c\ralice\r0\r0\r0\rgood\r"));
    // The WELCOME is sent only after the greeting's read completes.
    EXPECT_TRUE(out.take(1, "WELCOME").empty()) << "the greeting waits for its read";
    answer();
    EXPECT_EQ(out.take(1, "WELCOME").size(), 1u);
    // The page is asked; the mute's notice kept at the greeting leaves in a batch
    // before the page's read runs, and is stored only after it.
    world->receive(1, msg("*MSGS*"));
    // The batch holds the mute notice kept at the greeting. It is taken before the page's read
    // runs, but not yet applied to the store.
    std::optional<Batch> b = world->collect();
    ASSERT_TRUE(b);
    answer();
    // The read ran before the notice reached the store, so no page is sent yet.
    EXPECT_TRUE(out.take(1, "MSGS").empty()) << "a page that missed a message on its way to the store";
    b->apply(*store);
    // Applying the batch and reporting the commit lets the page's read run again, and this time it
    // finds the notice.
    world->committed();
    answer();
    const auto pages = out.take(1, "MSGS");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].fields.at(0), "1");
    EXPECT_NE(pages[0].fields.at(1).find("You are muted"), std::string::npos) << pages[0].fields.at(1);
}

TEST_P(WorldFixture, AHelpOrASpeedUpFinishedOnTheWatchedPlotIsPerformedByTheClientToo) {
    Player& p = playing(100);
    GameState& s = p.s;
    // The job table lets findjob turn names into job numbers.
    GameState table;
    jobslist(table);
    struct Case {
        const char* job;
        std::vector<std::string> perform;
    };
    for (const Case& c : {Case{"Extra rations", {"SPEED", "60"}}, Case{"Assist someone in need", {"HELP", "0"}},
                          Case{"Braid twine", {}}}) {
        // Two tasks are placed at 0,0,0 on plot 1.
        s.growtasks(2);
        s.tasks = 2;
        for (int i : {1, 2}) {
            s.taskplot[i] = 1;
            s.taskx[i] = s.tasky[i] = s.tasklayer[i] = 0;
        }
        s.taskjob[1] = findjob(table, "Braid twine");
        // With 500 ticks left, task 1 stays unfinished, so only task 2 finishes on the next tick.
        s.tasktime[1] = 500;
        s.taskjob[2] = findjob(table, c.job);
        // With 1 tick left, the single tick finishes task 2.
        s.tasktime[2] = 1;
        world->tick();
        auto perform = out.take(100, "PERFORM");
        if (c.perform.empty()) {
            EXPECT_TRUE(perform.empty()) << c.job;
            continue;
        }
        ASSERT_EQ(perform.size(), 1u) << c.job;
        EXPECT_EQ(perform[0].fields, c.perform) << c.job;
        // A performed job also sends one TASKS2.
        EXPECT_EQ(out.take(100, "TASKS2").size(), 1u) << c.job;
    }
}

TEST_P(WorldFixture, ASessionThatFloodsWhileItsReadWaitsIsEndedAndToldWhy) {
    world->makeplayer("alice", "alicex", 1, 2, 3);
    world->persist();
    // The greeting's read is never answered: what the session sends meanwhile is held.
    world->onread([](Reader::Job, Reader::Failed) {});
    world->opensession(1);
    world->receive(1, msg("*T2IN*2.7c\ralice\r0\r0\r0\rgood\r"));
    // maxheld requests are held without ending the session; one more ends it with a reason.
    for (size_t i = 0; i < maxheld; ++i) world->receive(1, msg("*ITEMS*"));
    EXPECT_TRUE(out.ended.empty()) << "held in order, up to the limit";
    world->receive(1, msg("*ITEMS*"));
    EXPECT_EQ(out.ended, std::vector<SessionId>{1});
    const auto ends = out.take(1, "END");
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_FALSE(ends[0].fields.empty());
    EXPECT_NE(ends[0].fields[0].find("too many requests"), std::string::npos) << ends[0].fields[0];
}

// Runs every WorldFixture test once for each store.
TW_ON_BOTH_STORES(WorldFixture);
