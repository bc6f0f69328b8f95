// The marketplace end to end: Anna and Bobby, two real clients headless with --service,
// against the real server. Anna sets up a store in its menu; Bobby finds it in the
// marketplace and buys with Shift+Enter. Coins and goods move exactly once, the fee
// stays with the kingdom, and both games hear it.

#include "harness.h"

#include "../server/harness.h"
#include "../server/outboxes.h"

#include "game/items.h"
#include "server/rules/market.h"
#include "server/store/store.h"
#include "server/world/world.h"

#include <algorithm>
#include <map>

using namespace twe2e;

namespace {

/// Anna with a store building beside her storehouse, nothing set up in it, and only
/// 5 rocks in her inventory; Bobby with no rocks. Both with 500 coins.
void seed(const fs::path& data) {
    auto store = tw::server::opensqlite(data.string());
    twtest::Quiet quiet;
    tw::server::World w(*store, quiet, nullptr, 5);
    tw::server::Player& anna = w.makeplayer("anna", "Anna", 1, 2, 3);
    tw::server::Player& bob = w.makeplayer("bob", "Bobby", 1, 2, 3);
    anna.s.tile[1][5][6] = tw::server::storetile;
    anna.s.items = 0;
    tw::GameEvents none;
    tw::additem(anna.s, none, 1, "ROCK", 5);
    tw::additem(bob.s, none, 1, "ROCK", -tw::hasitem(bob.s, 1, "ROCK"));
    anna.s.coins[1] = bob.s.coins[1] = 500;
    anna.dirty = bob.dirty = true;
    w.persist();
}

// The returning player's way in: the story skipped, the first plot chosen.
using keys::travel;
const char* leave = "key 27 0\nkey 27 0\nkey 38 0\nkey 13 0\nwait 1\n";
// From the storehouse one step down onto the store, its jobs, "Check store".
const char* checkstore = "key 40 0\nkey 13 0\nkey 40 0\nkey 13 0\n";

} // namespace

TEST(OnlineMarket, AnnaSetsUpAStoreBobbyBuysInTheMarketplaceAndEverythingMovesOnce) {
    Server server;
    seed(server.data);
    server.adduser("anna", "pw");
    server.adduser("bob", "pw");
    server.start();
    Player anna("anna"), bob("bob");

    // Anna: the store sells up to 3 rocks (chosen from her inventory) for 30 coins each.
    const std::string setup = login("pw") + travel + checkstore +
                              "key 40 0\nkey 13 0\nkey 40 0\nkey 13 0\n"  // the item: her rocks
                              "key 40 0\nkey 13 0\nanswer 30\n"          // the price
                              "key 40 0\nkey 13 0\nanswer 3\n"           // the stock
                              "key 40 0\nkey 13 0\nwait 2\n" + leave;    // saved
    auto a1 = anna.play(server.url, setup);
    const std::string all1 = joined(a1);
    ASSERT_GE(find(a1, "send *STORE*ROCK\\r5\\r6\\r30\\r3\\r"), 0) << all1;
    ASSERT_GE(find(a1, "say 0 Your store now sells up to 3 rocks for 30 coins each."), 0) << all1;

    // Anna back online; as soon as she oversees her plot Bobby opens the marketplace and
    // buys the first offer with Shift+Enter, while she waits.
    const std::string annas = login("pw") + travel + "wait 14\n" + checkstore + "key 38 0\n" + leave;
    const std::string bobs = login("pw") + travel + "key 192 1\nwait 2\nkey 40 0\nkey 13 1\nwait 3\nstate\n" + leave;
    std::vector<std::string> b;
    bool started = false;
    auto a2 = anna.play(server.url, annas, [&](const std::string& l) {
        if (!started && l.rfind("say 0 You are overseeing the plot: ", 0) == 0) {
            started = true;
            b = bob.play(server.url, bobs);
        }
        return true;
    });
    const std::string all = "--- Anna\n" + joined(a2) + "--- Bobby\n" + joined(b);
    ASSERT_TRUE(started) << all;

    // Bobby: the one offer listed, bought once, heard.
    EXPECT_GE(find(b, "say 2 Welcome to the marketplace"), 0) << all;
    EXPECT_GE(find(b, "say 0 rock for 30 coins.  Press Enter to buy this item before someone else does."), 0) << all;
    EXPECT_EQ(std::count(b.begin(), b.end(), "send *BUY*ROCK\\r30\\r\\n"), 1) << all;
    EXPECT_GE(find(b, "say 0 You bought 1 rock from Anna for 30 coins."), 0) << all;
    EXPECT_NE(statefield(b, "inventory").find("ROCK 1"), std::string::npos) << all;
    // Anna heard the sale at once, and her store shows the stock left.
    EXPECT_GE(find(a2, "say 0 Bobby bought 1 rock from your store for 30 coins.  The kingdom took 2 coins, and 28 "
                       "coins are yours.  2 more to sell."),
              0)
        << all;
    EXPECT_GE(find(a2, "say 0 Save store settings.  Sell up to 2 rocks for 30 coins each."), 0) << all;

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
