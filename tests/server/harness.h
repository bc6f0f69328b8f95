#pragma once
// The server tests' harness: the loopback client (loopback.h) and what checks with
// GoogleTest: the fixtures run on both stores, and a player's way in, step by step.

#include "loopback.h"

#include <gtest/gtest.h>

namespace twtest {

inline std::string backendname(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

/// Runs a parametrised fixture's tests once on each store.
#define TW_ON_BOTH_STORES(fixture)                                                                                  \
    INSTANTIATE_TEST_SUITE_P(Store, fixture,                                                                       \
                             ::testing::Values(twtest::Backend::SQLite, twtest::Backend::PostgreSQL),             \
                             twtest::backendname)

/// A fixture run once on each store: a data folder, the store chosen for the test, and
/// the server when the test starts one. A store that cannot be reached skips the test:
/// a derived SetUp() calls this one first and returns when IsSkipped().
struct OnEachStore : ::testing::TestWithParam<Backend> {
    TempDir dir;
    UseBackend backend;
    std::unique_ptr<Server> server;

    void SetUp() override {
        if (!backend.start(GetParam())) GTEST_SKIP() << backend.why;
    }
};

/// Connects to the game port, checks the handshake question, sends the greeting.
inline std::unique_ptr<Game> greet(int game, const std::string& account, const std::string& token) {
    auto g = std::make_unique<Game>(game);
    EXPECT_EQ(g->line(), "T2heck?");
    g->send("*T2IN*2.7c\r" + account + "\r0\r0\r0\r" + token + "\r\n");
    return g;
}
inline std::unique_ptr<Game> greet(const Server& s, const std::string& account, const std::string& token) {
    return greet(s.game, account, token);
}

/// Log-in, greeting and set-up of a new player, up to the plot list.
inline std::unique_ptr<Game> newplayer(const Server& s, const std::string& account, const std::string& password,
                                       const std::string& nick) {
    auto g = greet(s, account, login(s, account, password));
    EXPECT_TRUE(g->expect("SETUP"));
    g->send("*SETUP*" + nick + "\r1\r2\r3\r\n");
    EXPECT_TRUE(g->expect("WELCOME"));
    EXPECT_TRUE(g->expect("PLIST"));
    return g;
}

/// Every "*SAY*" that arrives within `seconds`.
inline std::vector<Message> says(Game& g, double seconds) {
    std::vector<Message> out;
    for (double end = now() + seconds; now() < end;)
        if (auto m = g.expect("SAY", end - now())) out.push_back(*m);
    return out;
}

/// The log-in chain after the plot list: returns the plot.
inline Plot chain(Game& g, std::map<std::string, double>* items = nullptr) {
    g.send("*TRAVEL*Homestead\r\n");
    auto plot = g.expect("PLOT");
    EXPECT_TRUE(plot);
    g.send("*ITEMS*\n");
    auto it = g.expect("ITEMS");
    EXPECT_TRUE(it);
    if (items && it) *items = itemsof(*it);
    for (const char* tag : {"TASKS", "SALES", "QUESTS"}) {
        g.send(std::string("*") + tag + "*\n");
        EXPECT_TRUE(g.expect(tag)) << tag;
    }
    g.send("*MSGS*\n");
    auto m = g.expect("MSGS");
    EXPECT_TRUE(m);
    return plot ? readplot(*plot) : Plot{};
}

} // namespace twtest
