// Lands through the protocol: the real server on loopback, players who hold troops,
// carts and goods (written into its store between two runs), attacks, carts, settling
// and hostile fields.

#include "harness.h"
#include "landstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace twtest;
using tw::server::PlayerRecord;

namespace {

struct LiveLands : ::testing::Test {
    TempDir dir;
    std::unique_ptr<Server> server;

    /// Alice holds a knight, a pikeman, a cart, two horses and rocks; Bob's land is open
    /// and undefended with 200 rocks; Carol's is open behind two walls.
    void SetUp() override {
        for (const char* n : {"alice", "bob", "carol"}) adduser(dir.path, n, "pw");
        server = std::make_unique<Server>(dir.path, 5);
        for (const auto& [account, nick] : std::vector<std::pair<std::string, std::string>>{
                 {"alice", "Alice"}, {"bob", "Bobby"}, {"carol", "Carol"}}) {
            auto g = newplayer(*server, account, "pw", nick);
            g->send("*END*\n");
            ASSERT_TRUE(g->closedby());
        }
        ASSERT_EQ(server->stop(SIGTERM), 0);
        armies(dir.path, "alice", "carol");
        server = std::make_unique<Server>(dir.path, 5);
    }

    std::unique_ptr<Game> in(const std::string& account, std::map<std::string, double>* items = nullptr) {
        auto g = greet(*server, account, login(*server, account, "pw"));
        EXPECT_TRUE(g->expect("WELCOME"));
        chain(*g, items);
        return g;
    }
    /// Sends `m` and returns the text of the first notice of `tag` that follows.
    static std::string answer(Game& g, const std::string& m, const std::string& tag = "SSAYS", double seconds = 5) {
        if (!m.empty()) g.send(m + "\n");
        auto r = g.expect(tag, seconds);
        return r && !r->fields.empty() ? r->fields[0] : "(none)";
    }
};

} // namespace

TEST_F(LiveLands, AttacksOnDefendedAndUndefendedLandsAndACartArriving) {
    auto alice = in("alice");
    std::map<std::string, double> bobs;
    auto bob = in("bob", &bobs);
    ASSERT_EQ(bobs["ROCK"], 200);

    alice->send("*LAND*0\r\n");
    auto land = alice->expect("LAND");
    ASSERT_TRUE(land);
    EXPECT_EQ(land->fields, (std::vector<std::string>{"3", "!Homestead of Alice", "1", "Homestead of Bobby", "0",
                                                      "Homestead of Carol", "0", "0"}));

    // Behind two walls a pikeman has no chance; Carol is away and reads of it later.
    EXPECT_EQ(answer(*alice, "*ATTACK*Homestead of Carol\r1\r5\r5\r1\r", "SSAYS2"),
              "Your pikeman was driven off by the defenses of Homestead of Carol and taken prisoner.");
    // Sending an attack ended Alice's own protection.
    alice->send("*LAND*0\r\n");
    EXPECT_EQ(alice->expect("LAND")->fields.at(2), "0");

    // Bob's open land: the knight brings back a quarter of his rocks, at most 25.
    const std::string raid = answer(*alice, "*ATTACK*Homestead of Bobby\r2\r5\r5\r1\r", "SSAYS2");
    EXPECT_EQ(raid.rfind("Your knight raided Homestead of Bobby and carried back 25 rocks.", 0), 0u) << raid;
    EXPECT_EQ(answer(*bob, "", "SSAYS2"), "A knight sent by Alice raided Homestead and carried off 25 rocks.");
    auto add = std::find_if(bob->seen.begin(), bob->seen.end(),
                            [](auto& m) { return m.tag == "ADD" && m.fields.at(0) == "ROCK"; });
    ASSERT_NE(add, bob->seen.end());
    EXPECT_EQ(add->fields.at(1), "-25");

    // A cart with 10 rocks: gone from Alice at once, at Bob's after its time on the road.
    alice->send("*CART*Homestead of Bobby\rROCK\r10\r5\r5\r1\r\n");
    auto left = alice->expect("ADD");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->fields.at(1), "-10");
    EXPECT_EQ(answer(*bob, "", "SSAYS2", 10), "A cart from Alice has arrived at Homestead with 10 rocks.");
    EXPECT_EQ(answer(*alice, "", "SSAYS2", 10), "Your cart has reached Homestead of Bobby with 10 rocks.");

    // What the players were told is on disk: killed at once, the server still has it.
    server->stop(SIGKILL);
    server = std::make_unique<Server>(dir.path, 5);
    std::map<std::string, double> after;
    auto bob2 = in("bob", &after);
    EXPECT_EQ(after["ROCK"], 185);
    auto carol = greet(*server, "carol", login(*server, "carol", "pw"));
    ASSERT_TRUE(carol->expect("WELCOME"));
    carol->send("*TRAVEL*Homestead\r\n");
    ASSERT_TRUE(carol->expect("PLOT"));
    carol->send("*MSGS*\n");
    auto msgs = carol->expect("MSGS");
    ASSERT_TRUE(msgs);
    EXPECT_EQ(msgs->fields, (std::vector<std::string>{"1", "A pikeman sent by Alice was driven off by the defenses of Homestead.", "0"}));
}

TEST_F(LiveLands, HostileFieldsAreRefusedAndChangeNothing) {
    std::map<std::string, double> before;
    auto alice = in("alice", &before);
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"*ATTACK*Homestead of Nobody\r2\r5\r5\r1\r", "There is no land of that name."},
        {"*ATTACK*Homestead of Bobby\r-2\r5\r5\r1\r", "That attack was not understood."},
        {"*ATTACK*Homestead of Bobby\r2\r5\r-5\r1\r", "That place is not on your plot."},
        {"*ATTACK*Homestead of Bobby\r2\r5\r5\r", "That attack was not understood."},
        {"*ATTACK*!Homestead of Alice\r2\r5\r5\r1\r", "You can not attack your own land."},
        {"*CART*Homestead of Bobby\rROCK\r-10\r5\r5\r1\r", "Invalid amount.  The amount must be between 1 and 50."},
        {"*CART*Homestead of Bobby\rROCK\r1e3\r5\r5\r1\r", "Invalid amount.  The amount must be between 1 and 50."},
        {"*CART*Homestead of Bobby\rCART\r1\r5\r5\r1\r", "Carts may not send other carts."},
        {"*CART*Homestead of Bobby\rHORSE\r2\r5\r5\r1\r", "Invalid amount.  The amount must be between 1 and 1."},
        {"*CART*Homestead of Bobby\rCOIN\r100\r5\r5\r1\r", "You have none of that to send."},
        {"*CART*\rROCK\r10\r5\r5\r1\r", "There is no land of that name."},
        {"*SETTLE*Evil\x07Name\r5\r5\r1\r", "Plot names may only contain letters and digits."},
        {"*SETTLE*Homestead\r5\r5\r1\r", "That name is already taken by another land.  Please choose another one."},
        {"*SETTLE*Riverside\r5\r5\r1\r", "Settling needs a storehouse to leave from, 50 food energy, 4 lumber"},
        // Another player's plot can not be overseen, so nothing can be taken from its tiles.
        {"*TRAVEL*Homestead of Bobby\r", "You can only oversee your own plots."},
    };
    for (const auto& [m, why] : refused) {
        const std::string got = answer(*alice, m);
        EXPECT_EQ(got.rfind(why, 0), 0u) << m << "\n" << got;
    }
    alice->send("*ITEMS2*\n");
    auto items = alice->expect("ITEMS2");
    ASSERT_TRUE(items);
    EXPECT_EQ(itemsof(*items), before);
    // Nothing reached Bob.
    std::map<std::string, double> bobs;
    auto bob = in("bob", &bobs);
    EXPECT_EQ(bobs["ROCK"], 200);
}
