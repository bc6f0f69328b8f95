// The marketplace and the land list as indexes that every change updates, so that a
// *MALL* or *LAND* page costs what the page holds, not what the world holds.
//
// The marketplace: every (item, price) that a store of this process's players sells
// now, with its sellers. A player's entries are made again from that player's own
// stores (relist) when a store is set up or sells, and at the commit of any turn that
// changed the player (a job, a meal, a cart...). The other processes' stores are read
// from the database at most once a tick, when someone asks.
//
// The land list: every land in the order it was founded, and the names in use. With
// several processes the list holds every process's lands, by owner (the account's
// number) and plot, the same on every process; the others' come from
// crossing_lands.cpp.

#include "server/world/world.h"

#include "game/rules.h"
#include "server/rules/accountname.h"

#include <algorithm>

namespace tw::server {

// ---------------------------------------------------------------- the marketplace

void World::relist(const Player& p) {
    auto mine = listed_.find(p.id);
    if (mine != listed_.end()) {
        for (const auto& key : mine->second) {
            auto it = offers_.find(key);
            if (it == offers_.end()) continue;
            if (auto s = it->second.find(p.id); s != it->second.end() && --s->second <= 0) it->second.erase(s);
            if (it->second.empty()) offers_.erase(it);
        }
        mine->second.clear();
    }
    if (p.stores.empty()) {
        if (mine != listed_.end()) listed_.erase(mine);
        return;
    }
    std::vector<std::pair<std::string, int64_t>>& keys = listed_[p.id];
    for (const Storefront& st : p.stores)
        if (selling(p.s, st)) {
            keys.emplace_back(st.item, st.price);
            ++offers_[keys.back()][p.id];
        }
}

void World::remoteindex(std::function<void()> then) {
    if (!cluster_ || (remotetick_ == tick_ && !remotereading_)) return then();
    // Read off the loop, at most once a tick; the pages asked meanwhile wait for it.
    offerswaiting_.push_back(std::move(then));
    if (remotereading_) return;
    remotetick_ = tick_;
    remotereading_ = true;
    auto done = [this] {
        remotereading_ = false;
        std::vector<std::function<void()>> waiting = std::move(offerswaiting_);
        offerswaiting_.clear();
        for (auto& f : waiting) f();
    };
    read(
        [this, done, mine = shard_](Store& s) -> Reader::Answer {
            std::vector<RemoteOffer> all = s.cluster()->remoteoffers(mine);
            return [this, done, all = std::move(all)] {
                remote_.clear();
                for (const RemoteOffer& o : all) remote_[{o.item, o.price}].insert(o.seller);
                done();
            };
        },
        [this, done](const std::string& why) {
            out_.log("the other processes' offers could not be read: " + why);
            remotetick_ = -1;
            done();
        });
}

MallPage World::mallpagefor(int64_t buyer, long long offset) {
    MallPage page;
    if (offset < 0) return page;
    long long seen = 0;
    auto a = offers_.begin();
    auto b = remote_.begin();
    while (a != offers_.end() || b != remote_.end()) {
        const bool takea = a != offers_.end() && (b == remote_.end() || a->first <= b->first);
        const bool takeb = b != remote_.end() && (a == offers_.end() || b->first <= a->first);
        const auto& key = takea ? a->first : b->first;
        // One of the sellers, and whether there are more than one.
        Offer o{key.first, key.second, 0, false};
        size_t sellers = 0;
        auto count = [&](int64_t seller) {
            if (sellers == 0 || seller != o.seller) ++sellers;
            if (sellers == 1) o.seller = seller;
        };
        if (takea)
            for (const auto& [seller, n] : a->second) count(seller);
        if (takeb)
            for (int64_t seller : b->second) count(seller);
        o.several = sellers > 1;
        if (takea) ++a;
        if (takeb) ++b;
        if (sellers == 0 || (o.seller == buyer && !o.several)) continue;
        if (seen >= mallmost) break;
        if (seen >= offset) {
            if (int(page.offers.size()) == mallpage) {
                page.more = true;
                break;
            }
            page.offers.push_back(std::move(o));
        }
        ++seen;
    }
    return page;
}

// ---------------------------------------------------------------- the land list

void World::addlands(Player& p, int from) {
    if (p.nickname.empty()) return;
    // A player's lands stay together: a new plot goes after the player's others.
    auto at = lands_.end();
    if (from > 1)
        for (auto it = lands_.begin(); it != lands_.end(); ++it)
            if (it->owner == &p) at = it + 1;
    std::vector<LandRef> added;
    for (int t = from; t <= p.s.plots; ++t) {
        added.push_back({&p, t});
        landnames_[foldname(landnameof(p, t))] = {&p, t};
        ++plotnames_[foldname(p.s.plotname[t])];
    }
    lands_.insert(at, added.begin(), added.end());
    if (cluster_) {
        landcount_[p.id] = p.s.plots;
        landnote(p);
    }
}

World::LandRef World::findland(std::string_view name) const {
    if (!name.empty() && name.front() == '!') name.remove_prefix(1);
    if (name.empty()) return {};
    const std::string f = foldname(name);
    if (auto it = landnames_.find(f); it != landnames_.end()) return it->second;
    auto there = remotelandnames_.find(f);
    return there == remotelandnames_.end() ? LandRef{} : there->second;
}

bool World::landnametaken(std::string_view name) const {
    const std::string f = foldname(name);
    return landnames_.count(f) || plotnames_.count(f) || remotelandnames_.count(f) || remoteplotnames_.count(f);
}

int World::landtotal() const { return int(lands_.size()) + remotelandcount_; }

std::string World::landtitle(const LandRef& l) const {
    if (l.owner) return landnameof(*l.owner, l.plot);
    auto it = remotelands_.find(l.remote);
    if (it == remotelands_.end() || l.plot < 1 || size_t(l.plot) > it->second.plots.size()) return {};
    return landname(it->second.plots[size_t(l.plot - 1)].first, it->second.nickname);
}

bool World::landprotected(const LandRef& l) const {
    if (l.owner) return isprotected(l.owner->lands, l.plot, tick_);
    auto it = remotelands_.find(l.remote);
    return it != remotelands_.end() && l.plot >= 1 && size_t(l.plot) <= it->second.plots.size() &&
           it->second.plots[size_t(l.plot - 1)].second;
}

std::string World::landlistpage(const Player& asker, long long offset) const {
    const long long total = std::min<long long>(landtotal(), maxlands);
    offset = std::clamp<long long>(offset, 0, total);
    const long long end = std::min<long long>(total, offset + landpage);
    std::vector<LandEntry> page;
    auto add = [&](const LandRef& l) {
        page.push_back({(l.owner == &asker ? "!" : "") + landtitle(l), landprotected(l) ? 1 : 0});
    };
    if (!cluster_) {
        for (long long i = offset; i < end; ++i) add(lands_[size_t(i)]);
        return landpagemsg(page, end < total);
    }
    // Several processes: owner by owner, skipping whole kingdoms up to the page.
    long long seen = 0;
    for (auto it = landcount_.begin(); it != landcount_.end() && seen < end; ++it) {
        const auto [id, count] = *it;
        if (seen + count <= offset) {
            seen += count;
            continue;
        }
        Player* local = playerbyid(id);
        for (int t = 1; t <= count && seen < end; ++t, ++seen)
            if (seen >= offset) add(local ? LandRef{local, t} : LandRef{nullptr, t, id});
    }
    // The page as landsmsg writes it, with the flag for what follows.
    return landpagemsg(page, end < total);
}

} // namespace tw::server
