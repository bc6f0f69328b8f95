#pragma once
// Two server processes on one PostgreSQL database, each running half of the accounts
// (--shard 1/2 and 2/2), for the tests of one world across processes. The tests skip
// without PostgreSQL.

#include "harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace twtest {

struct TwoProcesses : ::testing::Test {
    TempDir dir1, dir2;
    UseBackend backend;
    std::unique_ptr<Server> one, two;

    void SetUp() override {
        if (!backend.start(Backend::PostgreSQL)) GTEST_SKIP() << backend.why;
    }
    /// The arguments of process `k` of two, after `more`.
    static std::vector<std::string> shard(int k, std::vector<std::string> more = {}) {
        more.insert(more.end(), {"--shard", std::to_string(k) + "/2"});
        return more;
    }
    /// Starts both with a tick of `tickms`.
    void start(int tickms = 50) {
        one = std::make_unique<Server>(dir1.path, tickms, shard(1));
        two = std::make_unique<Server>(dir2.path, tickms, shard(2));
    }
    /// New accounts "alice" (the first process's) and "bob" (the second's), both
    /// processes started, and each set up as Alice and Bobby up to the plot.
    std::pair<std::unique_ptr<Game>, std::unique_ptr<Game>> newpair() {
        for (const char* n : {"alice", "bob"}) adduser(dir1.path, n, "pw");
        start();
        auto alice = newplayer(*one, "alice", "pw", "Alice");
        chain(*alice);
        auto bob = newplayer(*two, "bob", "pw", "Bobby");
        chain(*bob);
        return {std::move(alice), std::move(bob)};
    }
    /// A stored player (password "pw") logged in and greeted, up to the plot.
    static std::unique_ptr<Game> enter(Server& s, const std::string& account) {
        auto g = greet(s, account, login(s, account, "pw"));
        EXPECT_TRUE(g->expect("WELCOME"));
        chain(*g);
        return g;
    }
};

} // namespace twtest
