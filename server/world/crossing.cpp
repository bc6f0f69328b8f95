// What reaches across server processes that share one database: chat lines and
// whispers, who is online where, and the way to the right process for a player who
// greeted the wrong one. Each note is one line of tab-separated fields (chat lines
// hold no control characters):
//   C TAB speaker TAB channel TAB text     a channel line or emote
//   W TAB player id TAB speaker TAB text   a whisper or reply to that player
//   T                                      the transfers table has rows for someone
//   P TAB ...                              a player's lands (crossing_lands.cpp)
// The notes of the clock, the directory of players and the society are oneworld.cpp's.

#include "server/world/world.h"

#include "game/items.h"
#include "server/rules/places.h"
#include "wire/toclient.h"

#include <charconv>
#include <string_view>

namespace tw::server {

namespace {

std::vector<std::string_view> fieldsof(std::string_view note) {
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
        size_t tab = note.find('\t', start);
        out.push_back(note.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

int64_t numberof(std::string_view text) {
    int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

} // namespace

void World::crosschannel(const Player& from, int channel, const std::string& text) {
    if (cluster_) notes_.push_back("C\t" + from.nickname + "\t" + std::to_string(channel) + "\t" + text);
}

void World::crosswhisper(const Player& from, int64_t to, const std::string& text) {
    if (cluster_) notes_.push_back("W\t" + std::to_string(to) + "\t" + from.nickname + "\t" + text);
}

std::string World::elsewhere(const std::string& where) {
    if (where.empty()) return "Your kingdom is kept by another game server, which is not running.  Please try again later.";
    const size_t blank = where.rfind(' ');
    const std::string host = where.substr(0, blank), port = where.substr(blank + 1);
    return "Your kingdom is kept by another game server: connect to " + (host.empty() ? "this host" : host) +
           ", game port " + port + ".";
}

void World::redirect(SessionId id, int64_t account) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    pause(it->second);
    const int part = shard_.of(account);
    auto answer = [this, id](const std::string& where) {
        if (auto at = sessions_.find(id); at != sessions_.end()) {
            send(at->second, wire::refusal(elsewhere(where)));
            out_.end(id);
        }
        resume(id);
    };
    read([part, answer](Store& s) -> Reader::Answer {
        Cluster* c = s.cluster();
        return [answer, where = c ? c->address(part) : std::string()] { answer(where); };
    },
         [this, answer](const std::string& why) {
             out_.log("a process's address could not be read: " + why);
             answer("");
         });
}

Session* World::stillplaying(SessionId id) {
    auto it = sessions_.find(id);
    return it != sessions_.end() && it->second.state == Session::State::Playing && it->second.player ? &it->second
                                                                                                     : nullptr;
}

void World::takenotes(bool readable) {
    if (cluster_) hear(cluster_->notes(readable));
}

void World::hear(const std::vector<std::string>& notes) {
    if (!cluster_) return;
    readremotelands();
    for (const std::string& note : notes) {
        const auto f = fieldsof(note);
        if (note == "T") transferswaiting_ = true;
        else if (playernote(f) || societynote(f)) continue;
        if (f.size() == 4 && f[0] == "C") {
            const std::string line = wire::chatline(f[1], f[2], f[3]);
            for (auto& [id, other] : sessions_)
                if (other.state == Session::State::Playing && other.player && !ignoring(*other.player, std::string(f[1])))
                    sendheard(other, line);
        } else if (f[0] == "P") {
            landsnote(f);
        } else if (f.size() == 4 && f[0] == "W") {
            if (Player* q = playerbyid(numberof(f[1])); q && !ignoring(*q, std::string(f[2])))
                if (Session* qs = sessionof(*q)) sendheard(*qs, wire::chatline(f[2], 0, f[3]));
        }
    }
    if (transferswaiting_) transfers();
    followclock();
}


// ---------------------------------------------------------------- purchases across

void World::crossbuy(Session& ss, const std::string& item, int64_t price, const std::string& none) {
    // The other processes' stores are read off the loop; the purchase goes on in the
    // answer, and the buyer's next messages wait for it.
    pause(ss);
    read(
        [this, sid = ss.id, plot = ss.curplot, item, price, none, buyer = ss.player->id,
         mine = shard_](Store& s) -> Reader::Answer {
            std::optional<RemoteOffer> offer = s.cluster()->remoteoffer(item, price, buyer, mine);
            return [this, sid, plot, price, none, offer] {
                crossbought(sid, plot, price, offer, none);
                resume(sid);
            };
        },
        [this, sid = ss.id](const std::string& why) { readfailed(sid, std::string(wire::tag::buy), why); });
}

void World::crossbought(SessionId sid, int plot, int64_t price, const std::optional<RemoteOffer>& offer,
                        const std::string& none) {
    // The buyer may have left meanwhile: then nothing was bought.
    Session* found = stillplaying(sid);
    if (!found) return;
    Session& ss = *found;
    Player& buyer = *ss.player;
    if (!offer) return refuse(ss, none);
    if (plot < 1 || plot > buyer.s.plots) return refuse(ss, noplot);
    if (escrow(buyer.s, price) == Escrow::NotEnoughCoins)
        return refuse(ss, "You do not have enough coins.  That costs " + coinstext(price) + ".");
    // The escrow is the buyer's own record: step 3 pays back or delivers only what it finds here.
    Transfer t;
    t.order = neworder(buyer);
    buyer.escrows[t.order] = price;
    t.buyer = buyer.id;
    t.seller = offer->seller;
    t.buyername = buyer.nickname;
    t.item = offer->item;
    t.price = price;
    t.plot = plot;
    t.storeplot = offer->plot;
    t.storex = offer->x;
    t.storey = offer->y;
    asks_.push_back({t, shard_.of(offer->seller)});
    notes_.push_back("T");
    buyer.dirty = true;
    send(ss, wire::says("Your order went to the store.  You will hear when it is done."));
    send(ss, updmsg(ss));
}

void World::handstep(Transfer t) {
    Player* seller = playerbyid(t.seller);
    Storefront* st = nullptr;
    if (seller)
        for (Storefront& f : seller->stores)
            if (f.plot == t.storeplot && f.x == t.storex && f.y == t.storey) st = &f;
    t.sold = false;
    if (seller && st) {
        Snapshot before = snapshot(*seller, st->plot);
        GameEvents quiet;
        HandoverResult h = handover(seller->s, quiet, *st, t.item, t.price);
        t.sold = h.outcome == Handover::Sold;
        t.fee = h.fee;
        t.paid = h.paid;
        t.sellername = seller->nickname;
        if (t.sold) {
            seller->dirty = true;
            relist(*seller);
            sold1(*seller, *st, before, salenotice(t.buyername, *st, t.price, h, stillselling(*seller, *st)));
        }
    }
    answers_.push_back({t, shard_.of(t.buyer)});
    notes_.push_back("T");
}

void World::settlestep(const Transfer& t) {
    closes_.push_back(t.id);
    Player* buyer = playerbyid(t.buyer);
    if (!buyer) return;
    // Nothing is paid back or handed over for an escrow the buyer never gave (a row
    // made by anyone but step 1, or one settled before).
    auto held = buyer->escrows.find(t.order);
    if (held == buyer->escrows.end() || held->second != t.price) {
        out_.log("a purchase's last step for player " + std::to_string(t.buyer) + " names no escrow of theirs (order " +
                 std::to_string(t.order) + "): nothing paid");
        return;
    }
    buyer->escrows.erase(held);
    buyer->dirty = true;
    if (t.plot < 1 || t.plot > buyer->s.plots) return;
    Snapshot before = snapshot(*buyer, t.plot);
    GameEvents quiet;
    settle(buyer->s, quiet, t.plot, t.item, t.price, t.sold);
    buyer->dirty = true;
    relist(*buyer);
    if (Session* ss = sessionof(*buyer)) {
        senddiff(*buyer, before);
        send(*ss, updmsg(*ss));
    }
    report(*buyer, t.sold ? purchasetext(t.item, t.sellername, t.price)
                          : "That offer is no longer for sale.  Your " + coinstext(t.price) + " are back.");
}

void World::transfers() {
    // One read at a time; a note heard meanwhile has the table read again after it.
    if (transfersreading_) return;
    transfersreading_ = true;
    transferswaiting_ = false;
    read(
        [this, shard = shard_.index](Store& s) -> Reader::Answer {
            std::vector<Transfer> rows = s.cluster()->transfers(shard);
            return [this, rows = std::move(rows)]() mutable { taketransfers(std::move(rows)); };
        },
        [this](const std::string& why) {
            transfersreading_ = false;
            transferswaiting_ = true;
            out_.log("the transfers could not be read: " + why);
        });
}

void World::taketransfers(std::vector<Transfer> rows) {
    transfersreading_ = false;
    // A row acted on stays taken while a read still finds it: a read begun before the
    // commit that consumed it may answer after that commit. A read that no longer finds
    // it began after (the reads answer in order), and then it is gone for good.
    std::set<int64_t> found;
    for (Transfer& t : rows) {
        found.insert(t.id);
        if (!taken_.insert(t.id).second) continue;
        if (t.kind != Transfer::Purchase) landstep(std::move(t));
        else if (t.step == 2 && shard_.owns(t.seller)) handstep(t);
        else if (t.step == 3 && shard_.owns(t.buyer)) settlestep(t);
    }
    std::erase_if(taken_, [&](int64_t id) { return !found.count(id); });
}

} // namespace tw::server
