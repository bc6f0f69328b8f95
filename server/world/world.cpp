#include "server/world/world.h"

#include "game/clock.h"
#include "game/food.h"
#include "game/items.h"
#include "game/joblang.h"
#include "game/jobs.h"
#include "game/nickname.h"
#include "game/perks.h"
#include "game/plotgen.h"
#include "game/rules.h"
#include "server/rules/accountname.h"
#include "server/rules/quests.h"
#include "server/rules/standings.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace tw::server {

namespace {

std::string gridtext(const Grid& g) {
    // Written for every plot of every player saved: no string per number.
    char buf[100 * 12];
    char* at = buf;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            if (at != buf) *at++ = ' ';
            at = std::to_chars(at, buf + sizeof buf, g[x][y].tenths).ptr;
        }
    return std::string(buf, at);
}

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

/// Perks 1..14 (two different ones) and a fault 1..9.
bool perksvalid(const std::vector<std::string>& f, size_t first, int& p1, int& p2, int& fl) {
    if (f.size() < first + 3) return false;
    auto a = wire::wholefield(f[first], 1, perkcount), b = wire::wholefield(f[first + 1], 1, perkcount);
    auto c = wire::wholefield(f[first + 2], 1, faultcount);
    if (!a || !b || !c || *a == *b) return false;
    p1 = int(*a), p2 = int(*b), fl = int(*c);
    return true;
}

} // namespace

int stagefor(double housing) {
    static constexpr double steps[] = {5, 8, 12, 16, 20, 30};
    int stage = 1;
    for (double s : steps)
        if (housing >= s) ++stage;
    return stage;
}

/// What the rules say while they run for one player: result sentences and log lines.
struct World::Capture final : GameEvents {
    explicit Capture(Outbox& o) : out(o) {}
    void say(const std::string& text, int) override { said.push_back(text); }
    void log(const std::string& line) override { out.log(line); }
    void gained(const std::string& code, double amount) override { gains.emplace_back(code, amount); }
    Outbox& out;
    std::vector<std::string> said;
    std::vector<std::pair<std::string, double>> gains;
};

/// Lends the shared job table to one player's state for as long as it lives. A job
/// table per player would cost about 100 KB each; the rules only read it.
class World::Loan {
public:
    Loan(GameState& s, GameState& table) : a_(s), b_(table) { swapjobs(); }
    ~Loan() { swapjobs(); }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;

private:
    void swapjobs() {
        std::swap(a_.jobs, b_.jobs);
        a_.job.swap(b_.job);
        a_.jobdesc.swap(b_.jobdesc);
        a_.requires_.swap(b_.requires_);
        a_.gives.swap(b_.gives);
        a_.completed.swap(b_.completed);
        a_.takesound.swap(b_.takesound);
        a_.finishsound.swap(b_.finishsound);
        a_.requirescache.rows.swap(b_.requirescache.rows);
    }
    GameState& a_;
    GameState& b_;
};

void World::withjobs(GameState& s, const std::function<void()>& f) {
    Loan loan(s, table_);
    f();
}

World::World(Store& store, Outbox& out, TokenCheck tokens, uint64_t seed, Shard shard)
    : store_(store), out_(out), tokens_(std::move(tokens)), seedrng_(seed), shard_(shard),
      clock_([] { return int64_t(std::time(nullptr)); }) {
    if (shard_.count > 1) {
        cluster_ = store_.cluster();
        if (!cluster_) throw std::runtime_error("several server processes need a PostgreSQL database");
    }
    jobslist(table_);
    basejobs_ = table_.jobs;
    for (const JobDef& d : questpool) addjob(table_, d);
    load();
    loadstandings();
    lastmodevent_ = store_.lastmodevent();
}

World::~World() = default;

void World::load() {
    tick_ = store_.worldtick();
    savedtick_ = tick_;
    for (PlayerRecord& r : store_.loadall()) {
        if (!shard_.owns(r.id)) continue; // another process runs this one
        auto p = std::make_unique<Player>();
        p->id = r.id;
        p->account = r.account;
        p->hash = r.hash;
        p->nickname = r.nickname;
        p->pafday = r.pafday;
        p->eatday = r.eatday;
        p->tseq = std::clamp(r.tseq, 0, tring);
        p->rng.reseed(uint64_t(seedrng_.rnd() * 9007199254740992.0) ^ uint64_t(r.id));
        GameState& s = p->s;
        s.growplayers(1);
        s.players = 1;
        s.playername[1] = r.nickname;
        s.coins[1] = r.coins;
        s.score[1] = r.score;
        s.perk1[1] = r.perk1;
        s.perk2[1] = r.perk2;
        s.fault[1] = r.fault;
        s.stage = int(r.stage);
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
            if (it.plot < 1 || it.plot > plots || s.items >= maxitems) continue;
            int i = ++s.items;
            s.growitems(i);
            s.itemplot[i] = it.plot;
            s.itemcode[i] = it.code;
            s.itemamount[i] = it.amount;
        }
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
            s.tasktime[t.slot] = int(std::clamp<int64_t>(t.endtick - tick_, 1, 1 << 30));
        }
        s.curplot = plots > 0 ? 1 : 0;
        s.curx = s.cury = 5;
        for (const StoreRecord& st : r.stores) {
            if (st.plot < 1 || st.plot > plots || int(p->stores.size()) >= maxstores) continue;
            p->stores.push_back({st.plot, st.x, st.y, st.item, st.price, st.stock, st.since});
            storeserial_ = std::max(storeserial_, st.since + 1);
        }
        p->lands = landsof(r.lands, s, tick_);
        std::istringstream held(r.escrows);
        for (std::string line; std::getline(held, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                p->escrows[std::strtoll(line.c_str(), nullptr, 10)] = std::strtoll(line.c_str() + eq + 1, nullptr, 10);
        }
        // A newcomer's protection starts when it is first stored, not at every start.
        if (landstext(p->lands) != r.lands) p->dirty = true;
        std::istringstream q(r.quests);
        for (std::string line; std::getline(q, line);)
            if (!line.empty()) p->quests.push_back(line);
        std::istringstream c(r.collected);
        for (std::string line; std::getline(c, line);) {
            size_t eq = line.rfind('=');
            const double n = eq == std::string::npos ? 0 : std::strtod(line.c_str() + eq + 1, nullptr);
            if (n > 0 && std::isfinite(n)) p->collected[line.substr(0, eq)] = n;
        }
        std::istringstream e(r.eaten);
        for (std::string line; std::getline(e, line);) {
            size_t eq = line.rfind('=');
            if (eq != std::string::npos) p->eaten[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        }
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
    for (const auto& p : players_) {
        relist(*p);
        addlands(*p, 1);
    }
}

std::string World::hashof(const std::string& account) {
    // Only a name adduser would take can name an account: no NUL, no look-alike.
    if (!accountnameok(account)) return {};
    std::optional<PlayerRecord> r;
    try {
        r = store_.account(account);
    } catch (const StatementRefused& e) {
        out_.log(std::string("an account lookup was refused by the database: ") + e.what());
        return {};
    }
    if (!r) return {};
    if (!shard_.owns(r->id)) {
        // Another process runs the player; the log-in is checked here all the same.
        return r->hash;
    }
    // Players are known by their account's id: whatever the name's spelling, the
    // account the store found is the one player.
    if (Player* known = playerbyid(r->id)) {
        known->hash = r->hash;
        byaccount_[foldname(r->account)] = known;
        return r->hash;
    }
    auto p = std::make_unique<Player>();
    p->id = r->id;
    p->account = r->account;
    p->hash = r->hash;
    p->s.growplayers(1);
    p->s.players = 1;
    p->rng.reseed(uint64_t(seedrng_.rnd() * 9007199254740992.0) ^ uint64_t(r->id));
    byaccount_[foldname(r->account)] = p.get();
    byid_[p->id] = p.get();
    players_.push_back(std::move(p));
    return r->hash;
}

Player* World::player(const std::string& account) {
    auto it = byaccount_.find(foldname(account));
    return it == byaccount_.end() ? nullptr : it->second;
}

Player& World::makeplayer(const std::string& account, const std::string& nickname, int p1, int p2, int f) {
    int64_t id = store_.setpassword(account, "");
    hashof(account);
    Player& p = *byaccount_.at(foldname(account));
    p.id = id;
    byid_[id] = &p;
    setup(p, nickname, p1, p2, f);
    return p;
}

void World::setup(Player& p, const std::string& nickname, int p1, int p2, int f) {
    p.nickname = nickname;
    GameState& s = p.s;
    s.growplayers(1);
    s.perk1[1] = p1;
    s.perk2[1] = p2;
    s.fault[1] = f;
    s.playername[1] = nickname;
    Capture cap(out_);
    // The single-player start: one fresh plot, two workers, 150 food energy, 500 coins.
    startusout(s, p.rng, cap);
    s.plotname[1] = firstplotname;
    s.stage = 1;
    p.lands = landsof("", s, tick_);
    assignquests(p);
    bynickname_[foldname(nickname)] = &p;
    addlands(p, 1);
    p.dirty = true;
}

void World::assignquests(Player& p) {
    const int pool = int(std::size(questpool));
    // Drop quests this server no longer has, then fill up with ones not held yet.
    std::erase_if(p.quests, [&](const std::string& q) {
        int j = findjob(table_, q);
        return j <= basejobs_;
    });
    while (int(p.quests.size()) < questslots) {
        int start = p.rng.roll(pool);
        for (int k = 0; k < pool; ++k) {
            const std::string name = questpool[(start + k) % pool].name;
            if (std::find(p.quests.begin(), p.quests.end(), name) == p.quests.end()) {
                p.quests.push_back(name);
                break;
            }
        }
    }
}

bool World::isquest(const Player& p, int job) const {
    return job > basejobs_ && std::find(p.quests.begin(), p.quests.end(), table_.job[job]) != p.quests.end();
}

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
    for (int i = 1; i <= s.tasks; ++i)
        if (s.tasktime[i] > 0 && s.taskjob[i] >= 1 && s.taskjob[i] <= table_.jobs)
            r.tasks.push_back({i, table_.job[s.taskjob[i]], s.taskplot[i], s.taskx[i], s.tasky[i], s.tasklayer[i],
                               tick_ + s.tasktime[i]});
    return r;
}

void World::persist() {
    bool any = tick_ != savedtick_ || !newmessages_.empty() || !msgsread_.empty() || !notes_.empty() || !presence_.empty() || weekdirty_ ||
               !asks_.empty() || !answers_.empty() || !closes_.empty() || !modwrites_.empty();
    for (const auto& p : players_)
        if (p->dirty) any = true;
    if (!any) return;
    store_.begin();
    for (const auto& p : players_)
        if (p->dirty) {
            // Whatever changed the player may have changed what its stores can sell.
            if (!p->stores.empty() || listed_.count(p->id)) relist(*p);
            store_.saveplayer(record(*p));
            p->dirty = false;
        }
    // Moderation's writes first: a ban is stored before the reason goes out.
    for (const auto& write : modwrites_) write(store_);
    modwrites_.clear();
    std::vector<int64_t> trimmed;
    for (const auto& [id, text] : newmessages_) {
        store_.addmessage(id, text);
        trimmed.push_back(id);
    }
    std::sort(trimmed.begin(), trimmed.end());
    trimmed.erase(std::unique(trimmed.begin(), trimmed.end()), trimmed.end());
    for (int64_t id : trimmed) store_.trimmessages(id, keptmessages);
    newmessages_.clear();
    for (const auto& [id, upto] : msgsread_) store_.dropmessages(id, upto);
    if (cluster_) {
        for (const auto& [id, on] : presence_) {
            Player* p = playerbyid(id);
            cluster_->online(id, p ? p->nickname : std::string(), shard_.index, on && p && p->session != 0);
        }
        for (const auto& [t, towards] : asks_) cluster_->asktransfer(t, towards);
        for (const auto& [t, towards] : answers_) cluster_->answertransfer(t, towards);
        for (int64_t id : closes_) cluster_->closetransfer(id);
        for (const std::string& note : notes_) cluster_->publish(note);
    }
    presence_.clear();
    notes_.clear();
    asks_.clear();
    answers_.clear();
    closes_.clear();
    store_.setworldtick(tick_);
    persiststandings();
    store_.commit();
    consumed_.clear(); // their rows are gone or moved on now
    msgsread_.clear();
    savedtick_ = tick_;
}

// ---------------------------------------------------------------- sessions

void World::opensession(SessionId id) {
    Session ss;
    ss.id = id;
    ss.updphase = int(id % updinterval);
    sessions_[id] = ss;
    out_.send(id, "T2heck?\n");
}

void World::closesession(SessionId id) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    if (it->second.player && it->second.player->session == id) {
        it->second.player->session = 0;
        presence(*it->second.player, false);
    }
    sessions_.erase(it);
}

Player* World::playerbyid(int64_t id) const {
    auto it = byid_.find(id);
    return it == byid_.end() ? nullptr : it->second;
}

Player* World::player_bynick(const std::string& nickname) const {
    auto it = bynickname_.find(foldname(nickname));
    return it == bynickname_.end() ? nullptr : it->second;
}

std::string World::nameof(int64_t id) const {
    Player* p = playerbyid(id);
    return p ? p->nickname : std::string();
}

int64_t World::named(const std::string& name) const {
    Player* p = player_bynick(name);
    return p ? p->id : 0;
}

bool World::online(int64_t id) const {
    Player* p = playerbyid(id);
    if (!p || p->session == 0) return false;
    auto it = sessions_.find(p->session);
    return it != sessions_.end() && it->second.state == Session::State::Playing;
}

Session* World::sessionof(const Player& p) {
    if (p.session == 0) return nullptr;
    auto it = sessions_.find(p.session);
    if (it == sessions_.end() || it->second.state != Session::State::Playing) return nullptr;
    return &it->second;
}

void World::receive(SessionId id, const wire::Message& raw) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    Session& ss = it->second;
    if (raw.keepalive || raw.tag.empty()) return;
    // Every text from a client is mended to UTF-8 before anything reads it: no byte
    // that the database or another client would refuse goes further.
    if (!std::all_of(raw.fields.begin(), raw.fields.end(), [](const std::string& f) { return wire::wiretextok(f); })) {
        wire::Message m = raw;
        wire::mendfields(m);
        return handle(ss, m);
    }
    handle(ss, raw);
}

void World::handle(Session& ss, const wire::Message& m) {
    try {
        dispatch(ss, m);
    } catch (const StatementRefused& e) {
        // A read that the database refused refuses this request only; a failed commit
        // is another matter (persist() throws past this).
        out_.log("a request (" + m.tag + ") was refused by the database: " + e.what());
        send(ss, wire::Out("SSAYS").add("The server could not answer that request.  Nothing was changed.").done());
    }
}

void World::dispatch(Session& ss, const wire::Message& m) {
    switch (ss.state) {
    case Session::State::Greeting: greet(ss, m); break;
    case Session::State::Setup:
        if (m.tag == "SETUP") {
            Player& p = *ss.player;
            const std::string nick = m.fields.empty() ? std::string() : m.fields[0];
            std::string problem = nicknameproblem(nick);
            int p1 = 0, p2 = 0, f = 0;
            if (problem.empty() && (bynickname_.count(foldname(nick)) || (cluster_ && cluster_->nicknametaken(nick))))
                problem = "That nickname is already taken.  Please choose another one.";
            if (problem.empty() && !perksvalid(m.fields, 1, p1, p2, f))
                problem = "Please choose two different perks and one fault.";
            // The database gives the nickname, in a statement of its own: of two
            // processes that both found it free, only one gets it.
            if (problem.empty() && !store_.claimnickname(p.id, nick))
                problem = "That nickname is already taken.  Please choose another one.";
            if (!problem.empty()) {
                send(ss, wire::Out("ERR").add(problem).done());
                send(ss, "*SETUP*\n");
                return;
            }
            setup(p, nick, p1, p2, f);
            ss.state = Session::State::Playing;
            presence(p, true);
            welcome(ss);
        } else if (m.tag == "END") {
            out_.end(ss.id);
        }
        break;
    case Session::State::Playing: play(ss, m); break;
    }
}

void World::greet(Session& ss, const wire::Message& m) {
    auto refuse = [&](const char* text) {
        send(ss, wire::Out("ERR").add(text).done());
        out_.end(ss.id);
    };
    if (m.tag != "T2IN") return refuse("Please log in first.");
    if (m.fields.size() < 6) return refuse("Your log-in could not be confirmed.  Please connect again.");
    const std::string& account = m.fields[1];
    const std::string& token = m.fields[5];
    if (!tokens_ || !tokens_(token, account))
        return refuse("Your log-in could not be confirmed.  Please connect again.");
    Player* p = player(account);
    if (!p && cluster_)
        if (std::optional<PlayerRecord> r = store_.account(account); r && !shard_.owns(r->id)) {
            const std::string text = elsewhere(r->id);
            return refuse(text.c_str());
        }
    if (!p) return refuse("Your log-in could not be confirmed.  Please connect again.");
    if (!modgreet(ss, *p)) return;
    if (p->session != 0 && p->session != ss.id) {
        auto old = sessions_.find(p->session);
        if (old != sessions_.end()) {
            send(old->second, wire::Out("END").add("Your account was opened on another computer.").done());
            out_.end(old->first);
            old->second.player = nullptr;
            old->second.state = Session::State::Greeting;
        }
        out_.log("account " + p->account + " logged in again: the older session ends");
    }
    p->session = ss.id;
    ss.player = p;
    // Every game connection numbers its reports from 1, as the client counts them
    // from 0 on each connection: nothing of an earlier connection is resent.
    p->tseq = 0;
    p->reports.clear();
    if (p->nickname.empty() || p->s.plots == 0) {
        ss.state = Session::State::Setup;
        send(ss, "*SETUP*\n");
        return;
    }
    ss.state = Session::State::Playing;
    presence(*p, true);
    welcome(ss);
}

void World::welcome(Session& ss) {
    Player& p = *ss.player;
    const GameState& s = p.s;
    wire::Out w("WELCOME");
    w.add(p.nickname).add("Welcome to the kingdom, " + p.nickname + ".");
    w.add(s.coins[1]).add(s.perk1[1]).add(s.perk2[1]).add(s.fault[1]).add(0).add(0).add(s.stage).add(donationvalue(now()));
    w.add(s.plots);
    wire::Out l("PLIST");
    l.add(s.plots);
    for (int t = 1; t <= s.plots; ++t) {
        w.add(s.plotname[t]);
        l.add(s.plotname[t]);
    }
    send(ss, w.done());
    send(ss, l.done());
}

void World::refuse(Session& ss, const std::string& text) {
    send(ss, wire::Out("SSAYS").add(text).done());
    send(ss, updmsg(ss));
}

void World::play(Session& ss, const wire::Message& m) {
    Player& p = *ss.player;
    GameState& s = p.s;
    const std::string& tag = m.tag;
    auto plotnamed = [&](const std::string& name) {
        for (int t = 1; t <= s.plots; ++t)
            if (s.plotname[t] == name) return t;
        return 0;
    };
    if (tag == "PLIST") {
        wire::Out l("PLIST");
        l.add(s.plots);
        for (int t = 1; t <= s.plots; ++t) l.add(s.plotname[t]);
        send(ss, l.done());
    } else if (tag == "TRAVEL" || tag == "SYNC") {
        int t = plotnamed(m.fields.empty() ? std::string() : m.fields[0]);
        if (t == 0) {
            send(ss, wire::Out("SSAYS").add("You can only oversee your own plots.").done());
            return;
        }
        ss.curplot = t;
        if (tag == "TRAVEL") ss.ready = false;
        send(ss, plotmsg(p, t, tag == "SYNC"));
    } else if (tag == "ITEMS" || tag == "ITEMS2") {
        send(ss, itemsmsg(p, ss.curplot, tag.c_str()));
    } else if (tag == "TASKS" || tag == "TASKS2") {
        send(ss, tasksmsg(p, ss.curplot, tag.c_str()));
    } else if (tag == "SALES") {
        send(ss, salesmsg(p, ss.curplot));
    } else if (tag == "STORE") {
        storemsg(ss, m);
    } else if (tag == "MALL") {
        mallmsg(ss, m);
    } else if (tag == "BUY") {
        buymsg(ss, m);
    } else if (tag == "QUESTS") {
        send(ss, questsmsg(ss));
    } else if (tag == "MSGS") {
        msgsmsg(ss);
    } else if (tag == "TT") {
        takejobmsg(ss, m);
    } else if (tag == "EAT") {
        eatmsg(ss, m);
    } else if (tag == "PAF") {
        pafmsg(ss, m);
    } else if (landsmsg(ss, m)) {
        // lands, protection, attacks, carts and settling
    } else if (tag == "SCORE") {
        scoremsg(ss);
    } else if (tag == "DON") {
        donatemsg(ss, m);
    } else if (tag == "ACHLIST") {
        achlistmsg(ss);
    } else if (tag == "WHOO" || tag == "SAY") {
        chatmsg(ss, m, tag == "WHOO");
    } else if (tag == "REPORT") {
        std::string details = m.fields.empty() ? std::string() : m.fields[0];
        if (details.size() > 200) details.resize(200);
        for (char& c : details)
            if (static_cast<unsigned char>(c) < 32) c = ' ';
        out_.log("report from " + p.account + ": " + details);
    } else if (tag == "END") {
        out_.end(ss.id);
    } else if (tag == "T") {
        auto k = m.fields.empty() ? std::nullopt : wire::wholefield(m.fields[0], 1, tring);
        if (!k) return;
        for (const auto& [n, text] : p.reports)
            if (n == *k) {
                send(ss, wire::Out("SSAYS4").add(text).done());
                return;
            }
        // A number never sent (or long gone): nothing to resend.
    }
}

// ---------------------------------------------------------------- the messages

std::string World::plotmsg(const Player& p, int t, bool silent) const {
    const GameState& s = p.s;
    wire::Out o(silent ? "PLOT2" : "PLOT");
    o.add(s.plotname[t]).add(s.plotprotected[t]);
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) o.add(tilecodetext(s.tile[t][x][y])).add(tilecodetext(s.dirt[t][x][y]));
    o.add(s.workers[t]).add(s.maxworkers[t]).add(s.freeworkers[t]).add(s.plotextra[t]).add(s.energy[t]);
    if (!silent) o.add("");
    return o.done();
}

std::string World::itemsmsg(const Player& p, int t, const char* tag) const {
    const GameState& s = p.s;
    std::vector<int> rows;
    for (int i = 1; i <= s.items; ++i)
        if (t > 0 && s.itemplot[i] == t) rows.push_back(i);
    wire::Out o(tag);
    o.add(int(rows.size()));
    for (int i : rows) o.add(s.itemcode[i]).add(s.itemamount[i]);
    return o.done();
}

std::string World::tasksmsg(const Player& p, int t, const char* tag) const {
    const GameState& s = p.s;
    std::vector<int> rows;
    for (int i = 1; i <= s.tasks; ++i)
        if (t > 0 && s.tasktime[i] > 0 && s.taskplot[i] == t) rows.push_back(i);
    wire::Out o(tag);
    o.add(int(rows.size()));
    for (int i : rows) {
        const int j = s.taskjob[i];
        o.add(j >= 1 && j <= table_.jobs ? table_.job[j] : std::string());
        o.add(s.taskx[i]).add(s.tasky[i]).add(s.tasklayer[i]).add(s.tasktime[i]);
    }
    return o.done();
}

std::string World::questsmsg(Session& ss) {
    wire::Out o("QUESTS");
    for (int k = 0; k < questslots; ++k) {
        int j = k < int(ss.player->quests.size()) ? findjob(table_, ss.player->quests[size_t(k)]) : 0;
        if (j == 0) {
            o.add("").add("").add("").add("").add("");
            continue;
        }
        o.add(table_.job[j]).add(table_.jobdesc[j]).add(table_.requires_[j]).add(table_.gives[j]);
        o.add(table_.completed[j]);
    }
    o.add(ss.checker);
    return o.done();
}

double World::inventorytotal(const Player& p, int t) const {
    double total = 0;
    for (int i = 1; i <= p.s.items; ++i)
        if (p.s.itemplot[i] == t) total += p.s.itemamount[i];
    return total;
}

std::string World::updmsg(const Session& ss) const {
    const Player& p = *ss.player;
    const GameState& s = p.s;
    const int t = ss.curplot;
    wire::Out o("UPD");
    o.add(s.coins[1]);
    if (t > 0) o.add(s.workers[t]).add(s.maxworkers[t]).add(s.freeworkers[t]).add(s.plotextra[t]).add(s.energy[t]);
    else o.add(0).add(0).add(0).add(0).add(0);
    o.add(ss.checker).add(s.stage).add(donationvalue(now())).add(t > 0 ? inventorytotal(p, t) : 0);
    return o.done();
}

void World::msgsmsg(Session& ss) {
    Player& p = *ss.player;
    // The kept messages as stored, after those this turn already handed out, then any
    // kept this turn and not written yet. Those handed out go in this turn's commit,
    // the one that lets the reply carrying them leave.
    int64_t& upto = msgsread_[p.id];
    auto rows = store_.messages(p.id, upto, msgpage + 1);
    for (auto it = newmessages_.begin(); it != newmessages_.end() && int(rows.size()) <= msgpage;) {
        if (it->first != p.id) {
            ++it;
            continue;
        }
        rows.emplace_back(0, it->second);
        it = newmessages_.erase(it);
    }
    const bool more = int(rows.size()) > msgpage;
    if (more) {
        // The one too many stays for the next page: a stored row is read again; one
        // not written yet goes back to be written.
        if (rows.back().first == 0) newmessages_.insert(newmessages_.begin(), {p.id, rows.back().second});
        rows.pop_back();
    }
    wire::Out o("MSGS");
    o.add(int(rows.size()));
    for (const auto& [id, text] : rows) {
        o.add(text);
        if (id != 0) upto = std::max(upto, id);
    }
    o.add(more ? 1 : 0);
    if (upto == 0) msgsread_.erase(p.id);
    send(ss, o.done());
    if (!more) {
        ss.ready = true;
        send(ss, updmsg(ss));
    }
}

World::Snapshot World::snapshot(const Player& p, int t) const {
    Snapshot sn;
    sn.plot = t;
    const GameState& s = p.s;
    for (int i = 1; i <= s.items; ++i)
        if (s.itemplot[i] == t) sn.items[s.itemcode[i]] += s.itemamount[i];
    sn.tile = s.tile[t];
    sn.dirt = s.dirt[t];
    return sn;
}

void World::senddiff(Player& p, const Snapshot& before) {
    Session* ss = sessionof(p);
    if (!ss || ss->curplot != before.plot) return;
    const GameState& s = p.s;
    const int t = before.plot;
    std::map<std::string, double> after;
    for (int i = 1; i <= s.items; ++i)
        if (s.itemplot[i] == t) after[s.itemcode[i]] += s.itemamount[i];
    std::string out;
    for (const auto& [code, amount] : after) {
        auto b = before.items.find(code);
        const double delta = amount - (b == before.items.end() ? 0 : b->second);
        if (delta != 0 || b == before.items.end()) out += wire::Out("ADD").add(code).add(delta).add(++ss->checker).done();
    }
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            if (s.tile[t][x][y] != before.tile[x][y])
                out += wire::Out("TILE").add(tilecodetext(s.tile[t][x][y])).add(x).add(y).add(1).add(++ss->checker).done();
            if (s.dirt[t][x][y] != before.dirt[x][y])
                out += wire::Out("TILE").add(tilecodetext(s.dirt[t][x][y])).add(x).add(y).add(2).add(++ss->checker).done();
        }
    if (!out.empty()) send(*ss, out);
}

void World::report(Player& p, const std::string& text) {
    if (Session* ss = sessionof(p)) {
        p.tseq = p.tseq % tring + 1;
        p.reports.emplace_back(p.tseq, text);
        while (p.reports.size() > size_t(tring)) p.reports.pop_front();
        p.dirty = true;
        send(*ss, wire::Out("T").add(p.tseq).done() + wire::Out("SSAYS2").add(text).done());
    } else {
        newmessages_.emplace_back(p.id, text);
    }
}

void World::checkstage(Player& p) {
    GameState& s = p.s;
    double housing = 0;
    for (int t = 1; t <= s.plots; ++t) housing += s.maxworkers[t];
    const int stage = stagefor(housing);
    if (stage <= s.stage) return;
    s.stage = stage;
    p.dirty = true;
    report(p, "Your kingdom has grown to stage " + std::to_string(stage) + ".  New work is open to your people.");
    if (Session* ss = sessionof(p)) {
        send(*ss, updmsg(*ss));
        if (stage == 7) send(*ss, wire::Out("STORY").add(4).done());
    }
}

void World::takejobmsg(Session& ss, const wire::Message& m) {
    Player& p = *ss.player;
    GameState& s = p.s;
    const int t = ss.curplot;
    if (m.fields.size() < 4) return refuse(ss, "That job request was not understood.");
    if (t == 0) return refuse(ss, "Choose a plot to oversee first.");
    const int j = findjob(table_, m.fields[0]);
    if (j == 0) return refuse(ss, "There is no such job.");
    if (j > basejobs_ && !isquest(p, j)) return refuse(ss, "That quest is not yours to take.");
    auto x = wire::wholefield(m.fields[1], 1, 10), y = wire::wholefield(m.fields[2], 1, 10);
    auto layer = wire::wholefield(m.fields[3], 1, 2);
    if (!x || !y || !layer) return refuse(ss, "That place is not on your plot.");
    if (s.freeworkers[t] < 1) return refuse(ss, "You have no free workers.");
    if (occupiestile(table_.requires_[j]))
        for (int i = 1; i <= s.tasks; ++i)
            if (s.tasktime[i] > 0 && s.taskplot[i] == t && s.taskx[i] == *x && s.tasky[i] == *y &&
                s.tasklayer[i] == *layer)
                return refuse(ss, "Someone is already working there.");
    Snapshot before = snapshot(p, t);
    Capture cap(out_);
    TakeResult result;
    int slot = 0;
    {
        Loan loan(s, table_);
        if (!jobqualify(s, j, t, int(*x), int(*y), int(*layer))) {
            // jobqualify may mend a negative row to 0; that is a change the client must see.
            senddiff(p, before);
            p.dirty = true;
            return refuse(ss, "That job can not be done there now.");
        }
        for (int i = 1; i <= maxtasks; ++i)
            if (i >= int(s.tasktime.size()) || s.tasktime[i] == 0) {
                slot = i;
                break;
            }
        s.freeworkers[t] -= 1;
        result = takejob(s, p.rng, cap, t, j, int(*x), int(*y), int(*layer));
    }
    p.dirty = true;
    if (result == TakeResult::NoEnergy) return refuse(ss, "Your people are too hungry to work.  Feed them first.");
    if (result != TakeResult::Started) return refuse(ss, "Too many jobs are running.");
    const bool quest = j > basejobs_;
    if (quest) {
        std::erase(p.quests, table_.job[j]);
        assignquests(p);
    }
    senddiff(p, before);
    send(ss, wire::Out("TS").add(table_.job[j]).add(s.taskx[slot]).add(s.tasky[slot]).add(s.tasklayer[slot])
                 .add(s.tasktime[slot]).done());
    send(ss, updmsg(ss));
    // The quest taken makes room for a new one, and the list goes out again.
    if (quest) send(ss, questsmsg(ss));
}

void World::eatmsg(Session& ss, const wire::Message& m) {
    Player& p = *ss.player;
    GameState& s = p.s;
    const int t = ss.curplot;
    if (m.fields.size() < 2 || t == 0) return;
    const std::string& code = m.fields[0];
    auto n = wire::wholefield(m.fields[1], 1, 1000000000);
    const int value = foodvalue(code, hasperk(s, MilkAndHoney));
    if (!n) return refuse(ss, "That amount can not be eaten.");
    if (value <= 0) return refuse(ss, "That is not food.");
    // Before the first read: reading a row can mend it, and the client must hear of that too.
    Snapshot before = snapshot(p, t);
    if (hasitem(s, t, code) < double(*n)) {
        senddiff(p, before);
        return refuse(ss, "You do not have that much food.");
    }
    if (p.eatday != today()) {
        p.eaten.clear();
        p.eatday = today();
    }
    // Each unit is worth less the more of that food the people ate today: value * 40 /
    // (40 + eaten), never below 1.
    int& eaten = p.eaten[code];
    double energy = 0;
    long long k = 0;
    for (; k < *n; ++k) {
        double each = std::floor(double(value) * 40.0 / (40.0 + double(eaten) + double(k)));
        if (each <= 1) break;
        energy += each;
    }
    energy += double(*n - k);
    eaten = int(std::min<long long>(1 << 30, eaten + *n));
    Capture cap(out_);
    eatfood(s, cap, t, code, *n, energy);
    p.dirty = true;
    senddiff(p, before);
    send(ss, wire::Out("SSAYS").add("Energy raised to " + numbertext(s.energy[t]) + ".").done());
    send(ss, updmsg(ss));
}

void World::pafmsg(Session& ss, const wire::Message& m) {
    Player& p = *ss.player;
    GameState& s = p.s;
    int p1 = 0, p2 = 0, f = 0;
    auto current = [&] { return wire::Out("PAF").add(s.perk1[1]).add(s.perk2[1]).add(s.fault[1]).done(); };
    if (!perksvalid(m.fields, 0, p1, p2, f)) {
        send(ss, current());
        send(ss, wire::Out("SSAYS").add("Choose two different perks and one fault.  Your choices stay as they were.").done());
        return;
    }
    if (p1 == s.perk1[1] && p2 == s.perk2[1] && f == s.fault[1]) {
        // Nothing to change: what was asked for is what is kept, and the day's change stays.
        send(ss, current());
        return;
    }
    if (p.pafday == today()) {
        // The values as they stay go first, so a client that compares them with its
        // request knows nothing was saved; the reason follows.
        send(ss, current());
        send(ss, wire::Out("SSAYS")
                     .add("You may change your perks and fault once a day.  Your choices stay as they were.")
                     .done());
        return;
    }
    s.perk1[1] = p1;
    s.perk2[1] = p2;
    s.fault[1] = f;
    p.pafday = today();
    p.dirty = true;
    send(ss, current());
}

// ---------------------------------------------------------------- the clock

void World::tick() {
    ++tick_;
    modtick();
    checkweek();
    landstick();
    std::vector<std::pair<int, int>> finishing; // slot, job
    std::vector<Snapshot> before;
    for (const auto& pp : players_) {
        Player& p = *pp;
        GameState& s = p.s;
        if (s.plots == 0) continue;
        finishing.clear();
        for (int i = 1; i <= s.tasks; ++i)
            if (s.tasktime[i] == 1) finishing.emplace_back(i, s.taskjob[i]);
        before.clear();
        for (const auto& [slot, job] : finishing) {
            const int t = s.taskplot[slot];
            if (std::none_of(before.begin(), before.end(), [&](const Snapshot& b) { return b.plot == t; }))
                before.push_back(snapshot(p, t));
        }
        Capture cap(out_);
        TickResult ticked;
        {
            Loan loan(s, table_);
            // The server grows each plot on its own turn below; the clock only runs tasks.
            s.growthticks = 0;
            ticked = clocktick(s, p.rng, cap);
        }
        bool changed = !finishing.empty();
        if (changed) {
            p.dirty = true;
            for (const Snapshot& b : before) senddiff(p, b);
            for (const std::string& text : cap.said) report(p, text);
            // A finish undone for want of room may have told of gains it never gave:
            // such a tick counts none.
            if (ticked.tablefull.empty()) collect(p, cap.gains);
            Session* ss = sessionof(p);
            for (const auto& [slot, job] : finishing) {
                if (!ss || job < 1 || job > table_.jobs) continue;
                const std::string& g = table_.gives[job];
                std::string_view what;
                double amount = 0;
                if (g.find("[HELP") != std::string::npos) what = "HELP";
                if (size_t sp = g.find("[SPEEDx"); sp != std::string::npos) {
                    what = "SPEED";
                    amount = std::atof(g.c_str() + sp + 7);
                }
                if (!what.empty() && s.taskplot[slot] == ss->curplot) {
                    send(*ss, wire::Out("PERFORM").add(what).add(amount).done());
                    // The client's own reading of the reward is close, not exact: the
                    // task list follows, as the server has it.
                    send(*ss, tasksmsg(p, ss->curplot, "TASKS2"));
                }
            }
            checkstage(p);
        }
        for (int t = 1; t <= s.plots; ++t) {
            if ((tick_ + p.id * 7 + t * 13) % growthinterval != 0) continue;
            Snapshot b = snapshot(p, t);
            Capture gc(out_);
            plotgrowth(s, p.rng, gc, t, 1);
            senddiff(p, b);
            p.dirty = true;
            changed = true;
        }
        if (Session* ss = sessionof(p); ss && ss->ready && (changed || (tick_ + ss->updphase) % updinterval == 0))
            send(*ss, updmsg(*ss));
    }
}

} // namespace tw::server
