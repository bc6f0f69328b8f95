// The world as a whole: making it from the store, the accounts it knows, and the
// players it makes. Sessions and the tag table are in session.cpp, persistence in
// persist.cpp, the clock in clock.cpp, each group of messages in a file of its own.

#include "server/world/world.h"

#include "game/jobs.h"
#include "game/plotgen.h"
#include "server/rules/accountname.h"
#include "server/rules/quests.h"
#include "server/world/turn.h"

#include <algorithm>
#include <ctime>

namespace tw::server {

void World::withjobs(GameState& s, const std::function<void()>& f) {
    Loan loan(s, table_);
    f();
}

World::World(Store& store, Outbox& out, TokenCheck tokens, uint64_t seed, Shard shard, Store* loader)
    : store_(store), out_(out), tokens_(std::move(tokens)), seedrng_(seed), shard_(shard),
      clock_([] { return int64_t(std::time(nullptr)); }) {
    if (shard_.count > 1) {
        cluster_ = store_.cluster();
        if (!cluster_) throw std::runtime_error("several server processes need a PostgreSQL database");
    }
    jobslist(table_);
    basejobs_ = table_.jobs;
    for (const JobDef& d : questpool) addjob(table_, d);
    load(loader ? *loader : store_);
    if (cluster_) joinworld();
    landnotes_ = cluster_ != nullptr; // from now on a new land is news for the other processes
    loadstandings();
    lastmodevent_ = store_.lastmodevent();
}

World::~World() = default;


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
    return r ? joinaccount(*r) : std::string();
}

void World::lookup(const std::string& account, std::function<void(std::optional<std::string>)> done) {
    if (!accountnameok(account)) return done(std::string());
    // The job only reads; the world learns of the account in the answer, on the loop.
    read(
        [this, account, done](Store& s) -> Reader::Answer {
            std::optional<PlayerRecord> r;
            try {
                r = s.account(account);
            } catch (const StatementRefused& e) {
                const std::string why = e.what();
                return [this, why, done] {
                    out_.log("an account lookup was refused by the database: " + why);
                    done(std::string());
                };
            }
            return [this, r = std::move(r), done] { done(r ? joinaccount(*r) : std::string()); };
        },
        [this, done](const std::string& why) {
            out_.log("an account lookup failed: " + why);
            done(std::nullopt);
        });
}

std::string World::joinaccount(const PlayerRecord& r) {
    if (!shard_.owns(r.id)) {
        // Another process runs the player; the log-in is checked here all the same, and
        // its greeting is sent on from memory.
        otheraccounts_[foldname(r.account)] = r.id;
        return r.hash;
    }
    // Players are known by their account's id: whatever the name's spelling, the
    // account the store found is the one player.
    if (Player* known = playerbyid(r.id)) {
        known->hash = r.hash;
        byaccount_[foldname(r.account)] = known;
        return r.hash;
    }
    auto p = std::make_unique<Player>();
    p->id = r.id;
    p->account = r.account;
    p->hash = r.hash;
    p->ticked = tick_;
    p->s.growplayers(1);
    p->s.players = 1;
    p->rng.reseed(uint64_t(seedrng_.rnd() * 9007199254740992.0) ^ uint64_t(r.id));
    byaccount_[foldname(r.account)] = p.get();
    byid_[p->id] = p.get();
    players_.push_back(std::move(p));
    return r.hash;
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

} // namespace tw::server
