// The world's side of the standings: *SCORE*, the gifts to the king, the weekly
// turn, the achievements (*ACH*, *ACHLIST*) and the public standings page. The
// rules themselves are in server/standings.cpp.

#include "game/names/achievements.h"
#include "game/names/itemname.h"
#include "game/rules.h"
#include "server/rules/accountname.h"
#include "server/rules/standings.h"
#include "server/world/world.h"
#include "wire/toclient.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tw::server {

namespace {

constexpr const char* weekkey = "standings.week";
constexpr const char* lastweekkey = "standings.lastweek";
constexpr int64_t weekunset = INT64_MIN;

std::string whole(double v) { return numbertext(v); }


/// With several processes each keeps the week its own players' scores belong to.
std::string ownweekkey(const Shard& shard) {
    return shard.count > 1 ? std::string(weekkey) + "." + std::to_string(shard.index) : std::string(weekkey);
}

} // namespace

void World::loadstandings() {
    std::string w = store_.value(ownweekkey(shard_));
    // A world from before kept one week for all processes.
    if (w.empty() && cluster_) w = store_.value(weekkey);
    // A new world takes the week of its first tick, by whatever clock runs by then.
    week_ = w.empty() ? weekunset : std::strtoll(w.c_str(), nullptr, 10);
    lastweek_ = store_.value(lastweekkey);
}

void World::persiststandings(Batch& b) {
    if (!weekdirty_) return;
    b.values.emplace_back(ownweekkey(shard_), std::to_string(week_));
    // With several processes last week's ranking is the one kept with the week's turn.
    if (!cluster_) b.values.emplace_back(lastweekkey, lastweek_);
    weekdirty_ = false;
}

std::vector<std::pair<std::string, double>> World::everyscore() const {
    std::vector<std::pair<std::string, double>> all;
    // The other processes' players as the directory has them; this process's as they are now.
    if (cluster_)
        directory_.each([&](const Listed& e) {
            if (e.shard != shard_.index) all.emplace_back(e.nickname, e.score);
        });
    for (const auto& p : players_)
        if (!p->nickname.empty() && p->s.players >= 1) all.emplace_back(p->nickname, p->s.score[1]);
    return all;
}

std::vector<double> World::allscores() const {
    std::vector<double> scores;
    if (cluster_) {
        for (const auto& [nick, score] : everyscore()) scores.push_back(score);
        return scores;
    }
    scores.reserve(players_.size());
    for (const auto& p : players_)
        if (!p->nickname.empty() && p->s.players >= 1) scores.push_back(p->s.score[1]);
    return scores;
}

void World::checkweek() {
    if (cluster_) return clusterweek();
    const int64_t current = weekof(now());
    if (week_ == weekunset) {
        week_ = current;
        weekdirty_ = true;
        return;
    }
    // Only forward: a clock set back must not wipe the week's scores.
    if (current <= week_) return;
    const std::vector<std::pair<std::string, double>> all = everyscore();
    std::vector<double> scores;
    for (const auto& [nick, score] : all) scores.push_back(score);
    lastweek_ = standingstext(rank(all));
    for (const auto& pp : players_) {
        Player& p = *pp;
        if (p.nickname.empty() || p.s.players < 1) continue;
        const double score = p.s.score[1];
        if (score != 0) {
            const Place place = placeof(scores, score);
            report(p, "The week is over.  You finished in place " + std::to_string(place.place) + " with " +
                          whole(score) + " points.  Every score starts again from 0 for the new week.");
        }
        p.s.score[1] = 0;
        p.dirty = true;
    }
    week_ = current;
    weekdirty_ = true;
    out_.log("a new week of the standings begins: " + std::to_string(all.size()) + " players ranked");
}

void World::clusterweek() {
    // This process's offer went out with a commit: its row (or an earlier offer's) is read
    // once it is there.
    if (proposedweek_ > lastturn_ && proposal_.empty()) weeklook_ = true;
    if (weeklook_ && !weekreading_) {
        // At start, when another process turned the week, and once this one's offer is
        // stored: the week's row is read off the loop, and the week waits for it.
        weeklook_ = false;
        weekreading_ = true;
        read(
            [this](Store& s) -> Reader::Answer {
                Cluster* c = s.cluster();
                std::pair<int64_t, std::string> turned = c ? c->lastturn() : std::pair<int64_t, std::string>{};
                return [this, week = turned.first, ranking = std::move(turned.second)] {
                    weekreading_ = false;
                    if (week > lastturn_) {
                        lastturn_ = week;
                        lastweek_ = ranking;
                    }
                };
            },
            [this](const std::string& why) {
                out_.log("the week's turn could not be read: " + why);
                weekreading_ = false;
                weeklook_ = true;
            });
    }
    if (weekreading_) return;
    const int64_t current = weekof(now());
    if (week_ == weekunset) {
        week_ = std::max(current, lastturn_);
        weekdirty_ = true;
        return;
    }
    // The world's week turned (here or elsewhere): this process's players learn their places.
    if (lastturn_ > week_) return resetweek(lastturn_, lastweek_);
    if (current <= week_ || proposedweek_ >= current) return;
    // This process's clock passed into a new week first, or at the same time as another's:
    // it offers every player's score as it is now, and whichever offer is stored first
    // is the world's. Nobody's score is cleared before then.
    std::vector<std::pair<std::string, double>> all = everyscore();
    const size_t everyone = all.size();
    proposal_ = standingstext(rank(std::move(all), everyone));
    proposedweek_ = current;
}

void World::resetweek(int64_t week, const std::string& ranking) {
    std::unordered_map<std::string, Standing> finished;
    for (Standing& s : standingsfrom(ranking, SIZE_MAX)) finished[foldname(s.nickname)] = std::move(s);
    for (const auto& pp : players_) {
        Player& p = *pp;
        if (p.nickname.empty() || p.s.players < 1) continue;
        auto it = finished.find(foldname(p.nickname));
        if (it != finished.end() && it->second.score != 0)
            report(p, "The week is over.  You finished in place " + std::to_string(it->second.place) + " with " +
                          whole(it->second.score) + " points.  Every score starts again from 0 for the new week.");
        p.s.score[1] = 0;
        p.dirty = true;
    }
    week_ = week;
    weekdirty_ = true;
    out_.log("a new week of the standings begins: " + std::to_string(finished.size()) + " players ranked");
}

void World::scoremsg(Session& ss) {
    const std::vector<double> scores = allscores();
    const double mine = ss.player->s.score[1];
    const Place place = placeof(scores, mine);
    send(ss, wire::score(mine, place.place, place.ties));
}

void World::donatemsg(Session& ss, const wire::Donate& r) {
    Player& p = *ss.player;
    GameState& s = p.s;
    auto coins = r.coins.in(1, 1000000);
    if (!coins || !donationoffered(int(*coins)))
        return refuse(ss, "The king accepts gifts of 100, 500, 1500 or 10000 coins.");
    const int amount = int(*coins);
    if (s.coins[1] < amount)
        return refuse(ss, "You only have " + whole(s.coins[1]) + " coins.  Your gift was not sent.");
    const int64_t points = donationpoints(amount, now());
    s.coins[1] -= amount;
    s.score[1] += double(points);
    p.dirty = true;
    send(ss, wire::says("The king thanks you for your gift of " + std::to_string(amount) +
                        " coins.  Your score rises by " + std::to_string(points) + " points."));
    send(ss, updmsg(ss));
    collect(p, {{"SCORE", double(points)}});
}

void World::achlistmsg(Session& ss) {
    const Player& p = *ss.player;
    std::vector<int> levels;
    for (int z = 1; z <= achievementslots; ++z) {
        int level = 0;
        auto it = p.collected.find(std::string(achievementitem(z)));
        if (it != p.collected.end()) level = achievementlevel(it->second);
        levels.push_back(level);
    }
    send(ss, wire::achievementlist(levels));
}

void World::collect(Player& p, const std::vector<std::pair<std::string, double>>& gains) {
    for (const auto& [code, amount] : gains) {
        if (!(amount > 0) || !std::isfinite(amount)) continue;
        const int z = achievementfor(code);
        if (z == 0) continue; // only what an achievement counts is kept
        const std::string item(achievementitem(z));
        double& n = p.collected[item];
        const int before = achievementlevel(n);
        n = std::min(n + amount, 1e300);
        p.dirty = true;
        const int after = achievementlevel(n);
        if (after <= before) continue;
        const double reached = std::pow(10.0, after);
        std::string text = "You have earned an achievement: " + std::string(achievementtitle(z)) + ", level " +
                           std::to_string(after) + ", for collecting " + whole(reached) + " " +
                           itemname(item, reached) + ".";
        if (after < maxlevel) text += "  The next level comes at " + whole(reached * 10) + ".";
        if (Session* ss = sessionof(p)) send(*ss, wire::achievement(text));
        else newmessages_.emplace_back(p.id, text);
    }
}

std::string World::standingspage() const {
    std::vector<std::string> online;
    for (const auto& p : players_)
        if (!p->nickname.empty() && this->online(p->id)) online.push_back(p->nickname);
    if (cluster_)
        directory_.each([&](const Listed& e) {
            if (e.online && e.shard != shard_.index) online.push_back(e.nickname);
        });
    // Everyone holds a place; the page lists those with points this week.
    std::vector<Standing> week = rank(everyscore());
    std::erase_if(week, [](const Standing& s) { return s.score == 0; });
    std::sort(online.begin(), online.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    return tw::server::standingspage(week, online, standingsfrom(lastweek_), now());
}

} // namespace tw::server
