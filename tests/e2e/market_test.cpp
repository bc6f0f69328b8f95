// The marketplace end to end: Anna and Bobby, two real clients headless with --service,
// against the real server. Anna sets up a store in its menu; Bobby finds it in the
// marketplace and buys with Shift+Enter. Coins and goods move exactly once, the fee
// stays with the kingdom, and both games hear it.

#include "harness.h"
#include "storeseed.h"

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

// The returning player's way in: the story skipped, the first plot chosen.
using keys::travel;
const char* leave = leavestore;
} // namespace

TEST(OnlineMarket, AnnaSetsUpAStoreBobbyBuysInTheMarketplaceAndEverythingMovesOnce) {
    Server server;
    seedstore(server.data);
    server.adduser("anna", "pw");
    server.adduser("bob", "pw");
    server.start();
    Player anna("anna"), bob("bob");

    // Anna: the store sells up to 3 rocks (chosen from her inventory) for 30 coins each.
    const std::string setup = login("pw") + travel + sellrocks();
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
    const auto after = storedplayers(server.data);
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
