// Sessions: a game connection from its greeting through the set-up of a new kingdom
// to play, the players it finds by id and nickname, and the tag table that hands
// each message of a playing session to its handler.

#include "server/world/world.h"

#include "game/nickname.h"
#include "server/rules/accountname.h"
#include "server/rules/places.h"
#include "server/rules/standings.h"
#include "server/world/turn.h"
#include "wire/toclient.h"

#include <algorithm>

namespace tw::server {

void World::opensession(SessionId id) {
    Session ss;
    ss.id = id;
    ss.updphase = int(id % updinterval);
    sessions_[id] = ss;
    out_.send(id, wire::greeting());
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
        send(ss, wire::says("The server could not answer that request.  Nothing was changed."));
    }
}

void World::dispatch(Session& ss, const wire::Message& m) {
    switch (ss.state) {
    case Session::State::Greeting: greet(ss, m); break;
    case Session::State::Setup:
        if (m.tag == "SETUP") setupmsg(ss, m);
        else if (m.tag == "END") endmsg(ss, m);
        break;
    case Session::State::Playing: play(ss, m); break;
    }
}

// ---------------------------------------------------------------- the greeting

void World::greet(Session& ss, const wire::Message& m) {
    auto refuse = [&](const std::string& text) {
        send(ss, wire::refusal(text));
        out_.end(ss.id);
    };
    const char* unconfirmed = "Your log-in could not be confirmed.  Please connect again.";
    if (m.tag != "T2IN") return refuse("Please log in first.");
    if (m.fields.size() < 6) return refuse(unconfirmed);
    const std::string& account = m.fields[1];
    const std::string& token = m.fields[5];
    if (!tokens_ || !tokens_(token, account)) return refuse(unconfirmed);
    Player* p = player(account);
    if (!p && cluster_)
        if (std::optional<PlayerRecord> r = store_.account(account); r && !shard_.owns(r->id))
            return refuse(elsewhere(r->id));
    if (!p) return refuse(unconfirmed);
    if (!modgreet(ss, *p)) return;
    if (p->session != 0 && p->session != ss.id) {
        auto old = sessions_.find(p->session);
        if (old != sessions_.end()) {
            send(old->second, wire::endsession("Your account was opened on another computer."));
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
        send(ss, wire::setupasked());
        return;
    }
    ss.state = Session::State::Playing;
    presence(*p, true);
    welcome(ss);
}

void World::setupmsg(Session& ss, const wire::Message& m) {
    Player& p = *ss.player;
    const std::string nick = m.fields.empty() ? std::string() : m.fields[0];
    std::string problem = nicknameproblem(nick);
    int p1 = 0, p2 = 0, f = 0;
    const char* taken = "That nickname is already taken.  Please choose another one.";
    if (problem.empty() && (bynickname_.count(foldname(nick)) || (cluster_ && cluster_->nicknametaken(nick))))
        problem = taken;
    if (problem.empty() && !perksvalid(m.fields, 1, p1, p2, f)) problem = "Please choose two different perks and one fault.";
    // The database gives the nickname, in a statement of its own: of two processes
    // that both found it free, only one gets it.
    if (problem.empty() && !store_.claimnickname(p.id, nick)) problem = taken;
    if (!problem.empty()) {
        send(ss, wire::refusal(problem));
        send(ss, wire::setupasked());
        return;
    }
    setup(p, nick, p1, p2, f);
    ss.state = Session::State::Playing;
    presence(p, true);
    welcome(ss);
}

void World::welcome(Session& ss) {
    Player& p = *ss.player;
    const GameState& s = p.s;
    const std::vector<std::string> names = plotnames(p);
    wire::Welcome w;
    const std::string text = "Welcome to the kingdom, " + p.nickname + ".";
    w.nickname = p.nickname;
    w.text = text;
    w.coins = s.coins[1];
    w.perk1 = s.perk1[1];
    w.perk2 = s.perk2[1];
    w.fault = s.fault[1];
    w.stage = s.stage;
    w.donation = donationvalue(now());
    w.plotnames = &names;
    send(ss, wire::welcome(w));
    send(ss, wire::plotlist(names));
}

// ---------------------------------------------------------------- the tag table

// Every message a playing session may send, and its handler. A tag not here is
// ignored, as an older or newer client may send one.
const World::Route World::routes[] = {
    {"PLIST", &World::plistmsg},       {"TRAVEL", &World::travelmsg},    {"SYNC", &World::syncmsg},
    {"ITEMS", &World::itemsmsg},       {"ITEMS2", &World::items2msg},    {"TASKS", &World::tasksmsg},
    {"TASKS2", &World::tasks2msg},     {"SALES", &World::salesmsg},      {"STORE", &World::storemsg},
    {"MALL", &World::mallmsg},         {"BUY", &World::buymsg},          {"QUESTS", &World::questsmsg},
    {"MSGS", &World::msgsmsg},         {"TT", &World::takejobmsg},       {"EAT", &World::eatmsg},
    {"PAF", &World::pafmsg},           {"LAND", &World::landmsg},        {"PROT", &World::protmsg, true},
    {"ATTACK", &World::attackmsg, true}, {"CART", &World::cartmsg, true}, {"SETTLE", &World::settlemsg, true},
    {"SCORE", &World::scoremsg},       {"DON", &World::donatemsg},       {"ACHLIST", &World::achlistmsg},
    {"WHOO", &World::whoomsg},         {"SAY", &World::saymsg},          {"REPORT", &World::reportmsg},
    {"END", &World::endmsg},           {"T", &World::resendmsg},
};

const World::Route* World::route(std::string_view tag) {
    for (const Route& r : routes)
        if (r.tag == tag) return &r;
    return nullptr;
}

void World::play(Session& ss, const wire::Message& m) {
    const Route* r = route(m.tag);
    if (!r) return;
    if (r->needsplot && ss.curplot == 0) return refuse(ss, noplot);
    (this->*r->handler)(ss, m);
}

void World::refuse(Session& ss, const std::string& text) {
    send(ss, wire::says(text));
    send(ss, updmsg(ss));
}

void World::reportmsg(Session& ss, const wire::Message& m) {
    std::string details = m.fields.empty() ? std::string() : m.fields[0];
    if (details.size() > 200) details.resize(200);
    for (char& c : details)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    out_.log("report from " + ss.player->account + ": " + details);
}

void World::endmsg(Session& ss, const wire::Message&) { out_.end(ss.id); }

void World::resendmsg(Session& ss, const wire::Message& m) {
    const Player& p = *ss.player;
    auto k = m.fields.empty() ? std::nullopt : wire::wholefield(m.fields[0], 1, tring);
    if (!k) return;
    for (const auto& [n, text] : p.reports)
        if (n == *k) {
            send(ss, wire::review(text));
            return;
        }
    // A number never sent (or long gone): nothing to resend.
}

} // namespace tw::server
