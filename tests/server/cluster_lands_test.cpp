// Lands across two server processes sharing one PostgreSQL database: the land list
// holds both processes' lands, a settled plot's name is one player's across both, and
// an attack and a cart on the land of the other process's player reach it and come back
// with their outcome, each once.

#include "holdings.h"
#include "outboxes.h"
#include "twoprocesses.h"

#include "game/items.h"
#include "server/net/loop.h"
#include "server/store/store.h"
#include "server/world/world.h"

#include <sodium.h>

#include <gtest/gtest.h>

using namespace twtest;

namespace {

/// Alice (account 1) and Carol (3) belong to the first process, Bobby (2) to the second.
struct LandsAcross : TwoProcesses {
    void SetUp() override {
        TwoProcesses::SetUp();
        if (IsSkipped()) return;
        if (sodium_init() < 0) throw std::runtime_error("libsodium");
    auto store = tw::server::openpostgres(database());
        Quiet quiet;
        tw::server::World w(*store, quiet, nullptr, 3);
        tw::GameEvents none;
        for (const auto& [account, nick] : std::vector<std::pair<std::string, std::string>>{
                 {"alice", "Alice"}, {"bob", "Bobby"}, {"carol", "Carol"}}) {
            tw::server::Player& p = w.makeplayer(account, nick, 1, 2, 3);
            tw::GameState& s = p.s;
            // Everything settling takes, a knight, a cart with its horse and rocks.
            for (const auto& [code, n] : std::map<std::string, double>{{"LUMBER", 10}, {"BRICK", 5}, {"CART", 2},
                                                                      {"HORSE", 3}, {"S.HAMMER", 5}, {"SHINGLES", 5},
                                                                      {"KNIGHT", 1}, {"ROCK", 50}})
                tw::additem(s, none, 1, code, n - tw::hasitem(s, 1, code));
            s.energy[1] = 200;
            s.workers[1] = s.maxworkers[1] = s.freeworkers[1] = 4;
            if (nick != "Carol") {
                // Open to attacks (Carol keeps the newcomer's protection).
                p.lands.shields[1] = {};
                s.plotprotected[1] = 0;
            }
            p.dirty = true;
        }
        w.persist();
        for (const char* who : {"alice", "bob", "carol"}) store->setpassword(who, tw::server::hashpassword("pw", true));
        start(5);
    }
    /// The *LAND* page from 0, asked again until it is `want` (another process's news
    /// takes a moment) or 5 s have passed.
    static std::vector<std::string> lands(Game& g, const std::vector<std::string>& want) {
        std::vector<std::string> got;
        for (double end = now() + 5; now() < end;) {
            g.send("*LAND*0\r\n");
            auto m = g.expect("LAND");
            if (!m) break;
            got = m->fields;
            if (got == want) break;
            usleep(20000);
        }
        return got;
    }
    static std::string answer(Game& g, const std::string& m, const std::string& tag = "SSAYS", double seconds = 5) {
        if (!m.empty()) g.send(m + "\n");
        auto r = g.expect(tag, seconds);
        return r && !r->fields.empty() ? r->fields[0] : "(none)";
    }
};

const char* const founded = "A storehouse has been built on a new plot of land.";
const char* const taken = "That name is already taken by another land.  Please choose another one.";

} // namespace

TEST_F(LandsAcross, TheLandListAndSettledNamesAreOneWorld) {
    auto alice = enter(*one, "alice");
    auto bob = enter(*two, "bob");
    // Every process lists every land in the same order, the asker's own marked.
    EXPECT_EQ(lands(*alice, {"3", "!Homestead of Alice", "0", "Homestead of Bobby", "0", "Homestead of Carol", "1", "0"}),
              (std::vector<std::string>{"3", "!Homestead of Alice", "0", "Homestead of Bobby", "0", "Homestead of Carol",
                                        "1", "0"}));
    EXPECT_EQ(lands(*bob, {"3", "Homestead of Alice", "0", "!Homestead of Bobby", "0", "Homestead of Carol", "1", "0"}),
              (std::vector<std::string>{"3", "Homestead of Alice", "0", "!Homestead of Bobby", "0", "Homestead of Carol",
                                        "1", "0"}));

    // Bob's protection, and Alice's new plot, reach the other process's list.
    EXPECT_EQ(answer(*bob, "*PROT*").rfind("This plot is now protected for", 0), 0u);
    EXPECT_EQ(answer(*alice, "*SETTLE*Riverside\r5\r5\r1\r", "SSAYS2"), founded);
    const std::vector<std::string> after{"4", "Homestead of Alice", "0", "Riverside", "0", "!Homestead of Bobby", "1",
                                         "Homestead of Carol", "1", "0"};
    EXPECT_EQ(lands(*bob, after), after);
    EXPECT_EQ(answer(*alice, "*ATTACK*Homestead of Bobby\r2\r5\r5\r1\r"), "That land is protected from attacks.");

    // The name is Alice's on both processes; one the database gave out a moment ago
    // (the other process has not told of it yet) is refused there too.
    EXPECT_EQ(answer(*bob, "*SETTLE*RIVERSIDE\r5\r5\r1\r"), taken);
    ASSERT_TRUE(backend.schema->exec("INSERT INTO " + backend.schema->name + ".landnames VALUES ('seaside', 1)"));
    EXPECT_EQ(answer(*bob, "*SETTLE*Seaside\r5\r5\r1\r"), taken);
    auto plist = bob->expect("PLIST2", 0.2);
    EXPECT_FALSE(plist) << "no plot was made";
    EXPECT_EQ(answer(*bob, "*SETTLE*Hillside\r5\r5\r1\r", "SSAYS2"), founded);
    EXPECT_EQ(answer(*alice, "*SETTLE*hillSIDE\r5\r5\r1\r"), taken);

    // A process started afresh reads the others' lands from the database.
    ASSERT_EQ(one->stop(SIGKILL), -1);
    one = std::make_unique<Server>(dir1.path, 5, shard(1));
    auto again = enter(*one, "alice");
    const std::vector<std::string> all{"5", "!Homestead of Alice", "0", "!Riverside", "0", "Homestead of Bobby", "1",
                                       "Hillside", "0", "Homestead of Carol", "1", "0"};
    EXPECT_EQ(lands(*again, all), all);
    // A name a process claimed but never stored a plot of is free once it started again.
    // (Bob's kingdom grew a stage with his last plot: that report may come first.)
    bob->send("*SETTLE*Seaside\r5\r5\r1\r\n");
    std::string heard;
    for (double end = now() + 5; now() < end && heard != founded;) heard = answer(*bob, "", "SSAYS2", end - now());
    EXPECT_EQ(heard, founded);
}

TEST_F(LandsAcross, AnAttackAndACartReachTheOtherProcessAndComeBackOnce) {
    const auto before = holdings();
    auto alice = enter(*one, "alice");
    auto bob = enter(*two, "bob");
    // Carol, on Alice's process, is protected from Bob's.
    EXPECT_EQ(answer(*bob, "*ATTACK*Homestead of Carol\r2\r5\r5\r1\r"), "That land is protected from attacks.");
    EXPECT_EQ(answer(*bob, "*CART*Homestead of Carol\rROCK\r5\r5\r5\r1\r"),
              "That land cannot receive transports while it has protected status.");

    // Bob's land is open and undefended: the knight carries back a quarter of the
    // likeliest goods there, at most 25, and both hear it as on one process.
    alice->send("*ATTACK*Homestead of Bobby\r2\r5\r5\r1\r\n");
    const std::string told = answer(*bob, "", "SSAYS2");
    EXPECT_EQ(told.rfind("A knight sent by Alice raided Homestead", 0), 0u) << told;
    const std::string raid = answer(*alice, "", "SSAYS2");
    EXPECT_EQ(raid.rfind("Your knight raided Homestead of Bobby", 0), 0u) << raid;
    auto knight = std::find_if(alice->seen.begin(), alice->seen.end(),
                               [](auto& m) { return m.tag == "ADD" && m.fields.at(0) == "KNIGHT"; });
    ASSERT_NE(knight, alice->seen.end());
    EXPECT_EQ(knight->fields.at(1), "-1") << "the knight left at once";

    // A cart with 10 rocks: gone from Alice at once, at Bob's after its time on the road.
    EXPECT_EQ(answer(*alice, "*CART*Homestead of Bobby\rROCK\r10\r5\r5\r1\r", "SSAYS4"),
              "A cart left for Homestead of Bobby with 10 rocks.  It will arrive in 5 minutes.");
    EXPECT_EQ(answer(*bob, "", "SSAYS2", 10), "A cart from Alice has arrived at Homestead with 10 rocks.");
    EXPECT_EQ(answer(*alice, "", "SSAYS2", 10), "Your cart has reached Homestead of Bobby with 10 rocks.");

    // Killed at once, the database holds what both were told, and nothing is left on the way.
    one.reset();
    two.reset();
    const auto after = holdings();
    auto was = together(before, "alice", "bob"), is = together(after, "alice", "bob");
    // The knight went; whether it came home is the attacker's roll.
    EXPECT_LE(is["KNIGHT"], was["KNIGHT"]);
    is.erase("KNIGHT");
    was.erase("KNIGHT");
    EXPECT_EQ(is, was) << "what the raid took is what Alice has, and the cart's rocks are Bob's";
    EXPECT_EQ(after.at("alice").lands.find("\nA "), std::string::npos) << after.at("alice").lands;
    EXPECT_EQ(backend.schema->value("SELECT count(*) FROM " + backend.schema->name + ".transfers"), "0");
}
