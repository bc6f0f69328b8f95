// The stores and the marketplace on the server: "*STORE*", "*SALES*", "*MALL*" and
// "*BUY*", over the rules of server/market.h.
//
// A purchase changes two players. Both are marked dirty in the same handler, so the
// next World::persist writes them in one transaction, and the event loop sends what
// either player is told only after that commit.

#include "server/world/world.h"

#include "game/items.h"
#include "game/names/itemname.h"
#include "game/rules.h"

#include <algorithm>

namespace tw::server {

namespace {

/// The spoken name of one unit, or the code when the table has no name for it.
std::string unitname(const std::string& code) {
    std::string n = itemname(code, 1);
    return n.empty() ? code : n;
}

std::string coinstext(int64_t n) { return std::to_string(n) + (n == 1 ? " coin" : " coins"); }

} // namespace

std::string World::salesmsg(const Player& p, int plot) const {
    std::vector<const Storefront*> rows;
    for (const Storefront& st : p.stores)
        if (plot > 0 && st.plot == plot && int(rows.size()) < maxstores) rows.push_back(&st);
    wire::Out o("SALES");
    o.add(int(rows.size()));
    for (const Storefront* st : rows) o.add(st->item).add(st->x).add(st->y).add(double(st->price)).add(double(st->stock));
    return o.done();
}

void World::storemsg(Session& ss, const wire::Message& m) {
    Player& p = *ss.player;
    const int t = ss.curplot;
    auto here = [&](const Storefront& st, int x, int y) { return st.plot == t && st.x == x && st.y == y; };
    int running = int(p.stores.size());
    if (m.fields.size() >= 3) {
        auto x = wire::wholefield(m.fields[1], 1, 10), y = wire::wholefield(m.fields[2], 1, 10);
        if (x && y && std::any_of(p.stores.begin(), p.stores.end(), [&](const Storefront& st) { return here(st, int(*x), int(*y)); }))
            --running;
    }
    StoreRequest r = checkstore(p.s, t, m.fields, running);
    if (r.refusal != StoreRefusal::None) return refuse(ss, refusaltext(r.refusal));
    Storefront& f = r.front;
    auto it = std::find_if(p.stores.begin(), p.stores.end(), [&](const Storefront& st) { return here(st, f.x, f.y); });
    if (it != p.stores.end() && it->item == f.item && it->price == f.price) {
        // The same offer with another stock keeps its place among the offers alike.
        it->stock = f.stock;
    } else {
        if (it != p.stores.end()) p.stores.erase(it);
        f.since = storeserial_++;
        p.stores.push_back(f);
    }
    p.dirty = true;
    relist(p);
    const double owned = hasitem(p.s, t, f.item);
    std::string text = "Your store now sells up to " + std::to_string(f.stock) + " " +
                       itemname(f.item, double(f.stock)) + " for " + coinstext(f.price) + " each.  The kingdom takes " +
                       coinstext(kingdomfee(f.price)) + " of every sale.";
    if (owned < double(f.stock))
        text += "  You have " + numbertext(owned) + " now; the store sells only while you have some.";
    send(ss, wire::Out("SALE").add(f.item).add(f.x).add(f.y).add(double(f.stock)).done());
    send(ss, wire::Out("SSAYS").add(text).done());
}

void World::mallmsg(Session& ss, const wire::Message& m) {
    // An offset that is no number asks for nothing: an empty last page, so a client
    // never asks again.
    auto offset = m.fields.empty() ? std::optional<long long>(0) : wire::wholefield(m.fields[0], 0, mallmost);
    MallPage page;
    if (offset) page = mallpagefor(ss.player->id, *offset);
    wire::Out o("MALL");
    o.add(int(page.offers.size()));
    for (const Offer& of : page.offers) o.add(of.item).add(double(of.price));
    o.add(page.more ? 1 : 0);
    send(ss, o.done());
}

void World::buymsg(Session& ss, const wire::Message& m) {
    Player& buyer = *ss.player;
    const int t = ss.curplot;
    if (m.fields.size() < 2 || m.fields[0].empty()) return refuse(ss, "That purchase was not understood.");
    auto price = wire::wholefield(m.fields[1], minprice, maxprice);
    const std::string& item = m.fields[0];
    if (!price || pseudoitem(item)) return refuse(ss, "There is no such offer in the marketplace.");
    if (t == 0) return refuse(ss, "Choose a plot to oversee first.");
    if (!buyer.buygate.allow(tick_)) {
        if (buyer.buygate.warn()) refuse(ss, "You are buying too fast.  Wait a moment, then try again.");
        return;
    }
    // Only the stores asking that price for that item are looked at closely.
    std::vector<Listing> all;
    for (const auto& pp : players_)
        for (Storefront& st : pp->stores)
            if (st.price == *price && samecode(st.item, item) && selling(pp->s, st)) all.push_back({pp->id, &st});
    std::optional<size_t> pick = chooseoffer(all, item, *price, buyer.id);
    if (!pick) {
        // Perhaps a store of a player another server process runs.
        if (crossbuy(ss, item, *price)) return;
        const bool own = std::any_of(all.begin(), all.end(), [&](const Listing& l) {
            return l.seller == buyer.id && l.front->price == *price && samecode(l.front->item, item);
        });
        return refuse(ss, own ? "That offer is your own.  You can not buy from your own store."
                              : "That offer is no longer for sale.");
    }
    Player* seller = playerbyid(all[*pick].seller);
    if (!seller) return refuse(ss, "That offer is no longer for sale.");
    Storefront& st = *all[*pick].front;
    if (escrow(buyer.s, *price) == Escrow::NotEnoughCoins)
        return refuse(ss, "You do not have enough coins.  That costs " + coinstext(*price) + ".");

    Snapshot buyerbefore = snapshot(buyer, t);
    Snapshot sellerbefore = snapshot(*seller, st.plot);
    GameEvents quiet; // moving goods says nothing of its own
    HandoverResult h = handover(seller->s, quiet, st, item, *price);
    const bool sold = h.outcome == Handover::Sold;
    settle(buyer.s, quiet, t, st.item, *price, sold);
    buyer.dirty = true;
    if (!sold) return refuse(ss, "That offer is no longer for sale.");
    seller->dirty = true;
    relist(*seller);
    relist(buyer);

    const std::string name = unitname(st.item);
    senddiff(buyer, buyerbefore);
    send(ss, wire::Out("SSAYS").add("You bought 1 " + name + " from " + seller->nickname + " for " + coinstext(*price) + ".")
                 .done());
    send(ss, updmsg(ss));

    std::string notice = buyer.nickname + " bought 1 " + name + " from your store for " + coinstext(*price) +
                         ".  The kingdom took " + coinstext(h.fee) + ", and " + coinstext(h.paid) + " are yours.";
    if (st.stock == 0) notice += "  The store has sold all you set it to sell.";
    else if (hasitem(seller->s, st.plot, st.item) < 1) notice += "  You have no more, so the store stops selling.";
    else notice += "  " + std::to_string(st.stock) + " more to sell.";
    if (Session* so = sessionof(*seller)) {
        senddiff(*seller, sellerbefore);
        if (so->curplot == st.plot) send(*so, wire::Out("SALE").add(st.item).add(st.x).add(st.y).add(double(st.stock)).done());
        send(*so, updmsg(*so));
    }
    report(*seller, notice);
}

} // namespace tw::server
