// The marketplace end to end: Anna, the real client headless with --service, keeps a
// store; while she oversees her plot, Bobby buys from it over the game protocol. Both
// sides move exactly once, the fee stays with the kingdom, and Anna's game hears it.

#include "harness.h"

#include "../server/harness.h"

#include "game/items.h"
#include "server/market.h"
#include "server/store.h"
#include "server/world.h"

#include <map>

using namespace twe2e;

namespace {

struct Quiet final : tw::server::Outbox {
    void send(tw::server::SessionId, const std::string&) override {}
    void end(tw::server::SessionId) override {}
    void log(const std::string&) override {}
};

/// Anna with a store building beside her storehouse that sells up to 3 of her 5 rocks
/// for 30 coins each, and Bobby; both with 500 coins.
void seed(const fs::path& data) {
    auto store = tw::server::opensqlite(data.string());
    Quiet quiet;
    tw::server::World w(*store, quiet, nullptr, 5);
    tw::server::Player& anna = w.makeplayer("anna", "Anna", 1, 2, 3);
    tw::server::Player& bob = w.makeplayer("bob", "Bobby", 1, 2, 3);
    anna.s.tile[1][5][6] = tw::server::storetile;
    tw::GameEvents none;
    tw::additem(anna.s, none, 1, "ROCK", 5 - tw::hasitem(anna.s, 1, "ROCK"));
    tw::additem(bob.s, none, 1, "ROCK", -tw::hasitem(bob.s, 1, "ROCK"));
    anna.s.coins[1] = bob.s.coins[1] = 500;
    anna.stores.push_back({1, 5, 6, "ROCK", 30, 3, 1});
    anna.dirty = bob.dirty = true;
    w.persist();
}

/// Bobby over the bare protocol: log-in, the chain, one purchase; what he was told.
std::vector<tw::server::Message> buyonce(const std::string& url) {
    const int service = std::atoi(url.substr(url.rfind(':') + 1).c_str());
    twtest::HttpAnswer a = twtest::httpget(service, "/ssl/gamein2.php?user=bob&pass=pw");
    const std::string token =
        twtest::httpget(service, "/zovazedurophp/ip.php", "Host: 127.0.0.1\r\nCookie: twlogin=" + a.setcookie + "\r\n").body;
    std::string info = twtest::httpget(service, "/zovazeduro/tidewrack2.txt").body;
    const int gameport = std::atoi(info.substr(info.find('\n') + 1).c_str());
    twtest::Game g(gameport);
    g.line();
    g.send("*T2IN*2.7c\rbob\r0\r0\r0\r" + token + "\r\n");
    EXPECT_TRUE(g.expect("WELCOME"));
    twtest::chain(g);
    g.send("*MALL*0\r\n");
    auto mall = g.expect("MALL");
    EXPECT_TRUE(mall);
    if (mall) {
        EXPECT_EQ(mall->fields, (std::vector<std::string>{"1", "ROCK", "30", "0"}));
    }
    g.seen.clear();
    g.send("*BUY*ROCK\r30\r\n");
    EXPECT_TRUE(g.expect("UPD"));
    g.send("*END*\n");
    g.closedby(3);
    return g.seen;
}

} // namespace

TEST(OnlineMarket, ABuyFromAnnasStoreMovesCoinsAndGoodsOnceAndHerGameHearsIt) {
    Server server;
    seed(server.data);
    server.adduser("anna", "pw");
    server.adduser("bob", "pw");
    server.start();
    Player anna("anna");

    const std::string script = login("pw") + "wait 3\nkey 32 0\nwait 1\nkey 40 0\nkey 13 0\nwait 3\nstate\nwait 4\nstate\n"
                               "key 27 0\nkey 38 0\nkey 13 0\nwait 1\n";
    std::vector<tw::server::Message> bobs;
    bool bought = false;
    auto lines = anna.play(server.url, script, [&](const std::string& l) {
        if (!bought && l.rfind("state ", 0) == 0) {
            bought = true;
            bobs = buyonce(server.url);
        }
        return true;
    });
    const std::string all = joined(lines);
    ASSERT_TRUE(bought) << all;

    // Anna's log-in brought her store; the sale changed its stock, her rocks and coins,
    // and she heard who bought what.
    int first = find(lines, "state ");
    ASSERT_GE(first, 0) << all;
    EXPECT_EQ(statefield({lines[size_t(first)]}, "stores"), "ROCK 5,6 30 3") << all;
    EXPECT_EQ(statefield({lines[size_t(first)]}, "coins"), "500") << all;
    EXPECT_EQ(statefield(lines, "stores"), "ROCK 5,6 30 2") << all;
    EXPECT_EQ(statefield(lines, "coins"), "528") << all;
    EXPECT_NE(statefield(lines, "inventory").find("ROCK 4"), std::string::npos) << all;
    EXPECT_GE(find(lines, "say 0 Bobby bought 1 rock from your store for 30 coins.  The kingdom took 2 coins, and 28 "
                          "coins are yours.  2 more to sell.", first),
              first)
        << all;

    // Bobby was told once, and his update carries the coins left.
    int said = 0;
    std::string coins;
    for (const auto& m : bobs) {
        if (m.tag == "SSAYS") said += m.fields.at(0) == "You bought 1 rock from Anna for 30 coins.";
        if (m.tag == "UPD") coins = m.fields.at(0);
    }
    EXPECT_EQ(said, 1) << all;
    EXPECT_EQ(coins, "470");

    // On disk: exactly one unit and 30 coins moved, 2 of them to the kingdom.
    server.stop();
    std::map<std::string, tw::server::PlayerRecord> after;
    for (auto& r : tw::server::opensqlite(server.data.string())->loadall()) after[r.account] = r;
    EXPECT_EQ(after.at("anna").coins, 528);
    EXPECT_EQ(after.at("bob").coins, 470);
    auto rocks = [](const tw::server::PlayerRecord& r) {
        double n = 0;
        for (const auto& i : r.items)
            if (i.code == "ROCK") n += i.amount;
        return n;
    };
    EXPECT_EQ(rocks(after.at("anna")), 4);
    EXPECT_EQ(rocks(after.at("bob")), 1);
    ASSERT_EQ(after.at("anna").stores.size(), 1u);
    EXPECT_EQ(after.at("anna").stores[0].stock, 2);
}
