// Stores and the marketplace: the rules alone, the world without sockets (one
// purchase, one transaction), and the real server on loopback, honest and hostile.

#include "harness.h"
#include "outboxes.h"

#include "game/items.h"
#include "server/net/loop.h"
#include "server/rules/market.h"
#include "server/world/world.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <algorithm>
#include <map>
#include <set>

using namespace tw;
using namespace tw::server;
using tw::wire::Message;
using tw::wire::parseline;

namespace {

/// One player's state with one plot, a store building at (3, 4) and two stone axes.
GameState shopkeeper(double coins = 100) {
    // The state's arrays are used from index 1 here, so player 1 and plot 1 are the only valid
    // ones; the NoPlot cases below with plots 0 and 2 depend on that.
    GameState s;
    s.growplayers(1);
    s.players = 1;
    s.growplots(1);
    s.plots = 1;
    s.plotowner[1] = 1;
    s.tile[1][3][4] = storetile;
    // Collects the events additem raises; the helper discards them.
    GameEvents quiet;
    additem(s, quiet, 1, "S.AXE", 2);
    s.coins[1] = coins;
    return s;
}

// Builds a protocol field list from string literals, so each case reads in the order item, x, y,
// price, stock.
std::vector<std::string> fields(std::initializer_list<const char*> f) { return {f.begin(), f.end()}; }

} // namespace

TEST(MarketRules, TheKingdomTakesFivePercentRoundedAndAtLeastOneCoin) {
    struct Case { int64_t price, fee; };
    for (auto c : {Case{2, 1}, Case{10, 1}, Case{19, 1}, Case{30, 2}, Case{35, 2}, Case{50, 3}, Case{100, 5},
                   Case{109, 5}, Case{110, 6}, Case{1000000, 50000}})
        EXPECT_EQ(kingdomfee(c.price), c.fee) << c.price;
}

// Each refused case breaks one rule and keeps the rest valid. The bounds show here: a price of 1
// or 1000001 is refused while 2 and 1000000 pass, and a stock of 0 or 1000001 is refused while 1
// and 1000000 pass. Coordinates and numbers must be plain integers, so "3.0", "x", "2.5" and "ten"
// fail.
TEST(MarketRules, AStoreIsSetUpOnlyOnAStoreBuildingWithGoodsAndSoundNumbers) {
    const GameState s = shopkeeper();
    // f holds the request fields. plot is the plot the request is checked against, running is how
    // many stores the player already has, and why is the expected refusal.
    struct Case { std::vector<std::string> f; int plot, running; StoreRefusal why; };
    const Case cases[] = {
        {fields({"S.AXE", "3", "4", "10"}), 1, 0, StoreRefusal::NotUnderstood},
        {fields({"S.AXE", "3", "4", "10", "1"}), 0, 0, StoreRefusal::NoPlot},
        {fields({"S.AXE", "3", "4", "10", "1"}), 2, 0, StoreRefusal::NoPlot},
        {fields({"S.AXE", "0", "4", "10", "1"}), 1, 0, StoreRefusal::NotOnPlot},
        {fields({"S.AXE", "3", "11", "10", "1"}), 1, 0, StoreRefusal::NotOnPlot},
        {fields({"S.AXE", "3.0", "4", "10", "1"}), 1, 0, StoreRefusal::NotOnPlot},
        {fields({"S.AXE", "x", "4", "10", "1"}), 1, 0, StoreRefusal::NotOnPlot},
        {fields({"S.AXE", "4", "3", "10", "1"}), 1, 0, StoreRefusal::NotAStore},
        {fields({"COIN", "3", "4", "10", "1"}), 1, 0, StoreRefusal::NotGoods},
        {fields({"worker", "3", "4", "10", "1"}), 1, 0, StoreRefusal::NotGoods},
        {fields({"", "3", "4", "10", "1"}), 1, 0, StoreRefusal::NotGoods},
        {fields({"BREAD", "3", "4", "10", "1"}), 1, 0, StoreRefusal::NotOwned},
        {fields({"S.AXE", "3", "4", "1", "1"}), 1, 0, StoreRefusal::BadPrice},
        {fields({"S.AXE", "3", "4", "1000001", "1"}), 1, 0, StoreRefusal::BadPrice},
        {fields({"S.AXE", "3", "4", "-10", "1"}), 1, 0, StoreRefusal::BadPrice},
        {fields({"S.AXE", "3", "4", "2.5", "1"}), 1, 0, StoreRefusal::BadPrice},
        {fields({"S.AXE", "3", "4", "99999999999999999999", "1"}), 1, 0, StoreRefusal::BadPrice},
        {fields({"S.AXE", "3", "4", "10", "0"}), 1, 0, StoreRefusal::BadStock},
        {fields({"S.AXE", "3", "4", "10", "1000001"}), 1, 0, StoreRefusal::BadStock},
        {fields({"S.AXE", "3", "4", "10", "ten"}), 1, 0, StoreRefusal::BadStock},
        {fields({"S.AXE", "3", "4", "10", "1"}), 1, maxstores, StoreRefusal::TooMany},
        {fields({"S.AXE", "3", "4", "2", "1"}), 1, 0, StoreRefusal::None},
        {fields({"S.AXE", "3", "4", "1000000", "1000000"}), 1, maxstores - 1, StoreRefusal::None},
    };
    // Every refusal must come with non-empty text, because the world speaks it back to the client.
    for (const Case& c : cases) {
        StoreRequest r = checkstore(s, c.plot, c.f, c.running);
        EXPECT_EQ(r.refusal, c.why) << ::testing::PrintToString(c.f) << " plot " << c.plot;
        if (c.why != StoreRefusal::None) {
            EXPECT_FALSE(refusaltext(c.why).empty());
        }
    }
    // The code is the inventory's, however the client spelled it; more stock than held is fine.
    StoreRequest r = checkstore(s, 1, fields({"s.axe", "3", "4", "35", "7"}), 0);
    ASSERT_EQ(r.refusal, StoreRefusal::None);
    EXPECT_EQ(r.front.item, "S.AXE");
    EXPECT_EQ(r.front.x, 3);
    EXPECT_EQ(r.front.y, 4);
    EXPECT_EQ(r.front.price, 35);
    EXPECT_EQ(r.front.stock, 7);
}

// Storefront is aggregate-initialised by position. The sixth field is the stock, and the last
// field orders offers by age, smaller being older.
TEST(MarketRules, TheMallListsEachItemAndPriceOnceCheapestFirstAndPagesToItsBound) {
    std::vector<Storefront> fronts = {
        {1, 1, 1, "ROCK", 5, 1, 1}, {1, 1, 2, "ROCK", 3, 1, 2}, {1, 1, 1, "ROCK", 5, 1, 3},
        {1, 1, 1, "APPLE", 9, 1, 4}, {1, 1, 1, "S.AXE", 40, 1, 5}, {1, 1, 2, "S.AXE", 40, 1, 6},
    };
    // Sellers 1, 1, 2, 3, 3 and 4 in that order.
    std::vector<Listing> l;
    // sellers[i] is the owner of fronts[i]. Both ROCK 5 fronts are sold by seller 1 and seller 2,
    // and the S.AXE fronts by sellers 3 and 4.
    const int64_t sellers[] = {1, 1, 2, 3, 3, 4};
    for (size_t i = 0; i < fronts.size(); ++i) l.push_back({sellers[i], &fronts[i]});
    // Six fronts collapse to four entries because the two ROCK 5 fronts and the two S.AXE 40
    // fronts are duplicates. The expected text shows entries sorted by item code first, then by
    // price within an item.
    std::vector<Offer> all = mallentries(l);
    ASSERT_EQ(all.size(), 4u);
    auto text = [](const std::vector<Offer>& v) {
        std::string t;
        for (const Offer& o : v) t += o.item + " " + std::to_string(o.price) + ", ";
        return t;
    };
    EXPECT_EQ(text(all), "APPLE 9, ROCK 3, ROCK 5, S.AXE 40, ");
    // A buyer never sees an entry only they sell; one they share with others stays.
    EXPECT_EQ(text(mallpageof(all, 3, 0).offers), "ROCK 3, ROCK 5, S.AXE 40, ");
    // For buyer 1, ROCK 3 is dropped because only seller 1 offers it, while ROCK 5 stays because
    // seller 2 offers it too. The offset counts within this filtered list, so offset 2 lands on
    // S.AXE 40.
    EXPECT_EQ(text(mallpageof(all, 1, 0).offers), "APPLE 9, ROCK 5, S.AXE 40, ");
    EXPECT_EQ(text(mallpageof(all, 1, 2).offers), "S.AXE 40, ");
    EXPECT_TRUE(mallpageof(all, 1, 3).offers.empty());

    // 1,200 entries: pages of 50 with the flag while more follow, and 999 in all.
    std::vector<Storefront> many;
    // Each of the 1200 fronts has a distinct price, so none are merged and buyer 1 sees every one
    // of them, as seller 7 owns them all.
    for (int i = 0; i < 1200; ++i) many.push_back({1, 1, 1, "ROCK", 2 + i, 1, i});
    std::vector<Listing> ml;
    for (Storefront& f : many) ml.push_back({7, &f});
    std::vector<Offer> big = mallentries(ml);
    struct Case { long long offset; size_t count; bool more; };
    // Only mallmost entries are ever reachable. Pages hold 50, so offset 950 returns 49 entries
    // (950 to 998) with no more flag, offset 999 returns nothing, and a negative offset yields an
    // empty page.
    for (auto c : {Case{0, 50, true}, Case{900, 50, true}, Case{950, 49, false}, Case{998, 1, false},
                   Case{999, 0, false}, Case{5000, 0, false}, Case{-1, 0, false}}) {
        MallPage p = mallpageof(big, 1, c.offset);
        EXPECT_EQ(p.offers.size(), c.count) << c.offset;
        EXPECT_EQ(p.more, c.more) << c.offset;
    }
    size_t received = 0;
    // Pages the same way a client would, advancing by what arrived until more is false. The
    // 100-page cap stops the loop if the flag never clears; 999 entries take 20 pages.
    for (int pages = 0; pages < 100; ++pages) {
        MallPage p = mallpageof(big, 1, (long long)received);
        received += p.offers.size();
        if (!p.more) break;
    }
    EXPECT_EQ(received, size_t(mallmost));
}

// chooseoffer returns the index of the chosen listing, or nothing. It matches the item regardless
// of case and matches the price exactly, and among the matches it takes the oldest one not sold by
// the buyer.
TEST(MarketRules, APurchaseGoesToTheOldestOfferOfSomeoneElse) {
    // Among the price-5 fronts the ages are 30, 10 and 20, so index 1 (age 10) is the oldest and
    // index 2 (age 20) comes next.
    std::vector<Storefront> f = {{1, 1, 1, "ROCK", 5, 1, 30}, {1, 1, 1, "ROCK", 5, 1, 10}, {1, 1, 1, "ROCK", 5, 1, 20},
                                 {1, 1, 1, "ROCK", 6, 1, 1}};
    std::vector<Listing> l = {{2, &f[0]}, {3, &f[1]}, {4, &f[2]}, {5, &f[3]}};
    EXPECT_EQ(chooseoffer(l, "ROCK", 5, 1), 1u);
    EXPECT_EQ(chooseoffer(l, "rock", 5, 1), 1u);
    EXPECT_EQ(chooseoffer(l, "ROCK", 5, 3), 2u) << "the oldest is the buyer's own";
    EXPECT_EQ(chooseoffer(l, "ROCK", 6, 1), 3u);
    // The only price-6 offer belongs to seller 5, so buyer 5 gets nothing rather than their own
    // offer.
    EXPECT_FALSE(chooseoffer(l, "ROCK", 6, 5)) << "only the buyer's own";
    EXPECT_FALSE(chooseoffer(l, "ROCK", 7, 1));
    EXPECT_FALSE(chooseoffer(l, "APPLE", 5, 1));
}

// A purchase runs in three steps. escrow takes the coins from the buyer, handover works on the
// seller's state and the store, and settle either delivers the item to the buyer or returns the
// coins, depending on its last argument.
TEST(MarketRules, ThePurchaseStepsMoveCoinsAndGoodsOnceOrGiveTheCoinsBack) {
    GameEvents quiet;
    GameState seller = shopkeeper(10), buyer = shopkeeper(50);
    // A store for S.AXE at (3, 4), priced 35, with a stock of 2.
    Storefront st{1, 3, 4, "S.AXE", 35, 2, 1};

    // Too few coins: nothing moves.
    EXPECT_EQ(escrow(buyer, 51), Escrow::NotEnoughCoins);
    EXPECT_EQ(buyer.coins[1], 50);

    // A sale: 35 from the buyer, 33 to the seller, 2 to the kingdom, one axe across.
    ASSERT_EQ(escrow(buyer, 35), Escrow::Held);
    EXPECT_EQ(buyer.coins[1], 15);
    // Worked example: the fee on 35 is 1.75, rounded to 2, so the seller receives 33 and goes from
    // 10 to 43 coins. The store's stock drops from 2 to 1 and the seller's axes from 2 to 1.
    HandoverResult h = handover(seller, quiet, st, "S.AXE", 35);
    ASSERT_EQ(h.outcome, Handover::Sold);
    EXPECT_EQ(h.fee, 2);
    EXPECT_EQ(h.paid, 33);
    // Passing true delivers the axe, taking the buyer from 2 axes to 3. The coins were already
    // taken by escrow, so the buyer stays at 15.
    settle(buyer, quiet, 1, st.item, 35, true);
    EXPECT_EQ(seller.coins[1], 43);
    EXPECT_EQ(hasitem(seller, 1, "S.AXE"), 1);
    EXPECT_EQ(st.stock, 1);
    EXPECT_EQ(buyer.coins[1], 15);
    EXPECT_EQ(hasitem(buyer, 1, "S.AXE"), 3);
    // The store still sells because it has a stock of 1, the seller holds 1 axe, and the building
    // stands.
    EXPECT_TRUE(selling(seller, st));

    // Each refusal of the seller's side changes neither the seller nor the store, and
    // the buyer's escrow comes back whole.
    struct Case { const char* what; Handover outcome; };
    for (auto c : {Case{"other price", Handover::OtherPrice}, Case{"sold out", Handover::SoldOut},
                   Case{"no goods", Handover::NoGoods}, Case{"no building", Handover::NoStore}}) {
        // s copies the seller as it was after the sale (1 axe, 43 coins). A fresh buyer with 100
        // coins makes the full refund easy to check.
        GameState s = seller, b = shopkeeper(100);
        Storefront front = st;
        int64_t price = 35;
        if (c.outcome == Handover::OtherPrice) price = 36;
        if (c.outcome == Handover::SoldOut) front.stock = 0;
        // The seller holds exactly one axe after the sale, so taking one leaves none.
        if (c.outcome == Handover::NoGoods) additem(s, quiet, 1, "S.AXE", -1);
        // Replaces the store tile with a plain tile, so the building at (3, 4) is gone.
        if (c.outcome == Handover::NoStore) s.tile[1][3][4] = TileCode::whole(0);
        const GameState sbefore = s;
        const Storefront fbefore = front;
        ASSERT_EQ(escrow(b, price), Escrow::Held);
        HandoverResult r = handover(s, quiet, front, "S.AXE", price);
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        // Passing false returns the escrowed coins instead of delivering the item, bringing the
        // buyer back to 100 coins and 2 axes.
        settle(b, quiet, 1, "S.AXE", price, false);
        EXPECT_EQ(b.coins[1], 100) << c.what;
        EXPECT_EQ(hasitem(b, 1, "S.AXE"), 2) << c.what;
        EXPECT_EQ(s.coins[1], sbefore.coins[1]) << c.what;
        // hasitem takes a non-const state, so the const snapshot is cast to be read.
        EXPECT_EQ(hasitem(s, 1, "S.AXE"), hasitem(const_cast<GameState&>(sbefore), 1, "S.AXE")) << c.what;
        EXPECT_EQ(front.stock, fbefore.stock) << c.what;
        // In every case except OtherPrice, the failed condition (stock, goods or building) also
        // stops the store from selling. A price mismatch leaves the store able to sell at its own
        // price.
        EXPECT_FALSE(c.outcome != Handover::OtherPrice && selling(s, front)) << c.what;
    }
}

// At the single instant 100, only buyburst of the 30 attempts pass. The warning is given once per
// run of refusals, and buyrefill later exactly one more purchase is allowed before the gate
// refuses again and a new run starts.
TEST(MarketRules, PurchasesComeAtAMeasuredPace) {
    BuyGate g;
    int allowed = 0;
    for (int i = 0; i < 30; ++i) allowed += g.allow(100);
    EXPECT_EQ(allowed, buyburst);
    EXPECT_TRUE(g.warn());
    EXPECT_FALSE(g.warn()) << "said once a run";
    EXPECT_TRUE(g.allow(100 + buyrefill));
    EXPECT_FALSE(g.allow(100 + buyrefill));
    EXPECT_TRUE(g.warn()) << "a new run";
}

// ---------------------------------------------------------------- the world

namespace {

using twtest::Recorder;

/// The SQLite store, noting which players each transaction wrote.
struct Watched final : Store {
    // The real SQLite store; each call passes through to it.
    std::unique_ptr<Store> inner;
    // One set of player ids per begin(). A save made before any begin() is not recorded.
    std::vector<std::set<int64_t>> transactions;
    explicit Watched(const std::string& dir) : inner(opensqlite(dir)) {}
    // Opens a new set before forwarding, so saves that follow are attributed to this transaction.
    // commit() does not close the set, so the last begun transaction keeps collecting saves.
    void begin() override {
        transactions.emplace_back();
        inner->begin();
    }
    void commit() override { inner->commit(); }
    std::vector<PlayerRecord> loadall() override { return inner->loadall(); }
    int64_t setpassword(const std::string& a, const std::string& h) override { return inner->setpassword(a, h); }
    std::optional<PlayerRecord> account(const std::string& n) override { return inner->account(n); }
    void saveplayer(const PlayerRecord& p) override {
        if (!transactions.empty()) transactions.back().insert(p.id);
        inner->saveplayer(p);
    }
    bool claimnickname(int64_t p, const std::string& n) override { return inner->claimnickname(p, n); }
    void addmessage(int64_t p, const std::string& t) override { inner->addmessage(p, t); }
    std::vector<std::pair<int64_t, std::string>> messages(int64_t p, int64_t a, int l) override { return inner->messages(p, a, l); }
    void dropmessages(int64_t p, int64_t u) override { inner->dropmessages(p, u); }
    void trimmessages(int64_t p, int k) override { inner->trimmessages(p, k); }
    int64_t worldtick() override { return inner->worldtick(); }
    void setworldtick(int64_t t) override { inner->setworldtick(t); }
    std::string value(const std::string& k) override { return inner->value(k); }
    void setvalue(const std::string& k, const std::string& v) override { inner->setvalue(k, v); }
};

Message msg(const std::string& line) { return parseline(line); }

// Members are initialised in declaration order. dir must exist before store opens its folder, and
// store and out must exist before make() builds the world from them.
struct MarketWorld : ::testing::Test {
    twtest::TempDir dir;
    Watched store{dir.path};
    Recorder out;
    std::unique_ptr<World> world = make();

    std::unique_ptr<World> make() {
        // The password check accepts only "good", which is what login sends.
        return std::make_unique<World>(store, out, [](const std::string& t, const std::string&) { return t == "good"; }, 7);
    }
    // Logs in with the accepted password, travels to Homestead and asks for each listing, so the
    // session is fully set up before a test sends its own lines.
    void login(SessionId id, const std::string& account) {
        world->opensession(id);
        world->receive(id, msg("*T2IN*2.7c\r" + account + "\r0\r0\r0\rgood\r"));
        world->receive(id, msg("*TRAVEL*Homestead\r"));
        for (const char* tag : {"*ITEMS*", "*TASKS*", "*SALES*", "*QUESTS*", "*MSGS*"}) world->receive(id, msg(tag));
    }
    /// Alicia with a store building at (3, 4) and 5 rocks, logged in on session 1; Bobby
    /// with 500 coins on session 2.
    void SetUp() override {
        Player& a = world->makeplayer("alice", "Alicia", 1, 2, 3);
        world->makeplayer("bob", "Bobby", 1, 2, 3);
        a.s.tile[1][3][4] = storetile;
        GameEvents quiet;
        // Tops Alicia's rocks up to exactly 5, whatever a new player starts with.
        additem(a.s, quiet, 1, "ROCK", 5 - hasitem(a.s, 1, "ROCK"));
        world->persist();
        login(1, "alice");
        login(2, "bob");
        // Drops all the login output, so a test sees only the replies to its own lines.
        out.got.clear();
    }
    Player& alice() { return *world->player("alice"); }
    Player& bob() { return *world->player("bob"); }
};

} // namespace

TEST_F(MarketWorld, ASaleMovesCoinsAndGoodsInOneTransactionAndTellsTheSeller) {
    // The fields are item, x, y, price and stock. The SALE reply echoes the item, the place and
    // the stock.
    world->receive(1, msg("*STORE*ROCK\r3\r4\r40\r3\r"));
    ASSERT_EQ(out.take(1, "SALE").at(0).fields, (std::vector<std::string>{"ROCK", "3", "4", "3"}));
    EXPECT_NE(out.take(1, "SSAYS").at(0).fields[0].find("up to 3 rocks for 40 coins each"), std::string::npos);
    world->receive(1, msg("*SALES*"));
    // SALES starts with the count of stores, followed by each store's item, x, y, price and stock.
    EXPECT_EQ(out.take(1, "SALES").at(0).fields, (std::vector<std::string>{"1", "ROCK", "3", "4", "40", "3"}));
    world->receive(2, msg("*MALL*0\r"));
    // MALL lists the count, then each entry's item and price, and ends with the more flag.
    EXPECT_EQ(out.take(2, "MALL").at(0).fields, (std::vector<std::string>{"1", "ROCK", "40", "0"}));
    world->receive(1, msg("*MALL*0\r"));
    EXPECT_EQ(out.take(1, "MALL").at(0).fields, (std::vector<std::string>{"0", "0"})) << "not one's own";
    // Persisting here writes the store setup, so the transaction recorded after clear() is only
    // the purchase.
    world->persist();

    const double acoins = alice().s.coins[1], bcoins = bob().s.coins[1], brocks = hasitem(bob().s, 1, "ROCK");
    store.transactions.clear();
    world->receive(2, msg("*BUY*ROCK\r40\r"));
    world->persist();
    ASSERT_EQ(store.transactions.size(), 1u);
    // Exactly one begin() covered both saves, meaning buyer and seller were written together.
    EXPECT_EQ(store.transactions[0], (std::set<int64_t>{alice().id, bob().id})) << "both sides in one transaction";
    EXPECT_EQ(bob().s.coins[1], bcoins - 40);
    EXPECT_EQ(hasitem(bob().s, 1, "ROCK"), brocks + 1);
    // The fee on 40 is 2, so Alicia gains 38. She now has 4 rocks and a stock of 2.
    EXPECT_EQ(alice().s.coins[1], acoins + 38);
    EXPECT_EQ(hasitem(alice().s, 1, "ROCK"), 4);
    EXPECT_EQ(alice().stores.at(0).stock, 2);

    // The buyer hears it, with the item and the coins; the seller gets the store's stock,
    // the item's change and a numbered notice.
    EXPECT_EQ(out.take(2, "SSAYS").at(0).fields[0], "You bought 1 rock from Alicia for 40 coins.");
    auto add = out.take(2, "ADD");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].fields[0], "ROCK");
    EXPECT_EQ(add[0].fields[1], "1");
    EXPECT_EQ(std::stod(out.take(2, "UPD").at(0).fields.at(0)), bcoins - 40);
    EXPECT_EQ(out.take(1, "SALE").at(0).fields, (std::vector<std::string>{"ROCK", "3", "4", "2"}));
    EXPECT_EQ(out.take(1, "ADD").at(0).fields[1], "-1");
    EXPECT_EQ(out.take(1, "SSAYS2").at(0).fields[0],
              "Bobby bought 1 rock from your store for 40 coins.  The kingdom took 2 coins, and 38 coins are yours.  "
              "2 more to sell.");

    // What was stored is what a restart finds, the store included.
    world.reset();
    world = make();
    EXPECT_EQ(alice().s.coins[1], acoins + 38);
    EXPECT_EQ(bob().s.coins[1], bcoins - 40);
    ASSERT_EQ(alice().stores.size(), 1u);
    EXPECT_EQ(alice().stores[0].stock, 2);
    EXPECT_EQ(alice().stores[0].price, 40);
}

// The first store (price 10, stock 2) sells out after two purchases, leaving Alicia with 3 of her
// 5 rocks.
TEST_F(MarketWorld, AStoreSellsItsStockOnlyWhileTheSellerHasTheGoods) {
    world->receive(1, msg("*STORE*ROCK\r3\r4\r10\r2\r"));
    for (int i = 0; i < 2; ++i) world->receive(2, msg("*BUY*ROCK\r10\r"));
    EXPECT_EQ(alice().stores[0].stock, 0);
    EXPECT_NE(out.take(1, "SSAYS2").back().fields[0].find("sold all you set it to sell"), std::string::npos);
    out.got.clear();
    world->receive(2, msg("*BUY*ROCK\r10\r"));
    EXPECT_EQ(out.take(2, "SSAYS").at(0).fields[0], "That offer is no longer for sale.");
    EXPECT_EQ(hasitem(alice().s, 1, "ROCK"), 3);

    // A larger stock than the goods: the store stops when the rocks run out, and sells
    // again when rocks come back.
    world->receive(1, msg("*STORE*ROCK\r3\r4\r10\r100\r"));
    for (int i = 0; i < 3; ++i) world->receive(2, msg("*BUY*ROCK\r10\r"));
    EXPECT_EQ(hasitem(alice().s, 1, "ROCK"), 0);
    EXPECT_NE(out.take(1, "SSAYS2").back().fields[0].find("You have no more, so the store stops selling."),
              std::string::npos);
    const double coins = bob().s.coins[1];
    world->receive(2, msg("*BUY*ROCK\r10\r"));
    // The store still has stock but Alicia holds 0 rocks, so the purchase is refused and Bobby's
    // coins stay put.
    EXPECT_EQ(bob().s.coins[1], coins) << "never sells what the seller does not have";
    world->receive(2, msg("*MALL*0\r"));
    EXPECT_EQ(out.take(2, "MALL").back().fields, (std::vector<std::string>{"0", "0"}));
    GameEvents quiet;
    additem(alice().s, quiet, 1, "ROCK", 1);
    alice().dirty = true; // as every rule that changes a player marks it
    // Marks the change and persists it before the mall is asked again, as a rule would. The store
    // then reappears at price 10.
    world->persist();
    world->receive(2, msg("*MALL*0\r"));
    EXPECT_EQ(out.take(2, "MALL").back().fields, (std::vector<std::string>{"1", "ROCK", "10", "0"}));
}

TEST_F(MarketWorld, AnAbsentSellerFindsTheSaleAmongTheMessages) {
    world->receive(1, msg("*STORE*ROCK\r3\r4\r10\r5\r"));
    // The seller has no session when the sale happens, so the notice must wait among the stored
    // messages.
    world->closesession(1);
    world->receive(2, msg("*BUY*ROCK\r10\r"));
    world->persist();
    out.got.clear();
    login(3, "alice");
    auto msgs = out.take(3, "MSGS");
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].fields.at(0), "1");
    // rfind from position 0 tests whether the stored text starts with the notice.
    EXPECT_EQ(msgs[0].fields.at(1).rfind("Bobby bought 1 rock from your store for 10 coins.", 0), 0u);
    EXPECT_EQ(out.take(3, "SALES").at(0).fields, (std::vector<std::string>{"1", "ROCK", "3", "4", "10", "4"}));
}

// Each case must produce exactly one SSAYS reply, and at the end nobody's coins or stock have
// changed.
TEST_F(MarketWorld, EveryRefusalIsSpokenAndChangesNobody) {
    // Bob's own store, and a second store building of Alicia's that sells nothing.
    bob().s.tile[1][2][2] = storetile;
    GameEvents quiet;
    additem(bob().s, quiet, 1, "ROCK", 2);
    world->receive(2, msg("*STORE*ROCK\r2\r2\r15\r1\r"));
    world->receive(1, msg("*STORE*ROCK\r3\r4\r10\r5\r"));
    out.got.clear();
    // With 12 coins Bobby can afford 10 and 11, so only the offer rules decide those cases. The
    // 15-coin case is refused because the store is his own, not for lack of coins.
    bob().s.coins[1] = 12;
    const double acoins = alice().s.coins[1];
    struct Case { SessionId who; const char* line; const char* said; };
    // Bobby's building at (2, 2) is on his own tiles, so Alicia's STORE there finds no building on
    // hers.
    const Case cases[] = {
        {2, "*BUY*ROCK\r15\r", "That offer is your own.  You can not buy from your own store."},
        {2, "*BUY*ROCK\r11\r", "That offer is no longer for sale."},
        {2, "*BUY*ROCK\r-10\r", "There is no such offer in the marketplace."},
        {2, "*BUY*COIN\r10\r", "There is no such offer in the marketplace."},
        {2, "*BUY*ROCK\r", "That purchase was not understood."},
        {1, "*STORE*ROCK\r3\r5\r10\r5\r", "There is no store building there.  Construct a store first."},
        {1, "*STORE*ROCK\r2\r2\r10\r5\r", "There is no store building there.  Construct a store first."},
    };
    for (const Case& c : cases) {
        world->receive(c.who, msg(c.line));
        auto said = out.take(c.who, "SSAYS");
        ASSERT_EQ(said.size(), 1u) << c.line;
        EXPECT_EQ(said[0].fields[0], c.said) << c.line;
    }
    // Dropping to 9 coins makes the coin check the only reason to refuse the 10-coin offer.
    bob().s.coins[1] = 9;
    world->receive(2, msg("*BUY*ROCK\r10\r"));
    EXPECT_EQ(out.take(2, "SSAYS").at(0).fields[0], "You do not have enough coins.  That costs 10 coins.");
    EXPECT_EQ(bob().s.coins[1], 9);
    EXPECT_EQ(alice().s.coins[1], acoins);
    EXPECT_EQ(alice().stores.at(0).stock, 5);
}

// ---------------------------------------------------------------- the real server

namespace {

/// Accounts alice (Alicia, a store building at (3, 4) and 5 rocks) and bob (Bobby, 500
/// coins), made in the data folder before the server starts.
void seedmarket(const std::string& dir) {
    // libsodium must be initialised before hashpassword can use it.
    ASSERT_GE(sodium_init(), 0);
    {
        auto st = opensqlite(dir);
        Recorder rec;
        World w(*st, rec, nullptr, 3);
        Player& a = w.makeplayer("alice", "Alicia", 1, 2, 3);
        w.makeplayer("bob", "Bobby", 1, 2, 3);
        a.s.tile[1][3][4] = storetile;
        GameEvents quiet;
        additem(a.s, quiet, 1, "ROCK", 5 - hasitem(a.s, 1, "ROCK"));
        a.dirty = true;
        w.persist();
        // Both accounts get the password "pw", which enter() logs in with.
        for (const char* who : {"alice", "bob"}) st->setpassword(who, hashpassword("pw", true));
    }
}

/// What the store holds of each player's coins, items and stores.
std::map<std::string, std::string> holdings(const std::string& dir) {
    // Builds a text snapshot per account, so a whole folder can be compared with one equality
    // check.
    std::map<std::string, std::string> out;
    for (const PlayerRecord& r : opensqlite(dir)->loadall()) {
        std::string& s = out[r.account];
        // "coins " is 6 characters; the tests' coins() lambda skips exactly those with substr(6).
        s = "coins " + std::to_string(r.coins) + "\n";
        for (const ItemRecord& i : r.items) s += i.code + " " + std::to_string(i.amount) + "\n";
        for (const StoreRecord& t : r.stores)
            s += "store " + t.item + " " + std::to_string(t.x) + "," + std::to_string(t.y) + " " +
                 std::to_string(t.price) + " " + std::to_string(t.stock) + "\n";
    }
    return out;
}

// A code missing from the map counts as zero held.
double itemcount(const std::map<std::string, double>& items, const std::string& code) {
    auto it = items.find(code);
    return it == items.end() ? 0 : it->second;
}

// Logs in with the seeded password, requires WELCOME, and fills items from the chain when a map is
// given.
std::unique_ptr<twtest::Game> enter(twtest::Server& server, const std::string& account,
                                    std::map<std::string, double>* items = nullptr) {
    auto g = twtest::greet(server, account, twtest::login(server, account, "pw"));
    EXPECT_TRUE(g->expect("WELCOME"));
    twtest::chain(*g, items);
    return g;
}

} // namespace

TEST(MarketLive, AStoreSetUpAndABuyThroughTheProtocolMoveEverythingOnce) {
    twtest::TempDir dir;
    seedmarket(dir.path);
    const auto before = holdings(dir.path);
    auto server = std::make_unique<twtest::Server>(dir.path, 3600000);
    std::map<std::string, double> aitems, bitems;
    auto alice = enter(*server, "alice", &aitems);
    auto bob = enter(*server, "bob", &bitems);
    ASSERT_EQ(itemcount(aitems, "ROCK"), 5);

    alice->send("*STORE*ROCK\r3\r4\r25\r2\r\n");
    auto sale = alice->expect("SALE");
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->fields, (std::vector<std::string>{"ROCK", "3", "4", "2"}));
    bob->send("*MALL*0\r\n");
    auto mall = bob->expect("MALL");
    ASSERT_TRUE(mall);
    EXPECT_EQ(mall->fields, (std::vector<std::string>{"1", "ROCK", "25", "0"}));
    bob->send("*BUY*ROCK\r25\r\n");
    auto said = bob->expect("SSAYS");
    ASSERT_TRUE(said);
    EXPECT_EQ(said->fields.at(0), "You bought 1 rock from Alicia for 25 coins.");
    auto upd = bob->expect("UPD");
    ASSERT_TRUE(upd);
    sale = alice->expect("SALE");
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->fields, (std::vector<std::string>{"ROCK", "3", "4", "1"}));
    auto notice = alice->expect("SSAYS2");
    ASSERT_TRUE(notice);
    // The fee on 25 is 1.25, rounded to 1 coin, so 24 go to Alicia.
    EXPECT_NE(notice->fields.at(0).find("The kingdom took 1 coin, and 24 coins are yours."), std::string::npos);

    // A kill -9 right after: what both were told is on disk.
    server.reset();
    const auto after = holdings(dir.path);
    auto coins = [](const std::string& s) { return std::stod(s.substr(6)); };
    EXPECT_EQ(coins(after.at("bob")), coins(before.at("bob")) - 25);
    EXPECT_EQ(coins(after.at("alice")), coins(before.at("alice")) + 24);
    // The find matches the start of the printed amount.
    EXPECT_NE(after.at("alice").find("ROCK 4.0"), std::string::npos) << after.at("alice");
    EXPECT_NE(after.at("alice").find("store ROCK 3,4 25 1"), std::string::npos) << after.at("alice");
    EXPECT_NE(after.at("bob").find("ROCK " + std::to_string(itemcount(bitems, "ROCK") + 1)), std::string::npos)
        << after.at("bob");
}

// The first run leaves Alicia's honest store (price 25, stock 3) on disk and stops cleanly. The
// before snapshot is taken only after that.
TEST(MarketLive, HostileStoreAndBuyRequestsChangeNobody) {
    twtest::TempDir dir;
    seedmarket(dir.path);
    {
        // Alicia's store, set up honestly.
        twtest::Server server(dir.path, 3600000);
        auto alice = enter(server, "alice");
        alice->send("*STORE*ROCK\r3\r4\r25\r3\r\n");
        ASSERT_TRUE(alice->expect("SALE"));
        alice->send("*END*\n");
        ASSERT_TRUE(alice->closedby());
        ASSERT_EQ(server.stop(SIGTERM), 0);
    }
    const auto before = holdings(dir.path);
    twtest::Server server(dir.path, 3600000);
    auto bob = enter(server, "bob");
    const std::vector<std::string> refused = {
        "*STORE*ROCK\r3\r4\r25\r3\r",         // Alicia's tile, on Bob's plot no store
        "*STORE*ROCK\r-3\r4\r25\r3\r",
        "*STORE*ROCK\r3\r4\r-25\r3\r",
        "*STORE*ROCK\r3\r4\r25\r-3\r",
        "*STORE*ROCK\r3\r4\r99999999999999999999999\r3\r",
        "*STORE*ROCK\r3\r4\rlots\r3\r",
        "*STORE*ROCK\r3\r4\r25\r",
        "*STORE*COIN\r3\r4\r25\r3\r",
        "*STORE*\r\r\r\r\r",
        "*BUY*ROCK\r-25\r",
        "*BUY*ROCK\r25.0\r",
        "*BUY*ROCK\r2500000000\r",
        "*BUY*ROCK\rcheap\r",
        "*BUY*ROCK\r24\r",
        "*BUY*\r\r",
        "*BUY*COIN\r25\r",
        "*MALL*-1\r",
        "*MALL*abc\r",
    };
    // Each hostile line must still get an answer: a MALL reply for mall requests, which must be
    // empty with no more flag, and SSAYS for everything else. The 24-coin buy is refused because
    // the only rock offer is priced 25.
    for (const std::string& m : refused) {
        bob->send(m + "\n");
        auto no = bob->expect(m.rfind("*MALL*", 0) == 0 ? "MALL" : "SSAYS");
        ASSERT_TRUE(no) << m;
        if (no->tag == "MALL") {
            EXPECT_EQ(no->fields, (std::vector<std::string>{"0", "0"})) << m;
        }
    }
    // An ADD would mean an item moved to Bobby.
    for (const Message& m : bob->seen) EXPECT_NE(m.tag, "ADD") << "nothing moved";
    bob->send("*END*\n");
    ASSERT_TRUE(bob->closedby());
    ASSERT_EQ(server.stop(SIGTERM), 0);
    // After a clean stop the disk must match the snapshot exactly, store included.
    EXPECT_EQ(holdings(dir.path), before);
}

TEST(MarketLive, AFloodOfPurchasesIsMeteredAndNeverSellsMoreThanTheStock) {
    twtest::TempDir dir;
    seedmarket(dir.path);
    twtest::Server server(dir.path, 3600000);
    auto alice = enter(server, "alice");
    alice->send("*STORE*ROCK\r3\r4\r10\r4\r\n");
    ASSERT_TRUE(alice->expect("SALE"));
    auto bob = enter(server, "bob");
    std::string flood;
    // 40 purchases are sent in one write, faster than the gate refills.
    for (int i = 0; i < 40; ++i) flood += "*BUY*ROCK\r10\r\n";
    // PLIST is sent after the flood, so waiting for its reply also waits for the replies to the
    // purchases.
    bob->send(flood + "*PLIST*\n");
    ASSERT_TRUE(bob->expect("PLIST"));
    int bought = 0, sold = 0, toofast = 0;
    for (const Message& m : bob->seen)
        if (m.tag == "SSAYS") {
            // rfind from 0 counts the replies that start with each phrase.
            bought += m.fields.at(0).rfind("You bought", 0) == 0;
            sold += m.fields.at(0) == "That offer is no longer for sale.";
            toofast += m.fields.at(0).rfind("You are buying too fast", 0) == 0;
        }
    // Of the buyburst purchases let through, 4 empty the stock and the rest find nothing left.
    // Everything beyond the burst is metered, and the warning is given only once.
    EXPECT_EQ(bought, 4);
    EXPECT_EQ(sold, buyburst - 4);
    EXPECT_EQ(toofast, 1) << "said once, not forty times";
    alice->send("*END*\n");
    bob->send("*END*\n");
    ASSERT_TRUE(bob->closedby());
    ASSERT_EQ(server.stop(SIGTERM), 0);
    const auto after = holdings(dir.path);
    // 5 rocks less the 4 sold leaves 1, and the store's stock is 0.
    EXPECT_NE(after.at("alice").find("ROCK 1.0"), std::string::npos) << after.at("alice");
    EXPECT_NE(after.at("alice").find("store ROCK 3,4 10 0"), std::string::npos) << after.at("alice");
}
