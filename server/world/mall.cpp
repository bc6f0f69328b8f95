// The stores and the marketplace on the server: *STORE*, *SALES*, *MALL* and
// *BUY*, over the rules of server/market.h.
//
// A purchase changes two players. Both are marked dirty in the same handler, so the
// next World::persist writes them in one transaction, and the event loop sends what
// either player is told only after that commit.

#include "server/world/world.h"

#include "game/items.h"
#include "game/names/itemname.h"
#include "game/rules.h"
#include "server/rules/places.h"
#include "wire/toclient.h"

#include <algorithm>

namespace tw::server {

void World::salesmsg(Session& ss) {
    const int plot = ss.curplot;
    std::vector<wire::StoreView> rows;
    for (const Storefront& st : ss.player->stores)
        if (plot > 0 && st.plot == plot && int(rows.size()) < maxstores)
            rows.push_back({st.item, st.x, st.y, double(st.price), double(st.stock)});
    send(ss, wire::sales(rows));
}

void World::storemsg(Session& ss, const std::optional<wire::Store>& m) {
    Player& p = *ss.player;
    const int t = ss.curplot;
    auto here = [&](const Storefront& st, int x, int y) { return st.plot == t && st.x == x && st.y == y; };
    int running = int(p.stores.size());
    if (m) {
        auto x = m->x.in(1, 10), y = m->y.in(1, 10);
        if (x && y && std::any_of(p.stores.begin(), p.stores.end(), [&](const Storefront& st) { return here(st, int(*x), int(*y)); }))
            --running;
    }
    StoreRequest r = checkstore(p.s, t, m, running);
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
    send(ss, wire::sale(f.item, f.x, f.y, double(f.stock)));
    send(ss, wire::says(storetext(f, owned)));
}

void World::mallmsg(Session& ss, const wire::Mall& m) {
    // An offset that is no number asks for nothing: an empty last page, so a client
    // never asks again.
    auto offset = m.offset.in(0, mallmost);
    // A page that waits for the other processes' offers holds the player's next messages.
    const bool waits = cluster_ && (remotetick_ != tick_ || remotereading_);
    if (waits) pause(ss);
    remoteindex([this, sid = ss.id, offset, waits] {
        if (Session* ss = stillplaying(sid)) {
            MallPage page;
            if (offset) page = mallpagefor(ss->player->id, *offset);
            std::vector<std::pair<std::string, double>> offers;
            for (const Offer& of : page.offers) offers.emplace_back(of.item, double(of.price));
            send(*ss, wire::mall(offers, page.more));
        }
        if (waits) resume(sid);
    });
}

void World::buymsg(Session& ss, const std::optional<wire::Buy>& m) {
    Player& buyer = *ss.player;
    const int t = ss.curplot;
    if (!m || m->item.empty()) return refuse(ss, "That purchase was not understood.");
    auto price = m->price.in(minprice, maxprice);
    const std::string& item = m->item;
    if (!price || pseudoitem(item)) return refuse(ss, "There is no such offer in the marketplace.");
    if (t == 0) return refuse(ss, noplot);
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
        const bool own = std::any_of(all.begin(), all.end(), [&](const Listing& l) {
            return l.seller == buyer.id && l.front->price == *price && samecode(l.front->item, item);
        });
        const std::string none = own ? "That offer is your own.  You can not buy from your own store."
                                     : "That offer is no longer for sale.";
        // Perhaps a store of a player another server process runs.
        if (cluster_) return crossbuy(ss, item, *price, none);
        return refuse(ss, none);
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

    senddiff(buyer, buyerbefore);
    send(ss, wire::says(purchasetext(st.item, seller->nickname, *price)));
    send(ss, updmsg(ss));
    sold1(*seller, st, sellerbefore, salenotice(buyer.nickname, st, *price, h, stillselling(*seller, st)));
}

bool World::stillselling(Player& seller, const Storefront& st) {
    // Read only with stock left, as before: reading a row can mend it.
    return st.stock != 0 && hasitem(seller.s, st.plot, st.item) >= 1;
}

void World::sold1(Player& seller, const Storefront& st, const Snapshot& before, const std::string& notice) {
    if (Session* so = sessionof(seller)) {
        senddiff(seller, before);
        if (so->curplot == st.plot) send(*so, wire::sale(st.item, st.x, st.y, double(st.stock)));
        send(*so, updmsg(*so));
    }
    report(seller, notice);
}

} // namespace tw::server
