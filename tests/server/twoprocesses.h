#pragma once
// Two server processes on one PostgreSQL database, each running half of the accounts
// (--shard 1/2 and 2/2), for the tests of one world across processes. The tests skip
// without PostgreSQL.

#include "harness.h"

#include <gtest/gtest.h>

#include <memory>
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
    /// A stored player (password "pw") logged in and greeted, up to the plot.
    static std::unique_ptr<Game> enter(Server& s, const std::string& account) {
        auto g = greet(s, account, login(s, account, "pw"));
        EXPECT_TRUE(g->expect("WELCOME"));
        chain(*g);
        return g;
    }
    /// Every "*SAY*" within `seconds`.
    static std::vector<Message> says(Game& g, double seconds) {
        std::vector<Message> out;
        for (double end = now() + seconds; now() < end;)
            if (auto m = g.expect("SAY", end - now())) out.push_back(*m);
        return out;
    }
};

} // namespace twtest
