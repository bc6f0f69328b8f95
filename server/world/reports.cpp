// What a player hears of changes: the differences of a plot before and after a rule
// ran (*ADD*, *TILE*), numbered reports (*T*, *SSAYS2*) or messages kept for
// an absent player (*MSGS*), and the story stages a kingdom grows through.

#include "server/world/world.h"

#include "wire/tags.h"
#include "wire/toclient.h"

#include <algorithm>

namespace tw::server {

void World::msgsmsg(Session& ss) {
    const SessionId id = ss.id;
    const int64_t player = ss.player->id;
    // The kept messages as stored, after those already handed out (their rows go with
    // the commit that lets the reply carrying them leave, maybe the batch out now),
    // read off the loop; messages on their way to the store are read back with ids.
    auto read = msgsread_.find(player);
    const int64_t after = read == msgsread_.end() ? 0 : read->second;
    pause(ss);
    readstored(
        player, false,
        [=, this](Store& s) -> Reader::Answer {
            const auto rows = s.messages(player, after, msgpage + 1);
            return [=, this] { msgspage(id, player, rows); };
        },
        [=, this](const std::string& why) { readfailed(id, std::string(wire::tag::msgs), why); });
}

void World::msgspage(SessionId id, int64_t player, std::vector<std::pair<int64_t, std::string>> rows) {
    auto found = sessions_.find(id);
    if (found == sessions_.end() || !found->second.player || found->second.player->id != player) return resume(id);
    Session& ss = found->second;
    // Then any kept since and not written yet.
    int64_t& upto = msgsread_[player];
    for (auto it = newmessages_.begin(); it != newmessages_.end() && int(rows.size()) <= msgpage;) {
        if (it->first != player) {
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
        if (rows.back().first == 0) newmessages_.insert(newmessages_.begin(), {player, rows.back().second});
        rows.pop_back();
    }
    std::vector<std::string> texts;
    for (const auto& [row, text] : rows) {
        texts.push_back(text);
        if (row != 0) upto = std::max(upto, row);
    }
    if (upto == 0) msgsread_.erase(player);
    send(ss, wire::messages(texts, more));
    if (!more) {
        ss.ready = true;
        send(ss, updmsg(ss));
    }
    resume(id);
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
        if (delta != 0 || b == before.items.end()) out += wire::itemchange(code, delta, double(++ss->checker));
    }
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            if (s.tile[t][x][y] != before.tile[x][y])
                out += wire::tilechange(s.tile[t][x][y], x, y, 1, double(++ss->checker));
            if (s.dirt[t][x][y] != before.dirt[x][y])
                out += wire::tilechange(s.dirt[t][x][y], x, y, 2, double(++ss->checker));
        }
    if (!out.empty()) send(*ss, out);
}

void World::report(Player& p, const std::string& text) {
    if (Session* ss = sessionof(p)) {
        p.tseq = p.tseq % tring + 1;
        p.reports.emplace_back(p.tseq, text);
        while (p.reports.size() > size_t(tring)) p.reports.pop_front();
        p.dirty = true;
        send(*ss, wire::reportnumber(p.tseq) + wire::report(text));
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
        if (stage == 7) send(*ss, wire::story(4));
    }
}

} // namespace tw::server
