/*
 * Implements the store over three in-memory maps: player records keyed by lowercased account name,
 * a message queue per player, and string values, plus a world-tick counter. Only setpassword
 * creates a record, giving out ids in increasing order. After that, saveplayer, claimnickname and
 * loadall find records by id, not by key. Begin and commit do nothing, so every write takes effect
 * at once.
 */
#pragma once
// A store that keeps everything in memory, for the fuzz targets: the world persists
// into it and a new world loads from it, as from the database, without a disk.

#include "server/store/store.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>

namespace twfuzz {

using namespace tw::server;

class MemStore final : public Store {
public:
    void begin() override {}
    void commit() override {}
    std::vector<PlayerRecord> loadall() override {
        std::vector<PlayerRecord> r;
        for (auto& [k, p] : players_) r.push_back(p);
        // The map is ordered by lowercased name, so sorting by id returns records in the order
        // setpassword made them.
        std::sort(r.begin(), r.end(), [](auto& a, auto& b) { return a.id < b.id; });
        return r;
    }
    int64_t setpassword(const std::string& account, const std::string& hash) override {
        // Names that differ only in case share one record, and the spelling first seen stays as
        // the account.
        auto [it, made] = players_.try_emplace(lower(account));
        if (made) {
            it->second.id = ++lastid_;
            it->second.account = account;
        }
        it->second.hash = hash;
        return it->second.id;
    }
    std::optional<PlayerRecord> account(const std::string& name) override {
        auto it = players_.find(lower(name));
        if (it == players_.end()) return std::nullopt;
        PlayerRecord r;
        r.id = it->second.id;
        r.account = it->second.account;
        r.hash = it->second.hash;
        return r;
    }
    void saveplayer(const PlayerRecord& p) override {
        for (auto& [k, q] : players_)
            if (q.id == p.id) {
                // The stored hash survives a save, so only setpassword changes it; a record whose
                // id matches none is ignored.
                const std::string hash = q.hash;
                q = p;
                q.hash = hash;
            }
    }
    bool claimnickname(int64_t player, const std::string& nickname) override {
        for (auto& [k, q] : players_)
            if (q.id != player && !q.nickname.empty() && lower(q.nickname) == lower(nickname)) return false;
        for (auto& [k, q] : players_)
            if (q.id == player) q.nickname = nickname;
        return true;
    }
    void addmessage(int64_t player, const std::string& text) override {
        // One counter serves every player, so message ids increase across the whole store.
        messages_[player].push_back({++lastmessage_, text});
    }
    std::vector<std::pair<int64_t, std::string>> messages(int64_t player, int64_t after, int limit) override {
        std::vector<std::pair<int64_t, std::string>> out;
        for (const auto& e : messages_[player]) {
            // A negative limit counts as zero; the queue is in id order, so this returns the
            // oldest messages after `after`.
            if (long(out.size()) >= std::max(limit, 0)) break;
            if (e.first > after) out.push_back(e);
        }
        return out;
    }
    void dropmessages(int64_t player, int64_t upto) override {
        auto& m = messages_[player];
        while (!m.empty() && m.front().first <= upto) m.pop_front();
    }
    void trimmessages(int64_t player, int keep) override {
        // Drops from the front, keeping the newest `keep`; a negative keep empties the queue.
        auto& m = messages_[player];
        while (long(m.size()) > std::max(keep, 0)) m.pop_front();
    }
    int64_t worldtick() override { return tick_; }
    void setworldtick(int64_t tick) override { tick_ = tick; }
    std::string value(const std::string& key) override {
        auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }
    void setvalue(const std::string& key, const std::string& value) override { values_[key] = value; }

private:
    static std::string lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    std::map<std::string, PlayerRecord> players_;
    std::map<int64_t, std::deque<std::pair<int64_t, std::string>>> messages_;
    std::map<std::string, std::string> values_;
    int64_t lastid_ = 0, lastmessage_ = 0, tick_ = 0;
};

} // namespace twfuzz
