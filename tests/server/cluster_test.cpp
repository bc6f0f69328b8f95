// Two server processes sharing one PostgreSQL database, each running half of the
// accounts: a player who greets the wrong one is sent to the right game port, and chat
// (channel lines, whispers and their replies) reaches players of the other process.

#include "harness.h"

#include <gtest/gtest.h>

using namespace twtest;

namespace {

struct TwoProcesses : ::testing::Test {
    TempDir dir1, dir2;
    UseBackend backend;
    std::unique_ptr<Server> one, two;

    void SetUp() override {
        if (!backend.start(Backend::PostgreSQL)) GTEST_SKIP() << backend.why;
        // Account numbers 1 and 3 belong to the first process, 2 and 4 to the second.
        for (const char* n : {"alice", "bob", "carol", "dave"}) adduser(dir1.path, n, "pw");
        one = std::make_unique<Server>(dir1.path, 50, std::vector<std::string>{"--shard", "1/2"});
        two = std::make_unique<Server>(dir2.path, 50, std::vector<std::string>{"--shard", "2/2"});
    }
    /// Every "*SAY*" within `seconds`.
    static std::vector<Message> says(Game& g, double seconds) {
        std::vector<Message> out;
        for (double end = now() + seconds; now() < end;)
            if (auto m = g.expect("SAY", end - now())) out.push_back(*m);
        return out;
    }
};

} // namespace

TEST_F(TwoProcesses, AWhisperAndAChannelLineCrossToTheOtherProcess) {
    // Bob belongs to the second process: the first one names its game port.
    {
        auto wrong = greet(*one, "bob", login(*one, "bob", "pw"));
        auto err = wrong->expect("ERR");
        ASSERT_TRUE(err);
        EXPECT_EQ(err->fields.at(0), "Your kingdom is kept by another game server: connect to 127.0.0.1, game port " +
                                         std::to_string(two->game) + ".");
        EXPECT_TRUE(wrong->closedby());
    }
    auto alice = newplayer(*one, "alice", "pw", "Alice");
    auto bob = newplayer(*two, "bob", "pw", "Bobby");
    auto carol = newplayer(*one, "carol", "pw", "Carol");
    // A nickname is taken across processes too.
    {
        auto d = greet(*two, "dave", login(*two, "dave", "pw"));
        ASSERT_TRUE(d->expect("SETUP"));
        d->send("*SETUP*alice\r1\r2\r3\r\n");
        auto err = d->expect("ERR");
        ASSERT_TRUE(err);
        EXPECT_EQ(err->fields.at(0), "That nickname is already taken.  Please choose another one.");
    }

    alice->send("*SAY*3\r/w bobby psst\r\n");
    auto heard = bob->expect("SAY");
    ASSERT_TRUE(heard) << "the whisper crossed";
    EXPECT_EQ(heard->fields, (std::vector<std::string>{"Alice", "0", "/W psst"}));
    bob->send("*SAY*3\r/r Alice and to you\r\n");
    heard = alice->expect("SAY");
    ASSERT_TRUE(heard) << "the reply crossed back";
    EXPECT_EQ(heard->fields, (std::vector<std::string>{"Bobby", "0", "/R and to you"}));
    EXPECT_TRUE(says(*carol, 0.3).empty()) << "nobody else hears a whisper";

    // A channel line reaches everyone on both processes, once, and not its sender.
    bob->send("*SAY*7\rhello all\r\n");
    for (Game* g : {alice.get(), carol.get()}) {
        auto got = says(*g, 0.5);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].fields, (std::vector<std::string>{"Bobby", "7", "hello all"}));
    }
    EXPECT_TRUE(says(*bob, 0.2).empty());

    // Once Bob has gone, a whisper to him is answered as for anyone away.
    bob.reset();
    for (double end = now() + 5; now() < end;) {
        alice->send("*SAY*3\r/w Bobby still there?\r\n");
        auto note = alice->expect("SSAYS", 0.5);
        if (note && note->fields.at(0) == "Nobody named Bobby is online.") return;
    }
    ADD_FAILURE() << "the whisper to a player gone still went out";
}
