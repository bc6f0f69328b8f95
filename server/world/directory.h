#pragma once
// The world's directory of players: every player with a nickname, of every process
// sharing the database, as this process knows them: nickname, process, online or
// not, score and clan. Made from the store at start and kept current by the notes of
// the other processes (server/world/crossing.cpp) and by this process's own changes,
// so a nickname check, a whisper's way, /who and the standings read no database.

#include "server/rules/accountname.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace tw::server {

struct Listed {
    int64_t id = 0;
    std::string nickname;
    int shard = 1;        ///< the process that runs the player
    bool online = false;
    double score = 0;     ///< as last stored (this process's own players: see the world)
    std::string clan;
};

class Directory {
public:
    /// The player's entry, made when new.
    Listed& entry(int64_t id, int shard) {
        auto [it, made] = byid_.try_emplace(id);
        if (made) {
            it->second.id = id;
            it->second.shard = shard;
        }
        return it->second;
    }
    /// Gives a player its nickname (letter case of the name kept, ignored when found).
    void name(int64_t id, int shard, const std::string& nickname) {
        Listed& e = entry(id, shard);
        if (!e.nickname.empty()) bynick_.erase(foldname(e.nickname));
        e.nickname = nickname;
        if (!nickname.empty()) bynick_[foldname(nickname)] = id;
    }
    const Listed* find(int64_t id) const {
        auto it = byid_.find(id);
        return it == byid_.end() ? nullptr : &it->second;
    }
    Listed* find(int64_t id) {
        auto it = byid_.find(id);
        return it == byid_.end() ? nullptr : &it->second;
    }
    /// The player of that nickname, letter case ignored; null when there is none.
    const Listed* named(const std::string& nickname) const {
        auto it = bynick_.find(foldname(nickname));
        return it == bynick_.end() ? nullptr : find(it->second);
    }
    /// A process (re)started: none of its players is online until it says so.
    void restarted(int shard) {
        for (auto& [id, e] : byid_)
            if (e.shard == shard) e.online = false;
    }
    template <class F> void each(F&& f) const {
        for (const auto& [id, e] : byid_) f(e);
    }
    /// Every entry, to change (not its id or nickname: name() does).
    template <class F> void change(F&& f) {
        for (auto& [id, e] : byid_) f(e);
    }

private:
    std::unordered_map<int64_t, Listed> byid_;
    std::unordered_map<std::string, int64_t> bynick_; ///< folded nickname: id
};

} // namespace tw::server
