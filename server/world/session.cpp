// Sessions: a game connection from its greeting through the set-up of a new kingdom
// to play, the players it finds by id and nickname, and the tag table that hands
// each message of a playing session to its handler.

#include "server/world/world.h"

#include "game/nickname.h"
#include "server/rules/accountname.h"
#include "server/rules/places.h"
#include "server/rules/standings.h"
#include "server/world/turn.h"
#include "wire/tags.h"
#include "wire/toclient.h"

#include <algorithm>

namespace tw::server {

namespace tag = wire::tag;

namespace {

const char* const cantanswer = "The server could not answer that request.  Nothing was changed.";

} // namespace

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

// The society knows the players of the other processes from the directory.
std::string World::nameof(int64_t id) const {
    if (Player* p = playerbyid(id)) return p->nickname;
    const Listed* e = cluster_ ? directory_.find(id) : nullptr;
    return e ? e->nickname : std::string();
}

int64_t World::named(const std::string& name) const {
    if (Player* p = player_bynick(name)) return p->id;
    const Listed* e = cluster_ ? directory_.named(name) : nullptr;
    return e ? e->id : 0;
}

bool World::online(int64_t id) const {
    if (cluster_ && !shard_.owns(id)) {
        const Listed* e = directory_.find(id);
        return e && e->online;
    }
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
    if (ss.waiting) {
        // Handled once the read the session waits for is answered, in the order sent. A
        // client that floods meanwhile is ended.
        if (ss.held.size() == maxheld) {
            out_.log("a session sent more than " + std::to_string(maxheld) + " messages while its request waited: it ends");
            send(ss, wire::endsession("You sent too many requests while the server was still answering one.  "
                                      "Please connect again."));
            out_.end(ss.id);
        }
        if (ss.held.size() < maxheld) ss.held.push_back(m);
        return;
    }
    try {
        dispatch(ss, m);
    } catch (const StatementRefused& e) {
        // A read that the database refused refuses this request only; a failed commit
        // is another matter (persist() throws past this).
        out_.log("a request (" + m.tag + ") was refused by the database: " + e.what());
        send(ss, wire::says(cantanswer));
    }
}

void World::readfailed(SessionId id, const std::string& tag, const std::string& why) {
    out_.log("a request (" + tag + ") was refused by the database: " + why);
    if (auto it = sessions_.find(id); it != sessions_.end()) send(it->second, wire::says(cantanswer));
    resume(id);
}

void World::resume(SessionId id) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    it->second.waiting = false;
    while ((it = sessions_.find(id)) != sessions_.end() && !it->second.waiting && !it->second.held.empty()) {
        const wire::Message m = std::move(it->second.held.front());
        it->second.held.pop_front();
        handle(it->second, m);
    }
}

void World::dispatch(Session& ss, const wire::Message& m) {
    switch (ss.state) {
    case Session::State::Greeting: greet(ss, m); break;
    case Session::State::Setup:
        if (m.tag == wire::tag::setup) setupmsg(ss, wire::Setup::decode(m));
        else if (m.tag == wire::tag::end) endmsg(ss);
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
    if (m.tag != wire::tag::login) return refuse("Please log in first.");
    const std::optional<wire::Login> login = wire::Login::decode(m);
    if (!login) return refuse(unconfirmed);
    const std::string& account = login->account;
    if (!tokens_ || !tokens_(login->token, account)) return refuse(unconfirmed);
    Player* p = player(account);
    if (!p && cluster_) {
        // The log-in that gave the token looked the account up: memory tells whose it is.
        if (auto it = otheraccounts_.find(foldname(account)); it != otheraccounts_.end())
            return redirect(ss.id, it->second);
        if (accountnameok(account)) {
            pause(ss);
            const SessionId id = ss.id;
            read([this, id, account](Store& s) -> Reader::Answer {
                return [this, id, account, r = s.account(account)] { greetlooked(id, r); };
            },
                 [this, id](const std::string& why) {
                     out_.log("an account lookup failed: " + why);
                     greetlooked(id, std::nullopt);
                 });
            return;
        }
    }
    if (!p) return refuse(unconfirmed);
    modgreet(ss, *p);
}

void World::admit(Session& ss, Player* p) {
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

void World::greetlooked(SessionId id, const std::optional<PlayerRecord>& r) {
    auto it = sessions_.find(id);
    if (it == sessions_.end() || it->second.state != Session::State::Greeting) return resume(id);
    Session& ss = it->second;
    // A player of this process joins the world, and is greeted at the next connection
    // (its token is used up).
    if (r) joinaccount(*r);
    // Still paused: the redirect's own read answers, and resumes.
    if (r && !shard_.owns(r->id)) return redirect(id, r->id);
    send(ss, wire::refusal("Your log-in could not be confirmed.  Please connect again."));
    out_.end(ss.id);
    resume(id);
}

namespace {
const char* const nicktaken = "That nickname is already taken.  Please choose another one.";
}

void World::setupmsg(Session& ss, const wire::Setup& r) {
    Player& p = *ss.player;
    // One claim a player at a time. The session's own messages wait behind its claim
    // (World::handle); a later session of the player (which ended the claimer) hears
    // how that claim went instead.
    if (claiming_.count(p.id)) return pause(ss);
    if (!p.nickname.empty() && p.s.plots > 0) {
        // Set up by a claim whose session had ended when it came back.
        ss.state = Session::State::Playing;
        presence(p, true);
        return welcome(ss);
    }
    const std::string& nick = r.nickname;
    std::string problem = nicknameproblem(nick);
    int p1 = 0, p2 = 0, f = 0;
    if (problem.empty() && (bynickname_.count(foldname(nick)) || (cluster_ && directory_.named(nick))))
        problem = nicktaken;
    if (problem.empty() && !perksvalid(r.perk1, r.perk2, r.fault, p1, p2, f)) problem = "Please choose two different perks and one fault.";
    if (!problem.empty()) {
        send(ss, wire::refusal(problem));
        send(ss, wire::setupasked());
        return;
    }
    // The database gives the nickname, in a statement of its own (off the loop): of
    // two processes that both found it free, only one gets it.
    claiming_.insert(p.id);
    pause(ss);
    const int64_t id = p.id;
    read([this, id, nick, p1, p2, f](Store& s) -> Reader::Answer {
        const bool got = s.claimnickname(id, nick);
        return [this, id, nick, p1, p2, f, got] { claimed(id, nick, p1, p2, f, !got, false); };
    },
         [this, id, nick, p1, p2, f](const std::string& why) {
             out_.log("a nickname claim failed: " + why);
             claimed(id, nick, p1, p2, f, false, true);
         });
}

void World::claimed(int64_t player, const std::string& nick, int p1, int p2, int f, bool taken, bool failed) {
    claiming_.erase(player);
    Player* p = playerbyid(player);
    if (!p) return;
    // The claim stands even when its session has ended: the kingdom is there at the
    // next log-in.
    const bool got = !taken && !failed;
    if (got && (p->nickname.empty() || p->s.plots == 0)) setup(*p, nick, p1, p2, f);
    // The player's session waiting for a set-up (this claim's or a later one's).
    auto it = sessions_.find(p->session);
    if (it == sessions_.end() || it->second.player != p || it->second.state != Session::State::Setup ||
        !it->second.waiting)
        return;
    Session& ss = it->second;
    if (!got || p->nickname.empty()) {
        send(ss, wire::refusal(failed ? cantanswer : nicktaken));
        send(ss, wire::setupasked());
    } else {
        ss.state = Session::State::Playing;
        presence(*p, true);
        welcome(ss);
    }
    resume(ss.id);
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
    {tag::plist, bare<&World::plistmsg>},
    {tag::travel, decoded<wire::Travel, &World::travelmsg>},
    {tag::sync, decoded<wire::Sync, &World::syncmsg>},
    {tag::items, bare<&World::itemsmsg>},
    {tag::items2, bare<&World::items2msg>},
    {tag::tasks, bare<&World::tasksmsg>},
    {tag::tasks2, bare<&World::tasks2msg>},
    {tag::sales, bare<&World::salesmsg>},
    {tag::store, decoded<wire::Store, &World::storemsg>},
    {tag::mall, decoded<wire::Mall, &World::mallmsg>},
    {tag::buy, decoded<wire::Buy, &World::buymsg>},
    {tag::quests, bare<&World::questsmsg>},
    {tag::msgs, bare<&World::msgsmsg>},
    {tag::takejob, decoded<wire::TakeJob, &World::takejobmsg>},
    {tag::eat, decoded<wire::Eat, &World::eatmsg>},
    {tag::paf, decoded<wire::Perks, &World::pafmsg>},
    {tag::land, decoded<wire::Land, &World::landmsg>},
    {tag::prot, bare<&World::protmsg>, true},
    {tag::attack, decoded<wire::Attack, &World::attackmsg>, true},
    {tag::cart, decoded<wire::Cart, &World::cartmsg>, true},
    {tag::settle, decoded<wire::Settle, &World::settlemsg>, true},
    {tag::score, bare<&World::scoremsg>},
    {tag::donate, decoded<wire::Donate, &World::donatemsg>},
    {tag::achlist, bare<&World::achlistmsg>},
    {tag::whoo, bare<&World::whoomsg>},
    {tag::say, decoded<wire::Say, &World::saymsg>},
    {tag::report, decoded<wire::Report, &World::reportmsg>},
    {tag::end, bare<&World::endmsg>},
    {tag::seq, decoded<wire::Resend, &World::resendmsg>},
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
    r->run(*this, ss, m);
}

void World::refuse(Session& ss, const std::string& text) {
    send(ss, wire::says(text));
    send(ss, updmsg(ss));
}

void World::reportmsg(Session& ss, const wire::Report& r) {
    std::string details = r.details;
    if (details.size() > 200) details.resize(200);
    for (char& c : details)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    out_.log("report from " + ss.player->account + ": " + details);
}

void World::endmsg(Session& ss) { out_.end(ss.id); }

void World::resendmsg(Session& ss, const wire::Resend& r) {
    const Player& p = *ss.player;
    const auto k = r.number.in(1, tring);
    if (!k) return;
    for (const auto& [n, text] : p.reports)
        if (n == *k) {
            send(ss, wire::review(text));
            return;
        }
    // A number never sent (or long gone): nothing to resend.
}

} // namespace tw::server
