// Lands across server processes. Every process knows the other processes' lands (their
// names and whether each is protected): read from the database once this process hears
// the others' notes, then kept current by them, one note a player whose lands changed:
//   P TAB player id TAB nickname (TAB plot name TAB 1 or 0 for protected)...
//
// An attack or a cart on the land of another process's player goes the purchase's three
// steps through the transfers table (crossing.cpp): the sender's process takes what it
// costs and keeps a record of it (step 1); the land's process strikes or unloads, tells
// its player and answers (step 2); the sender's process brings the loot home or tells of
// the cart (step 3). Each step consumes the row in the transaction that stores its
// effect, so none happens twice or is lost, whatever process is killed when.

#include "server/world/world.h"

#include "game/names/itemname.h"
#include "server/rules/accountname.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tw::server {

namespace {

int64_t idof(std::string_view text) {
    int64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() ? v : 0;
}

} // namespace

// ---------------------------------------------------------------- the others' lands

void World::readremotelands() {
    if (!cluster_ || remotelandsread_) return;
    remotelandsread_ = true;
    landsreading_ = true;
    // Asked before any claim of a settling player, so the claims left by a killed run go
    // first (the reads run in order).
    read(
        [this, mine = shard_](Store& s) -> Reader::Answer {
            Cluster& c = *s.cluster();
            c.droplandclaims(mine);
            std::vector<RemoteLands> all = c.remotelands(mine);
            return [this, all = std::move(all)]() mutable {
                // A player whose note came meanwhile is newer than these rows.
                for (RemoteLands& l : all)
                    if (!landsheard_.count(l.player)) setremotelands(std::move(l));
                landsheard_.clear();
                landsreading_ = false;
            };
        },
        [this](const std::string& why) {
            remotelandsread_ = landsreading_ = false;
            landsheard_.clear();
            out_.log("the other processes' lands could not be read: " + why);
        });
}

void World::landnote(const Player& p) {
    if (!landnotes_ || p.nickname.empty()) return;
    std::string note = "P\t" + std::to_string(p.id) + "\t" + p.nickname;
    for (int t = 1; t <= p.s.plots; ++t)
        note += "\t" + p.s.plotname[t] + (isprotected(p.lands, t, tick_) ? "\t1" : "\t0");
    notes_.push_back(std::move(note));
}

void World::landsnote(const std::vector<std::string_view>& f) {
    if (f.size() < 3 || f.size() % 2 == 0) return;
    RemoteLands l;
    l.player = idof(f[1]);
    if (l.player <= 0 || shard_.owns(l.player)) return;
    l.nickname = std::string(f[2]);
    if (landsreading_) landsheard_.insert(l.player);
    for (size_t i = 3; i + 1 < f.size() && l.plots.size() < size_t(plotsperplayer); i += 2)
        l.plots.emplace_back(std::string(f[i]), f[i + 1] == "1");
    setremotelands(std::move(l));
}

void World::setremotelands(RemoteLands l) {
    if (auto old = remotelands_.find(l.player); old != remotelands_.end()) {
        const RemoteLands& was = old->second;
        for (const auto& [name, prot] : was.plots) {
            remotelandnames_.erase(foldname(landname(name, was.nickname)));
            if (auto it = remoteplotnames_.find(foldname(name)); it != remoteplotnames_.end() && --it->second <= 0)
                remoteplotnames_.erase(it);
        }
        remotelandcount_ -= int(was.plots.size());
        remotelands_.erase(old);
        landcount_.erase(l.player);
    }
    if (l.nickname.empty() || l.plots.empty()) return;
    for (size_t t = 0; t < l.plots.size(); ++t) {
        remotelandnames_[foldname(landname(l.plots[t].first, l.nickname))] = {nullptr, int(t + 1), l.player};
        ++remoteplotnames_[foldname(l.plots[t].first)];
    }
    remotelandcount_ += int(l.plots.size());
    landcount_[l.player] = int(l.plots.size());
    remotelands_[l.player] = std::move(l);
}

// ---------------------------------------------------------------- attacks and carts across

int64_t World::neworder(const Player& p) {
    if (ordertick_ != tick_) ordertick_ = tick_, orderseq_ = 0;
    // A restart may go on from a tick already numbered: an order of this player's that
    // is still open is not given twice.
    auto open = [&](int64_t o) {
        return p.escrows.count(o) ||
               std::any_of(p.lands.away.begin(), p.lands.away.end(), [&](const Away& a) { return a.order == o; });
    };
    int64_t order = 0;
    do order = tick_ * 65536 + ++orderseq_;
    while (open(order));
    return order;
}

void World::sendaway(Player& p, int action, const Cart& c, const std::string& land) {
    Away a{neworder(p), action, c};
    p.lands.away.push_back(a);
    p.dirty = true;
    Transfer t;
    t.kind = action != 0 ? Transfer::Attack : Transfer::Delivery;
    t.buyer = p.id;
    t.seller = c.to;
    t.buyername = p.nickname;
    t.sellername = land;
    t.item = c.code;
    t.price = action;
    t.plot = c.fromplot;
    t.storeplot = c.toplot;
    t.order = a.order;
    if (action == 0) {
        char amount[40];
        std::snprintf(amount, sizeof amount, "%.17g", c.amount);
        t.detail = amount;
    }
    asks_.push_back({t, shard_.of(c.to)});
    notes_.push_back("T");
}

void World::landstep(Transfer t) {
    if (t.step == 2 && shard_.owns(t.seller)) {
        t.sold = false;
        if (t.kind == Transfer::Attack) attackhere(t);
        else carthere(t);
        answers_.push_back({t, shard_.of(t.buyer)});
        notes_.push_back("T");
    } else if (t.step == 3 && shard_.owns(t.buyer)) {
        closes_.push_back(t.id);
        comeback(t);
    }
}

void World::attackhere(Transfer& t) {
    Player* q = playerbyid(t.seller);
    const int tt = t.storeplot, action = int(t.price);
    if (!q || tt < 1 || tt > q->s.plots || (action != Pikeman && action != Knight && action != Saboteur)) return;
    Snapshot theirs = snapshot(*q, tt);
    GameEvents quiet;
    const AttackOutcome o = strike(q->s, tt, action, q->rng, quiet);
    q->dirty = true;
    senddiff(*q, theirs);
    report(*q, defendertext(action, t.buyername, q->s.plotname[tt], o));
    if (Session* qs = sessionof(*q); qs && qs->ready) send(*qs, updmsg(*qs));
    t.sold = true;
    t.sellername = landnameof(*q, tt);
    t.detail = outcometext(o);
}

void World::carthere(Transfer& t) {
    Player* q = playerbyid(t.seller);
    const Cart c{0, t.plot, t.seller, t.storeplot, t.item, std::strtod(t.detail.c_str(), nullptr)};
    if (!q || c.toplot < 1 || c.toplot > q->s.plots || c.code.empty() || !std::isfinite(c.amount) || c.amount <= 0)
        return;
    Snapshot b = snapshot(*q, c.toplot);
    GameEvents quiet;
    unload(q->s, c.toplot, c, quiet);
    q->dirty = true;
    senddiff(*q, b);
    report(*q, cartarrivedtext(t.buyername, q->s.plotname[c.toplot], c));
    t.sold = true;
    t.sellername = landnameof(*q, c.toplot);
}

void World::comeback(const Transfer& t) {
    Player* p = playerbyid(t.buyer);
    if (!p) return;
    // Only what this player sent comes back, once: the record of step 1 goes now.
    auto& away = p->lands.away;
    auto it = std::find_if(away.begin(), away.end(), [&](const Away& a) {
        return a.order == t.order && (a.action != 0) == (t.kind == Transfer::Attack);
    });
    if (it == away.end()) {
        out_.log("an attack's or a cart's last step for player " + std::to_string(t.buyer) +
                 " names nothing sent (order " + std::to_string(t.order) + "): nothing done");
        return;
    }
    const Away a = *it;
    away.erase(it);
    p->dirty = true;
    const Cart& c = a.cart;
    if (c.fromplot < 1 || c.fromplot > p->s.plots) return;
    Snapshot before = snapshot(*p, c.fromplot);
    GameEvents quiet;
    if (a.action != 0) {
        AttackOutcome o;
        if (!t.sold || !outcomeof(t.detail, o)) o = AttackOutcome{}; // no land to strike: the unit is lost
        const bool home = bringhome(p->s, c.fromplot, a.action, o, p->rng, quiet);
        senddiff(*p, before);
        report(*p, attackertext(a.action, t.sellername, o, home));
        if (Session* ss = sessionof(*p); ss && ss->ready) send(*ss, updmsg(*ss));
        return;
    }
    if (t.sold) {
        report(*p, cartreachedtext(t.sellername, c));
        return;
    }
    unload(p->s, c.fromplot, c, quiet);
    senddiff(*p, before);
    report(*p, cartbacktext(c));
}

} // namespace tw::server
