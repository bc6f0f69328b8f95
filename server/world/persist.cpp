// Persistence: the world as the store keeps it. load() reads every player of this
// process at start; record() is one player as a row; collect() gathers what changed
// into a batch for the writer thread (server/store/writer.h), which commits it before
// the loop lets anything those turns said go out; persist() does both at once.

#include "server/world/world.h"

#include "game/jobs.h"
#include "server/rules/accountname.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tw::server {

namespace {

// Writes the 100 tile values in x-major order (x outer, y inner), the order gridof reads them back
// in; at most 12 characters per value fits the fixed buffer.
std::string gridtext(const Grid& g) {
    // Written for every plot of every player saved: no string per number.
    char buf[100 * 12];
    char* at = buf;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            // The blank goes before every value but the first, so the text has no trailing
            // separator.
            if (at != buf) *at++ = ' ';
            at = std::to_chars(at, buf + sizeof buf, g[x][y].tenths).ptr;
        }
    return std::string(buf, at);
}

// Reads numbers in the same x-then-y order; a short or unreadable text stops early and leaves the
// rest of the grid zero, and each value is clamped to ±100000. For example, "5 200000" gives
// g[1][1] = 5, g[1][2] = 100000 and zeros elsewhere.
Grid gridof(const std::string& text) {
    Grid g{};
    std::istringstream in(text);
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            long v = 0;
            if (!(in >> v)) return g;
            g[x][y] = TileCode{int32_t(std::clamp(v, -100000L, 100000L))};
        }
    return g;
}

} // namespace

// Rebuilds a one-player game state from a stored row, with the player in slot 1 and plots numbered
// from 1 in the row's order.
void World::loadstate(GameState& s, const PlayerRecord& r) const {
    s.growplayers(1);
    s.players = 1;
    s.playername[1] = r.nickname;
    s.coins[1] = r.coins;
    s.score[1] = r.score;
    s.perk1[1] = r.perk1;
    s.perk2[1] = r.perk2;
    s.fault[1] = r.fault;
    s.stage = int(r.stage);
    // Plots past maxplots are dropped, and the items and tasks on them are skipped by the range
    // checks below.
    const int plots = int(std::min<size_t>(r.plots.size(), maxplots));
    s.growplots(plots);
    s.plots = plots;
    for (int t = 1; t <= plots; ++t) {
        const PlotRecord& pr = r.plots[size_t(t - 1)];
        s.plotname[t] = pr.name;
        s.plotkind[t] = pr.kind;
        s.plotprotected[t] = pr.protectedflag;
        s.plotowner[t] = 1;
        s.tile[t] = gridof(pr.tiles);
        s.dirt[t] = gridof(pr.dirt);
        s.workers[t] = pr.workers;
        s.maxworkers[t] = pr.maxworkers;
        s.freeworkers[t] = pr.freeworkers;
        s.plotextra[t] = pr.extra;
        s.treescleared[t] = pr.treescleared;
        s.energy[t] = pr.energy;
    }
    for (const ItemRecord& it : r.items) {
        // Items on a plot that was not kept, or past maxitems, are skipped; the rest are
        // renumbered from 1 in row order.
        if (it.plot < 1 || it.plot > plots || s.items >= maxitems) continue;
        int i = ++s.items;
        s.growitems(i);
        s.itemplot[i] = it.plot;
        s.itemcode[i] = it.code;
        s.itemamount[i] = it.amount;
    }
    // A task keeps its stored slot, so s.tasks ends as the highest slot loaded, not as the count.
    for (const TaskRecord& t : r.tasks) {
        if (t.slot < 1 || t.slot > maxtasks || t.plot < 1 || t.plot > plots) continue;
        int j = findjob(table_, t.job);
        if (j == 0) {
            // A job this server no longer knows: its worker comes home.
            s.freeworkers[t.plot] += 1;
            continue;
        }
        s.growtasks(t.slot);
        s.tasks = std::max(s.tasks, t.slot);
        s.taskjob[t.slot] = j;
        s.taskplot[t.slot] = t.plot;
        s.taskx[t.slot] = t.x;
        s.tasky[t.slot] = t.y;
        s.tasklayer[t.slot] = t.layer;
        // The row holds the end tick; the time left is end minus now, kept at least 1 so the task
        // still counts as running (tasktime > 0). For example, end 1050 at tick 1000 gives 50, and
        // end 900 gives 1.
        s.tasktime[t.slot] = int(std::clamp<int64_t>(t.endtick - tick_, 1, 1 << 30));
    }
    // With no plots there is no current plot (0); the cursor starts at 5,5.
    s.curplot = plots > 0 ? 1 : 0;
    s.curx = s.cury = 5;
}

// Every row is listed in the directory first, so players of other processes are known by nickname.
// Only this process's own players are built; the stores are read after loadstate because they
// check the plot count.
void World::load(Store& from) {
    tick_ = from.worldtick();
    savedtick_ = tick_;
    for (PlayerRecord& r : from.loadall()) {
        list(r);
        if (!shard_.owns(r.id)) continue; // another process runs this one
        auto p = std::make_unique<Player>();
        p->id = r.id;
        p->account = r.account;
        p->hash = r.hash;
        p->nickname = r.nickname;
        p->pafday = r.pafday;
        p->eatday = r.eatday;
        // tseq is clamped to 0..tring.
        p->tseq = std::clamp(r.tseq, 0, tring);
        p->ticked = tick_;
        // The seed mixes a draw of the world's seed generator, scaled by 2^53 to an integer, with
        // the player's id.
        p->rng.reseed(uint64_t(seedrng_.rnd() * 9007199254740992.0) ^ uint64_t(r.id));
        GameState& s = p->s;
        loadstate(s, r);
        const int plots = s.plots;
        for (const StoreRecord& st : r.stores) {
            // Stores on a missing plot or past maxstores are dropped. storeserial_ ends above
            // every loaded since, so a store opened later orders after them.
            if (st.plot < 1 || st.plot > plots || int(p->stores.size()) >= maxstores) continue;
            p->stores.push_back({st.plot, st.x, st.y, st.item, st.price, st.stock, st.since});
            storeserial_ = std::max(storeserial_, st.since + 1);
        }
        p->lands = landsof(r.lands, s, tick_);
        std::istringstream held(r.escrows);
        // Each line reads "order=price"; a line without '=' is skipped. For example, "17=250"
        // gives escrows[17] = 250.
        for (std::string line; std::getline(held, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                p->escrows[std::strtoll(line.c_str(), nullptr, 10)] = std::strtoll(line.c_str() + eq + 1, nullptr, 10);
        }
        // A newcomer's protection starts when it is first stored, not at every start.
        if (landstext(p->lands) != r.lands) p->dirty = true;
        // One quest per line, as record() writes them; blank lines are skipped.
        std::istringstream q(r.quests);
        for (std::string line; std::getline(q, line);)
            if (!line.empty()) p->quests.push_back(line);
        std::istringstream c(r.collected);
        for (std::string line; std::getline(c, line);) {
            // rfind keeps an '=' inside the code. Only positive finite amounts are kept, so a line
            // without '=' (n = 0) is dropped.
            size_t eq = line.rfind('=');
            const double n = eq == std::string::npos ? 0 : std::strtod(line.c_str() + eq + 1, nullptr);
            if (n > 0 && std::isfinite(n)) p->collected[line.substr(0, eq)] = n;
        }
        std::istringstream e(r.eaten);
        for (std::string line; std::getline(e, line);) {
            size_t eq = line.rfind('=');
            // A line such as "bread=3" gives eaten["bread"] = 3.
            if (eq != std::string::npos) p->eaten[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        }
        // A player without a nickname gets no quests and no nickname lookup. New quests make the
        // player dirty, so they are stored.
        if (!p->nickname.empty()) {
            size_t before = p->quests.size();
            assignquests(*p);
            if (p->quests.size() != before) p->dirty = true;
            bynickname_[foldname(p->nickname)] = p.get();
        }
        byaccount_[foldname(p->account)] = p.get();
        byid_[p->id] = p.get();
        society_.loadfriends(p->id, r.friends);
        society_.loadclan(p->id, r.clan);
        players_.push_back(std::move(p));
    }
    // A second pass runs after every player is in players_.
    for (const auto& p : players_) {
        relist(*p);
        addlands(*p, 1);
    }
}

// The inverse of load and loadstate: the text fields use the line formats load parses. %.17g keeps
// a double exact when read back.
PlayerRecord World::record(const Player& p) const {
    const GameState& s = p.s;
    PlayerRecord r;
    r.id = p.id;
    r.account = p.account;
    r.nickname = p.nickname;
    if (s.players >= 1) {
        r.perk1 = s.perk1[1];
        r.perk2 = s.perk2[1];
        r.fault = s.fault[1];
        r.coins = s.coins[1];
        r.score = s.score[1];
    }
    r.stage = s.stage;
    r.pafday = p.pafday;
    r.tseq = p.tseq;
    for (const std::string& q : p.quests) r.quests += q + "\n";
    for (const auto& [code, n] : p.eaten) r.eaten += code + "=" + std::to_string(n) + "\n";
    r.eatday = p.eatday;
    for (const auto& [code, n] : p.collected) {
        char amount[40];
        std::snprintf(amount, sizeof amount, "%.17g", n);
        r.collected += code + "=" + amount + "\n";
    }
    r.friends = society_.friendstext(p.id);
    r.clan = society_.clanof(p.id);
    r.lands = landstext(p.lands);
    for (const auto& [order, price] : p.escrows) r.escrows += std::to_string(order) + "=" + std::to_string(price) + "\n";
    for (int t = 1; t <= s.plots; ++t)
        r.plots.push_back({s.plotname[t], s.plotkind[t], s.plotprotected[t], gridtext(s.tile[t]), gridtext(s.dirt[t]),
                           s.workers[t], s.maxworkers[t], s.freeworkers[t], s.plotextra[t], s.treescleared[t],
                           s.energy[t]});
    for (int i = 1; i <= s.items; ++i) r.items.push_back({s.itemplot[i], s.itemcode[i], s.itemamount[i]});
    for (const Storefront& st : p.stores) r.stores.push_back({st.plot, st.x, st.y, st.item, st.price, st.stock, st.since});
    // Only running tasks of a known job are written, each as its absolute end tick. For example,
    // ticked 1000 with 50 left gives 1050, which loadstate turns back into time left.
    for (int i = 1; i <= s.tasks; ++i)
        if (s.tasktime[i] > 0 && s.taskjob[i] >= 1 && s.taskjob[i] <= table_.jobs)
            r.tasks.push_back({i, table_.job[s.taskjob[i]], s.taskplot[i], s.taskx[i], s.tasky[i], s.tasklayer[i],
                               p.ticked + s.tasktime[i]});
    return r;
}

// Returns nothing when nothing is pending, so persist writes nothing. Otherwise it moves the dirty
// players' rows, queued writes, messages and cluster notes into one batch, and marks it in flight
// until committed().
std::optional<Batch> World::collect() {
    bool any = tick_ != savedtick_ || !newmessages_.empty() || !msgsread_.empty() || !notes_.empty() || !presence_.empty() || weekdirty_ ||
               !asks_.empty() || !answers_.empty() || !closes_.empty() || !modwrites_.empty();
    for (const auto& p : players_)
        if (p->dirty) any = true;
    if (!any) return std::nullopt;
    Batch b;
    for (const auto& p : players_)
        if (p->dirty) {
            // Whatever changed the player may have changed what its stores can sell.
            if (!p->stores.empty() || listed_.count(p->id)) relist(*p);
            // Clearing dirty here means the next collect skips this player unless it changes
            // again.
            b.players.push_back(record(*p));
            p->dirty = false;
        }
    b.writes = std::move(modwrites_);
    modwrites_.clear();
    b.messages = std::move(newmessages_);
    newmessages_.clear();
    inflight_ = Inflight{};
    // Each messaged player gets one trim down to keptmessages; sort and unique remove the
    // duplicates left by several messages.
    for (const auto& [id, text] : b.messages) {
        b.trims.emplace_back(id, keptmessages);
        inflight_.messaged.insert(id);
    }
    std::sort(b.trims.begin(), b.trims.end());
    b.trims.erase(std::unique(b.trims.begin(), b.trims.end()), b.trims.end());
    // The messages handed out stay marked until their rows are gone: a page asked for
    // meanwhile starts after them.
    b.reads.assign(msgsread_.begin(), msgsread_.end());
    inflight_.reads = b.reads;
    inflight_.moderation = !b.writes.empty();
    // A read that started before this batch, for a messaged player or for moderation, may miss
    // these rows. It is marked spoilt so its answer reads again.
    for (auto& [id, f] : fresh_)
        if (inflight_.messaged.count(f.player) || (f.moderation && inflight_.moderation)) f.spoilt = true;
    // Without a cluster, the notes, presence and asks are cleared below unsent. worldnotes runs
    // before the presence loop so its notes precede the O notes in the same batch.
    if (cluster_) {
        worldnotes(b);
        for (const auto& [id, on] : presence_) {
            Player* p = playerbyid(id);
            // A player counts as online only while a session is still attached; a player no longer
            // found is sent with an empty nickname.
            const bool shown = on && p && p->session != 0;
            b.presence.push_back({id, p ? p->nickname : std::string(), shard_.index, shown});
            notes_.push_back("O\t" + std::to_string(id) + (shown ? "\t1\t" : "\t0\t") + (p ? p->nickname : ""));
        }
        b.asks = std::move(asks_);
        b.answers = std::move(answers_);
        b.closes = std::move(closes_);
        b.notes = std::move(notes_);
    }
    presence_.clear();
    notes_.clear();
    asks_.clear();
    answers_.clear();
    closes_.clear();
    b.tick = tick_;
    persiststandings(b);
    // open makes committed() act on this batch; without it, committed() does nothing.
    inflight_.open = true;
    savedtick_ = tick_;
    return b;
}

// A read mark is dropped only if it still holds the value collected; a newer mark set after
// collect stays for the next batch. Waiting reads are moved out before they run, so one that
// queues again lands in a fresh list.
void World::committed() {
    if (!inflight_.open) return;
    for (const auto& [id, upto] : inflight_.reads)
        if (auto it = msgsread_.find(id); it != msgsread_.end() && it->second == upto) msgsread_.erase(it);
    inflight_ = Inflight{};
    // The reads that waited for this batch.
    std::vector<std::function<void()>> then = std::move(afterstored_);
    afterstored_.clear();
    for (auto& f : then) f();
}

// Returns true when the read may run now. Otherwise it queues then for committed() and returns
// false, while an open batch covers this player's messages or moderation.
bool World::stored(int64_t player, bool moderation, std::function<void()> then) {
    if (!inflight_.open || !(inflight_.messaged.count(player) || (moderation && inflight_.moderation))) return true;
    afterstored_.push_back(std::move(then));
    return false;
}

void World::readstored(int64_t player, bool moderation, Reader::Job job, Reader::Failed failed) {
    // The deferred call repeats this whole method after the commit.
    if (!stored(player, moderation, [=, this] { readstored(player, moderation, job, failed); })) return;
    const uint64_t id = ++freshseq_;
    // This entry is what collect marks spoilt.
    fresh_[id] = Fresh{player, moderation};
    // The job only reads; the answer, on the loop, drops what it read when a batch
    // collected meanwhile may have been stored after it, and reads again.
    auto fresh = [=, this](Store& s) -> Reader::Answer {
        Reader::Answer a = job(s);
        return [=, this] {
            auto it = fresh_.find(id);
            const bool spoilt = it != fresh_.end() && it->second.spoilt;
            if (it != fresh_.end()) fresh_.erase(it);
            // A spoilt answer is thrown away and the read starts over under a new id.
            if (spoilt) readstored(player, moderation, job, failed);
            else if (a) a();
        };
    };
    // On failure the entry is dropped and failed is called if one was given.
    read(fresh, [=, this](const std::string& why) {
        fresh_.erase(id);
        if (failed) failed(why);
    });
}

// Collects, applies and commits in one call on the calling thread, so the answers queued after the
// batch run before it returns.
void World::persist() {
    std::optional<Batch> b = collect();
    if (!b) return;
    b->apply(store_);
    committed();
}

} // namespace tw::server
