// kill -9 of two server processes sharing one PostgreSQL database, again and again,
// while a purchase, an attack and a cart are on their way between them. After the
// last restart, once everything on the way has arrived, nothing was made or lost: the
// goods and coins of each pair of players add up as the steps that happened say.

#include "harness.h"
#include "holdings.h"
#include "outboxes.h"

#include "game/items.h"
#include "server/net/loop.h"
#include "server/store/store.h"
#include "server/world/world.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <random>

using namespace twtest;

namespace {

/// Each pair has a player on each process: Alice sells to Bob, Carol attacks Dave,
/// Erin sends carts to Frank. Accounts 1, 3 and 5 are the first process's.
const char* const accounts[] = {"alice", "bob", "carol", "dave", "erin", "frank"};

void prepare() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    auto store = tw::server::openpostgres(database());
    Quiet quiet;
    tw::server::World w(*store, quiet, nullptr, 5);
    tw::GameEvents none;
    for (const char* account : accounts) {
        std::string nick = account;
        nick[0] = char(nick[0] - 'a' + 'A');
        tw::server::Player& p = w.makeplayer(account, nick, 1, 2, 3);
        tw::GameState& s = p.s;
        for (int i = 1; i <= s.items; ++i) s.itemamount[i] = 0;
        p.lands.shields[1] = {};
        s.plotprotected[1] = 0;
        const std::string a = account;
        auto give = [&](const char* code, double n) { tw::additem(s, none, 1, code, n); };
        if (a == "alice") {
            give("ROCK", 500);
            s.tile[1][3][4] = tw::server::storetile;
            p.stores.push_back({1, 3, 4, "ROCK", 25, 1000, 1});
        }
        if (a == "bob") s.coins[1] = 100000;
        if (a == "carol") give("KNIGHT", 200);
        if (a == "dave") give("ROCK", 100000);
        if (a == "erin") {
            give("CART", 200);
            give("HORSE", 2);
            give("ROCK", 1000);
        }
        p.dirty = true;
    }
    w.persist();
    for (const char* who : accounts) store->setpassword(who, tw::server::hashpassword("pw", true));
}

} // namespace

TEST(CrossingKill, KillNineAtAnyStepOfAPurchaseAnAttackAndACartMakesAndLosesNothing) {
    UseBackend backend;
    if (!backend.start(Backend::PostgreSQL)) GTEST_SKIP() << backend.why;
    prepare();
    const auto before = holdings();
    TempDir dirs[2];
    std::unique_ptr<Server> procs[2];
    auto start = [&](int k) {
        procs[k] = std::make_unique<Server>(dirs[k].path, 5,
                                            std::vector<std::string>{"--shard", std::to_string(k + 1) + "/2"});
    };
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const double started = now();
    int rounds = 0, kills = 0;
    for (const double end = now() + 6; now() < end; ++rounds) {
        for (int k : {0, 1})
            if (!procs[k]) start(k);
        // Each asks for one thing on its own process; its other half happens on the other.
        std::vector<std::pair<std::unique_ptr<Game>, std::string>> asks;
        asks.emplace_back(greet(*procs[1], "bob", login(*procs[1], "bob", "pw")), "*BUY*ROCK\r25\r\n");
        asks.emplace_back(greet(*procs[0], "carol", login(*procs[0], "carol", "pw")),
                          "*ATTACK*Homestead of Dave\r2\r5\r5\r1\r\n");
        asks.emplace_back(greet(*procs[0], "erin", login(*procs[0], "erin", "pw")),
                          "*CART*Homestead of Frank\rROCK\r1\r5\r5\r1\r\n");
        for (auto& [g, ask] : asks) {
            ASSERT_TRUE(g->expect("WELCOME"));
            g->send("*TRAVEL*Homestead\r\n" + ask);
        }
        // The kill falls anywhere: before, during or after any of the three steps.
        const double wait = double(rng() % 40000) / 1e6;
        for (const double until = now() + wait; now() < until;) {
        }
        const int which = int(rng() % 3);
        for (int k : {0, 1})
            if (which == 2 || which == k) {
                ASSERT_EQ(procs[k]->stop(SIGKILL), -1);
                procs[k].reset();
                ++kills;
            }
    }
    // Both run again until nothing is on the way: no transfer, no cart on the road.
    for (int k : {0, 1})
        if (!procs[k]) start(k);
    PgSchema& db = *backend.schema;
    auto settled = [&] {
        auto h = holdings();
        return db.value("SELECT count(*) FROM " + db.name + ".transfers") == "0" && h["erin"].lands.find("C ") == std::string::npos &&
               h["erin"].lands.find("A ") == std::string::npos && h["carol"].lands.find("A ") == std::string::npos &&
               h["bob"].escrows.empty();
    };
    const double draining = now();
    while (!settled() && now() < draining + 10) usleep(50000);
    for (auto& p : procs) p.reset();
    ASSERT_TRUE(settled()) << "something is still on the way";

    auto after = holdings();
    auto was = before;
    // The purchases: every rock that left Alice's store is Bob's, paid once.
    const double sold = was["alice"].goods["ROCK"] - after["alice"].goods["ROCK"];
    EXPECT_EQ(after["bob"].goods["ROCK"], sold);
    EXPECT_EQ(after["bob"].goods["COIN"], was["bob"].goods["COIN"] - 25 * sold);
    EXPECT_EQ(after["alice"].goods["COIN"], was["alice"].goods["COIN"] + 24 * sold);
    EXPECT_EQ(after["alice"].stock, was["alice"].stock - int64_t(sold));
    // The attacks: what Dave lost Carol has; only knights are spent.
    auto attacked = together(after, "carol", "dave"), before2 = together(was, "carol", "dave");
    const double knights = before2["KNIGHT"] - attacked["KNIGHT"];
    attacked.erase("KNIGHT");
    before2.erase("KNIGHT");
    EXPECT_EQ(attacked, before2);
    const double raided = was["dave"].goods["ROCK"] - after["dave"].goods["ROCK"];
    EXPECT_GE(knights, 0);
    // The carts: every rock that left Erin is Frank's.
    EXPECT_EQ(together(after, "erin", "frank"), together(was, "erin", "frank"));
    const double carted = after["frank"].goods["ROCK"];
    EXPECT_GT(sold + raided + carted, 0) << "something happened at all";
    std::printf("%d rounds, %d kills in %.1f s (drained in %.1f s): %.0f rocks sold, %.0f raided, %.0f carted\n", rounds,
                kills, now() - started, now() - draining, sold, raided, carted);
}
