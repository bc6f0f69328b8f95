// Account names and nicknames against each store: one folding rule (ASCII letters
// only), players known by their account's id, and nicknames given by the database so
// that two worlds on one database can never both give the same one.

#include "harness.h"
#include "outboxes.h"

#include "server/store/store.h"
#include "server/world/world.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace tw::server;
using tw::wire::Message;
using tw::wire::parseline;
using namespace std::string_literals;

namespace {

struct Heard final : twtest::Recorder {
    bool said(SessionId id, const std::string& tag, const std::string& text) const {
        auto it = got.find(id);
        if (it == got.end()) return false;
        for (const Message& m : it->second)
            if (m.tag == tag && !m.fields.empty() && m.fields[0] == text) return true;
        return false;
    }
};

struct Names : ::testing::TestWithParam<twtest::Backend> {
    twtest::TempDir dir;
    twtest::UseBackend backend;
    const bool usable = backend.start(GetParam());
    Heard out;

    void SetUp() override {
        if (!usable) GTEST_SKIP() << backend.why;
    }
    std::unique_ptr<Store> open() { return openstore(twtest::database(), dir.path); }
    std::unique_ptr<World> world(Store& s) {
        return std::make_unique<World>(s, out, [](const std::string& t, const std::string&) { return t == "good"; }, 7);
    }
};

} // namespace

TEST_P(Names, ANameWithANulOrALookAlikeNeverMakesASecondPlayerOfAnAccount) {
    auto store = open();
    auto w = world(*store);
    Player& alice = w->makeplayer("alice", "Alicia", 1, 2, 3);
    w->makeplayer("kelvin", "Kel", 1, 2, 3);
    store->setpassword("alice", "hash-a");
    store->setpassword("KELVIN", "hash-k");
    w->persist();
    const size_t players = w->playercount();

    EXPECT_EQ(w->hashof("ALICE"), "hash-a");
    EXPECT_EQ(w->player("aLiCe"), &alice);
    EXPECT_EQ(store->account("Kelvin")->id, w->player("kelvin")->id);
    const std::vector<std::string> strangers = {"alice\0"s,   "alice\0x"s, "\xE2\x84\xAA" "elvin", "alice ", " alice",
                                                "al ice",     "",          "\xC3\x81lice",         "alice\t",
                                                std::string(65, 'a')};
    for (const std::string& name : strangers) {
        EXPECT_EQ(w->hashof(name), "") << name;
        EXPECT_FALSE(store->account(name)) << name;
    }
    EXPECT_EQ(w->playercount(), players) << "no twin was made";

    // A greeting under such a name finds nobody.
    w->opensession(5);
    w->receive(5, parseline("*T2IN*2.7c\ralice\0\r0\r0\r0\rgood\r"s));
    EXPECT_TRUE(out.got[5].size() >= 2 && out.got[5][1].tag == "ERR");
    EXPECT_EQ(alice.session, SessionId(0));
    w->opensession(6);
    w->receive(6, parseline("*T2IN*2.7c\r\xE2\x84\xAA" "elvin\r0\r0\r0\rgood\r"s));
    EXPECT_TRUE(out.got[6].size() >= 2 && out.got[6][1].tag == "ERR");
    EXPECT_EQ(w->playercount(), players);
    w->persist();
    w.reset();
    w = world(*store);
    EXPECT_EQ(w->playercount(), players);
    ASSERT_NE(w->player("ALICE"), nullptr);
    EXPECT_EQ(w->player("ALICE")->nickname, "Alicia");
    EXPECT_EQ(w->player("ALICE")->s.plots, 1);
}

TEST_P(Names, OfTwoWorldsThatBothFindANicknameFreeOnlyOneGetsIt) {
    // Two worlds on one database, as two server processes: neither knows the
    // other's players, so only the database can say a nickname is taken.
    auto s1 = open();
    auto s2 = open();
    s1->setpassword("alice", "");
    s1->setpassword("bob", "");
    auto one = world(*s1);
    auto two = world(*s2);
    ASSERT_NE(one->hashof("alice"), "x");
    two->hashof("bob");
    one->opensession(1);
    one->receive(1, parseline("*T2IN*2.7c\ralice\r0\r0\r0\rgood\r"));
    two->opensession(2);
    two->receive(2, parseline("*T2IN*2.7c\rbob\r0\r0\r0\rgood\r"));
    one->receive(1, parseline("*SETUP*Sunny\r1\r2\r3\r"));
    two->receive(2, parseline("*SETUP*SUNNY\r1\r2\r3\r"));
    EXPECT_TRUE(out.said(1, "WELCOME", "Sunny"));
    EXPECT_TRUE(out.said(2, "ERR", "That nickname is already taken.  Please choose another one."));
    EXPECT_FALSE(out.said(2, "WELCOME", "SUNNY"));
    one->persist();
    two->persist();
    // The loser chooses again.
    two->receive(2, parseline("*SETUP*Rainy\r1\r2\r3\r"));
    EXPECT_TRUE(out.said(2, "WELCOME", "Rainy"));
    two->persist();
    EXPECT_FALSE(s1->claimnickname(s1->account("bob")->id, "sunny"));
    EXPECT_TRUE(s1->claimnickname(s1->account("alice")->id, "Sunny")) << "a player's own nickname again";
}

// The claim goes to the database off the loop. While it is out, a second *SETUP* of
// the session starts no second claim; a claim whose session ended meanwhile still makes
// the kingdom, and the next log-in finds it.
TEST_P(Names, ASetUpGoesOnWhenItsClaimComesBack) {
    auto store = open();
    store->setpassword("alice", "");
    store->setpassword("bob", "");
    auto w = world(*store);
    // The reads wait here until the test answers them, one at a time in order.
    std::deque<Reader::Job> asked;
    w->onread([&](Reader::Job job, Reader::Failed) { asked.push_back(std::move(job)); });
    auto answer = [&] {
        ASSERT_FALSE(asked.empty());
        Reader::Job job = std::move(asked.front());
        asked.pop_front();
        job(*store)();
    };
    auto greeted = [&](SessionId id, const std::string& account) {
        w->hashof(account);
        w->opensession(id);
        w->receive(id, parseline("*T2IN*2.7c\r" + account + "\r0\r0\r0\rgood\r"));
        while (!asked.empty()) answer();
    };
    greeted(1, "alice");
    w->receive(1, parseline("*SETUP*Sunny\r1\r2\r3\r"));
    w->receive(1, parseline("*SETUP*Rainy\r1\r2\r3\r"));
    ASSERT_EQ(asked.size(), 1u) << "one claim at a time";
    EXPECT_FALSE(out.said(1, "WELCOME", "Sunny")) << "not before the database gave the nickname";
    answer();
    EXPECT_TRUE(out.said(1, "WELCOME", "Sunny"));
    EXPECT_FALSE(out.said(1, "WELCOME", "Rainy"));
    EXPECT_TRUE(asked.empty()) << "the second *SETUP* claimed nothing";

    greeted(2, "bob");
    w->receive(2, parseline("*SETUP*Bobby\r1\r2\r3\r"));
    ASSERT_EQ(asked.size(), 1u);
    w->closesession(2);
    answer();
    EXPECT_EQ(w->player("bob")->nickname, "Bobby");
    greeted(3, "bob");
    EXPECT_TRUE(out.said(3, "WELCOME", "Bobby")) << "the next log-in finds the kingdom";
    w->persist();
    w.reset();
    w = world(*store);
    ASSERT_NE(w->player("bob"), nullptr);
    EXPECT_EQ(w->player("bob")->nickname, "Bobby");
}

TW_ON_BOTH_STORES(Names);
