// One world across the processes sharing a database, besides chat and purchases
// (crossing.cpp): the clock and the week's turn told to the others, the directory of
// every player kept current, and the society of friends, clans and teams whose
// members play on different processes. Its notes (tab-separated, as crossing.cpp's):
//   K TAB tick                         the sender's clock, every few ticks
//   Y TAB week                         the week turned: the weeks table has its row
//   J TAB process                      that process started: none of its players is online yet
//   O TAB id TAB 1 or 0 TAB nickname   a player of the sender came online or left
//   S (TAB id TAB score)...            the sender's players whose score changed this tick
//   F TAB id TAB friends               whom that player added as friends now ("1 5 9")
//   L TAB id TAB clan                  that player's clan now ("" for none)
//   I TAB clan TAB id                  that player is invited to that clan (its name folded)
//   M TAB id TAB team                  that player's team now (its first member's id, 0 for none)
//   V TAB team TAB id                  that player is invited to that team
//   N TAB id TAB text                  a notice for that player
//   G TAB speaker TAB ids TAB text     a friend, clan or team line for those players (blank-separated ids)
// Each is written in the transaction that stores the change it tells of. The state
// notes (O, S, F, L, M) say what is now, not what happened: one read twice, or late
// after a newer one of the same player, leaves nothing wrong for long.

#include "server/world/world.h"

#include "server/rules/accountname.h"
#include "wire/toclient.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace tw::server {

namespace {

int64_t numberof(std::string_view text) {
    int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::string scoretext(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

} // namespace

// ---------------------------------------------------------------- the directory

void World::list(const PlayerRecord& r) {
    if (!cluster_ || r.nickname.empty()) return;
    directory_.name(r.id, shard_.of(r.id), r.nickname);
    Listed& e = directory_.entry(r.id, shard_.of(r.id));
    e.score = r.score;
    e.clan = r.clan;
    // This process's own players join the society as the world loads them.
    if (!shard_.owns(r.id)) {
        society_.loadfriends(r.id, r.friends);
        society_.loadclan(r.id, r.clan);
    }
}

void World::joinworld() {
    for (const auto& [id, shard] : cluster_->present())
        if (Listed* e = directory_.find(id); e && shard != shard_.index) e->online = true;
    notes_.push_back("J\t" + std::to_string(shard_.index));
}

void World::rejoin() {
    if (!cluster_) return;
    read([this, mine = shard_.index](Store& s) -> Reader::Answer {
        std::set<int64_t> on;
        for (const auto& [id, shard] : s.cluster()->present())
            if (shard != mine) on.insert(id);
        const int64_t tick = s.worldtick();
        return [this, on = std::move(on), tick, mine] {
            directory_.change([&](Listed& e) {
                if (e.shard != mine) e.online = on.count(e.id) > 0;
            });
            worldahead_ = std::max(worldahead_, tick);
        };
    });
}

void World::presence(const Player& p, bool on) {
    if (!cluster_) return;
    presence_[p.id] = on;
    if (p.nickname.empty()) return;
    if (const Listed* e = directory_.find(p.id); !e || e->nickname != p.nickname)
        directory_.name(p.id, shard_.index, p.nickname);
    Listed& e = directory_.entry(p.id, shard_.index);
    e.online = on;
    e.clan = society_.clanof(p.id);
}

void World::worldnotes(Batch& b) {
    if (tick_ / updinterval != clocktold_ / updinterval) {
        clocktold_ = tick_;
        notes_.push_back("K\t" + std::to_string(tick_));
    }
    if (!proposal_.empty()) {
        b.writes.push_back([week = proposedweek_, ranking = proposal_](Store& s) {
            if (Cluster* c = s.cluster()) c->turnweek(week, ranking);
        });
        notes_.push_back("Y\t" + std::to_string(proposedweek_));
        proposal_.clear();
    }
    if (tick_ != scoretick_) {
        // Once a tick, every score that changed, in one note.
        scoretick_ = tick_;
        std::string note = "S";
        for (const auto& p : players_) {
            if (p->nickname.empty() || p->s.players < 1) continue;
            Listed* e = directory_.find(p->id);
            if (!e || e->score == p->s.score[1]) continue;
            e->score = p->s.score[1];
            note += "\t" + std::to_string(p->id) + "\t" + scoretext(e->score);
        }
        if (note.size() > 1) notes_.push_back(note);
    }
}

bool World::playernote(const std::vector<std::string_view>& f) {
    if (f[0] == "K" && f.size() == 2) {
        // A process never runs a day ahead of the others: a tick beyond that is a
        // broken note, and following it would run this world's days in minutes.
        const int64_t told = numberof(f[1]);
        if (told > 0 && told - tick_ <= dayticks) worldahead_ = std::max(worldahead_, told);
        else out_.log("a clock note of tick " + std::string(f[1]) + " ignored (this process is at tick " +
                      std::to_string(tick_) + ")");
    } else if (f[0] == "Y" && f.size() == 2) {
        weeklook_ = true;
    } else if (f[0] == "J" && f.size() == 2) {
        // Its players are offline, and out of their teams (as every process sees it: no note needed).
        const int shard = int(numberof(f[1]));
        directory_.restarted(shard);
        std::vector<int64_t> gone;
        directory_.each([&](const Listed& e) {
            if (e.shard == shard) gone.push_back(e.id);
        });
        society_.leaveteams(gone);
        society_.takenews();
    } else if (f[0] == "O" && f.size() == 4) {
        const int64_t id = numberof(f[1]);
        if (id <= 0 || shard_.owns(id)) return true;
        if (!f[3].empty()) directory_.name(id, shard_.of(id), std::string(f[3]));
        if (Listed* e = directory_.find(id)) e->online = f[2] == "1";
    } else if (f[0] == "S" && f.size() % 2 == 1) {
        for (size_t i = 1; i + 1 < f.size(); i += 2)
            if (Listed* e = directory_.find(numberof(f[i])); e && !shard_.owns(e->id)) {
                // Only a finite score: one NaN would leave the standings in no order at all.
                const double v = std::strtod(std::string(f[i + 1]).c_str(), nullptr);
                if (std::isfinite(v)) e->score = v;
            }
    } else {
        return false;
    }
    return true;
}

int64_t World::onlineelsewhere(const std::string& nickname) {
    if (!cluster_) return 0;
    const Listed* e = directory_.named(nickname);
    return e && e->online && e->shard != shard_.index ? e->id : 0;
}

// ---------------------------------------------------------------- the society across

void World::sharesociety(const std::set<int64_t>& changed) {
    Society::News news = society_.takenews();
    if (!cluster_) return;
    for (int64_t id : changed) {
        notes_.push_back("F\t" + std::to_string(id) + "\t" + society_.friendstext(id));
        const std::string clan = society_.clanof(id);
        notes_.push_back("L\t" + std::to_string(id) + "\t" + clan);
        if (Listed* e = directory_.find(id)) e->clan = clan;
    }
    for (const auto& [clan, id] : news.claninvites) notes_.push_back("I\t" + clan + "\t" + std::to_string(id));
    for (int64_t id : news.teams) notes_.push_back("M\t" + std::to_string(id) + "\t" + std::to_string(society_.teamof(id)));
    for (const auto& [team, id] : news.teaminvites)
        notes_.push_back("V\t" + std::to_string(team) + "\t" + std::to_string(id));
}

void World::tellelsewhere(int64_t to, const std::string& text) {
    if (const Listed* e = cluster_ ? directory_.find(to) : nullptr; e && e->online && e->shard != shard_.index)
        notes_.push_back("N\t" + std::to_string(to) + "\t" + text);
}

bool World::societynote(const std::vector<std::string_view>& f) {
    if (f.size() < 3) return false;
    const std::string a(f[1]), b(f[2]);
    if (f[0] == "F" && f.size() == 3) {
        if (!shard_.owns(numberof(a))) society_.setfriends(numberof(a), b);
    } else if (f[0] == "L" && f.size() == 3) {
        const int64_t id = numberof(a);
        if (shard_.owns(id)) return true;
        society_.setclan(id, b);
        if (Listed* e = directory_.find(id)) e->clan = b;
    } else if (f[0] == "I" && f.size() == 3) {
        society_.inviteclan(a, numberof(b));
    } else if (f[0] == "M" && f.size() == 3) {
        society_.setteam(numberof(a), numberof(b));
    } else if (f[0] == "V" && f.size() == 3) {
        society_.inviteteam(numberof(a), numberof(b));
    } else if (f[0] == "N" && f.size() == 3) {
        if (Player* q = playerbyid(numberof(a)))
            if (Session* qs = sessionof(*q)) sendheard(*qs, wire::notice(b));
    } else if (f[0] == "G" && f.size() == 4) {
        std::istringstream ids(b);
        for (int64_t id = 0; ids >> id;)
            if (Player* q = playerbyid(id); q && !ignoring(*q, a))
                if (Session* qs = sessionof(*q)) sendheard(*qs, wire::chatline(a, 0, std::string(f[3])));
    } else {
        return false;
    }
    return true;
}

} // namespace tw::server
