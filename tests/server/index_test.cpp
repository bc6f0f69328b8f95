// The marketplace and the land list are indexes that each change updates: after set-ups,
// sales, goods coming and going and new plots, every page they answer is the page the
// whole world, walked from scratch, would give.

#include "harness.h"

#include "game/items.h"
#include "server/rules/lands.h"
#include "server/rules/market.h"
#include "server/store/store.h"
#include "server/world/world.h"

#include <gtest/gtest.h>

#include <random>

using namespace tw;
using namespace tw::server;
using tw::wire::parseline;
using tw::wire::Out;

namespace {

// Last keeps only the most recent message sent to each session and overwrites the earlier ones, so
// after each request `out.last[1]` holds exactly the reply to that request. Ended sessions and log
// lines are dropped.
struct Last final : Outbox {
    std::map<SessionId, std::string> last;
    void send(SessionId id, const std::string& bytes) override { last[id] = bytes; }
    void end(SessionId) override {}
    void log(const std::string&) override {}
};

} // namespace

TEST(Indexes, EveryMallAndLandPageIsWhatTheWholeWorldWouldGive) {
    twtest::TempDir dir;
    auto store = opensqlite(dir.path);
    Last out;
    // The login check passed to the world accepts every account and token.
    World w(*store, out, [](const std::string&, const std::string&) { return true; }, 5);
    std::mt19937 rng(77);
    const char* goods[] = {"ROCK", "STICK", "LOG", "CLAY"};
    std::vector<Player*> ps;
    GameEvents none;
    int64_t since = 1;
    for (int i = 0; i < 40; ++i) {
        Player& p = w.makeplayer("p" + std::to_string(i), "Player" + std::to_string(i), 1, 2, 3);
        // Each player gets 12 storefront tiles. For k = 0..9, `k / 10 + 1` is 1 and `k % 10 + 1`
        // gives rows 1..10; k = 10 and 11 land at column 2, rows 1 and 2.
        for (int k = 0; k < 12; ++k) {
            const int x = k / 10 + 1, y = k % 10 + 1;
            p.s.tile[1][x][y] = storetile;
            // Few prices, so many offers are alike and have several sellers.
            p.stores.push_back({1, x, y, goods[rng() % 4], int64_t(2 + rng() % 30), int64_t(rng() % 3), since++});
        }
        // Each good gets 0 or 1 units, so some storefronts have nothing behind them and `selling`
        // drops them from the expected mall.
        for (const char* g : goods) additem(p.s, none, 1, g, double(rng() % 2));
        p.dirty = true;
        ps.push_back(&p);
    }
    // Everything is persisted once before the buyer logs in, so the world starts from what the
    // store holds.
    w.persist();
    Player& buyer = *ps[0];
    w.opensession(1);
    // The buyer logs in over the protocol as p0, the player `ps[0]` points at, and then travels to
    // a plot so that MALL and LAND requests are answered.
    w.receive(1, parseline("*T2IN*2.7c\rp0\r0\r0\r0\rgood\r"));
    w.receive(1, parseline("*TRAVEL*Homestead\r"));

    // check rebuilds both answers from scratch out of every player's current state, with the same
    // rule functions the server uses. It then compares them byte for byte with the server's
    // replies.
    auto check = [&](int round) {
        std::vector<Listing> all;
        for (Player* p : ps)
            for (Storefront& st : p->stores)
                if (selling(p->s, st)) all.push_back({p->id, &st});
        const std::vector<Offer> entries = mallentries(all);
        // Offsets step by 7 from 0 up to `size() + 1`, so pages start in the middle of the list
        // and the last one lies past the final offer.
        for (long long offset = 0; offset <= (long long)entries.size() + 1; offset += 7) {
            w.receive(1, parseline("*MALL*" + std::to_string(offset) + "\r"));
            MallPage page = mallpageof(entries, buyer.id, offset);
            Out o("MALL");
            o.add(int(page.offers.size()));
            for (const Offer& of : page.offers) o.add(of.item).add(double(of.price));
            o.add(page.more ? 1 : 0);
            ASSERT_EQ(out.last[1], o.done()) << "round " << round << ", offset " << offset;
        }
        std::vector<LandEntry> lands;
        for (Player* p : ps)
            for (int t = 1; t <= p->s.plots; ++t)
                lands.push_back({(p == &buyer ? "!" : "") + landname(p->s.plotname[t], p->nickname),
                                 isprotected(p->lands, t, w.worldtick()) ? 1 : 0});
        for (long long offset : {0LL, 17LL, 50LL, 99LL, 1000LL}) {
            w.receive(1, parseline("*LAND*" + std::to_string(offset) + "\r"));
            ASSERT_EQ(out.last[1], landsmsg(lands, offset)) << "round " << round << ", offset " << offset;
        }
    };
    check(0);
    for (int round = 1; round <= 30; ++round) {
        // Goods come and go, buildings fall, stocks change, newcomers arrive, and a
        // purchase goes through the protocol.
        for (int k = 0; k < 10; ++k) {
            Player& p = *ps[rng() % ps.size()];
            const char* g = goods[rng() % 4];
            switch (rng() % 4) {
            case 0: additem(p.s, none, 1, g, 1); break;
            case 1: additem(p.s, none, 1, g, -std::min(1.0, hasitem(p.s, 1, g))); break;
            // A random tile in the two storefront columns is set to code 0 or 320, which can take
            // away the tile a storefront stands on.
            case 2: p.s.tile[1][1 + int(rng() % 2)][1 + int(rng() % 10)] = TileCode{int32_t(rng() % 2 ? 0 : 320)}; break;
            case 3: if (!p.stores.empty()) p.stores[rng() % p.stores.size()].stock = int64_t(rng() % 3); break;
            }
            p.dirty = true;
        }
        // A newcomer joins every fifth round, six over the 30 rounds, each adding a plot to the
        // land list.
        if (round % 5 == 0) {
            // A newcomer's first plot joins the land list.
            Player& p = w.makeplayer("n" + std::to_string(round), "Newcomer" + std::to_string(round), 1, 2, 3);
            ps.push_back(&p);
        }
        w.persist();
        // The price is drawn from the same 2..31 range as the storefront prices, so the purchase
        // can match a real offer.
        w.receive(1, parseline("*BUY*" + std::string(goods[rng() % 4]) + "\r" + std::to_string(2 + rng() % 30) + "\r"));
        w.persist();
        check(round);
        // An ASSERT inside the check lambda only returns from the lambda, so the test stops here
        // once one has failed.
        if (HasFatalFailure()) return;
    }
}
