// Moderation in the world: the chat commands of server/moderation.h applied to
// players, roles, bans, mutes, reports and ignores kept in the store, and the news
// that reaches the other server processes.
//
// What one process (or a shell command) does that another must act on is written as
// a row of the modevents table in the same transaction as the change itself; every
// process reads the rows it has not seen at each tick of its clock. A row says what
// the reader does:
//   end       player, text   end that player's session here with the text as reason
//   tell      player, text   read the player's role and sanctions again; tell the text
//   announce  text           every player here hears it, or finds it at the next log-in
//   report    text           the moderators online here hear it
//   reports                  the moderators online here take the reports that wait
// A row names no more than a player and a text, and the reader checks both: a row
// written by hand can do no more than a moderator could.
//
// Every read of these tables (the rows, a player's role, sanctions and ignores at the
// greeting, the player a command names, the reports that wait) runs off the loop
// (World::read); the greeting or the command goes on in the answer, and its session's
// next messages wait for it.

#include "server/world/world.h"
#include "wire/tags.h"
#include "wire/toclient.h"

#include "server/rules/accountname.h"

#include <algorithm>
#include <ctime>
#include <sstream>

namespace tw::server {

struct World::ModTarget {
    int64_t id = 0;
    std::string account, nickname;
    Role role = Role::Player;
    std::vector<SanctionRecord> sanctions; ///< as stored, ones that ran out too
    static ModTarget of(int64_t id, const std::string& account, const std::string& nickname) {
        ModTarget t;
        t.id = id;
        t.account = account;
        t.nickname = nickname;
        return t;
    }
    std::string name() const { return nickname.empty() ? account : nickname; }
    /// For the audit table: the nickname with the account, which never changes.
    std::string whom() const { return nickname.empty() ? account : nickname + " (" + account + ")"; }
};

/// A moderation command about one player, as checked: what it asks, of whom, and when.
struct World::ModCase {
    const ModCommand& c;
    const ModTarget& target;
    std::string name;  ///< the target as the moderator named it back
    bool here = false; ///< this process runs the target
    Player* local = nullptr; ///< the target, when this process runs it
    int64_t t = 0;     ///< now, in UTC seconds
};

void World::modaudit(const Player& who, const std::string& whom, const std::string& what, const std::string& why) {
    AuditRecord a;
    a.at = now();
    a.who = who.nickname + " (" + who.account + ")";
    a.whom = whom;
    a.what = what;
    a.why = why;
    modwrites_.push_back([a](Store& s) { s.addaudit(a); });
    out_.log("moderation: " + a.who + " " + what + " " + (whom.empty() ? std::string() : whom + " ") + "(" + why + ")");
}

void World::modpublish(const std::string& kind, int64_t player, const std::string& text) {
    ModEvent e;
    e.at = now();
    e.origin = shard_.index;
    e.kind = kind;
    e.player = player;
    e.text = text;
    modwrites_.push_back([e](Store& s) { s.addmodevent(e); });
}

bool World::modend(int64_t player, const std::string& reason) {
    Player* q = playerbyid(player);
    Session* qs = q ? sessionof(*q) : nullptr;
    if (!qs) return false;
    send(*qs, wire::endsession(reason));
    out_.end(qs->id);
    return true;
}

World::ModState World::modstate(Store& s, int64_t player, bool ignores) {
    ModState st;
    st.role = s.role(player);
    st.sanctions = s.sanctions(player);
    if (ignores) st.ignores = s.ignores(player);
    return st;
}

void World::modapply(Player& p, const ModState& st) {
    p.role = roleof(st.role).value_or(Role::Player);
    p.muteuntil = 0;
    p.mutereason.clear();
    for (const SanctionRecord& s : st.sanctions)
        if (s.kind == "mute") {
            p.muteuntil = s.until;
            p.mutereason = s.reason;
        }
}

void World::modgreet(Session& ss, Player& p) {
    const SessionId id = ss.id;
    const int64_t player = p.id;
    pause(ss);
    // A ban or a mute on its way to the store counts already.
    readstored(
        player, true,
        [=, this](Store& s) -> Reader::Answer {
            const ModState st = modstate(s, player, true);
            return [=, this] { modgreeted(id, player, st); };
        },
        [=, this](const std::string& why) { readfailed(id, std::string(wire::tag::login), why); });
}

void World::modgreeted(SessionId id, int64_t player, const ModState& st) {
    auto it = sessions_.find(id);
    Player* q = playerbyid(player);
    // The connection may be gone by now.
    if (it == sessions_.end() || !q || it->second.state != Session::State::Greeting) return resume(id);
    Session& ss = it->second;
    Player& p = *q;
    const int64_t t = now();
    for (const SanctionRecord& s : st.sanctions)
        if (s.kind == "ban" && inforce(s.until, t)) {
            send(ss, wire::endsession(bantext(s.until, t, s.reason)));
            out_.end(ss.id);
            out_.log("account " + p.account + " refused: banned");
            return resume(id);
        }
    modapply(p, st);
    p.ignored.clear();
    std::istringstream in(st.ignores);
    for (std::string line; std::getline(in, line);)
        if (modname(line) && p.ignored.size() < maxignores) p.ignored.push_back(line);
    // Heard with the messages of the log-in, which the client asks for next (the
    // reader answers in the order asked, so the reports are in before that page).
    if (p.muteuntil > t) newmessages_.emplace_back(p.id, mutedtext(p.muteuntil, t, p.mutereason));
    if (p.role != Role::Player)
        read([=, this](Store& s) -> Reader::Answer {
            const std::vector<std::string> taken = s.takereports();
            return [=, this] {
                for (const std::string& r : taken) newmessages_.emplace_back(player, r);
            };
        });
    admit(ss, &p);
    resume(id);
}

bool World::muted(Session& ss, Player& p) {
    const int64_t t = now();
    if (p.muteuntil <= t) return false;
    send(ss, wire::says(mutedtext(p.muteuntil, t, p.mutereason)));
    return true;
}

bool World::ignoring(const Player& listener, const std::string& speaker) const {
    if (listener.ignored.empty()) return false;
    const std::string folded = foldname(speaker);
    return std::find(listener.ignored.begin(), listener.ignored.end(), folded) != listener.ignored.end();
}

void World::modannounce(const std::string& text) {
    const std::string line = wire::notice("Announcement: " + text);
    for (const auto& p : players_) {
        if (Session* ss = sessionof(*p)) send(*ss, line);
        else if (!p->nickname.empty()) newmessages_.emplace_back(p->id, "Announcement from the server: " + text);
    }
}

void World::modreports() {
    auto online = [this] {
        std::vector<Player*> moderators;
        for (const auto& p : players_)
            if (p->role != Role::Player && sessionof(*p)) moderators.push_back(p.get());
        return moderators;
    };
    if (online().empty()) return;
    read([=, this](Store& s) -> Reader::Answer {
        const std::vector<std::string> taken = s.takereports();
        return [=, this] {
            const std::vector<Player*> moderators = online();
            for (const std::string& r : taken)
                for (Player* m : moderators) report(*m, r);
            // The moderators left meanwhile: the reports wait for the next one again.
            if (moderators.empty() && !taken.empty()) {
                const int64_t t = now();
                modwrites_.push_back([t, taken](Store& st) {
                    for (const std::string& r : taken) st.addreport(t, r);
                });
            }
        };
    });
}

void World::modtick() {
    if (modreading_) return;
    modreading_ = true;
    const int64_t after = lastmodevent_;
    const Shard shard = shard_;
    // Off the loop, with each player an event names here as stored after it; outside a
    // turn's transaction, so the reads see what others committed.
    readstored(
        0, true,
        [=, this](Store& s) -> Reader::Answer {
            const std::vector<ModEvent> events = s.modevents(after);
            std::map<int64_t, ModState> states;
            for (const ModEvent& e : events)
                if (e.origin != shard.index && (e.kind == "end" || e.kind == "tell") && shard.owns(e.player) &&
                    !states.count(e.player))
                    states[e.player] = modstate(s, e.player, false);
            return [=, this] {
                modreading_ = false;
                for (const ModEvent& e : events) {
                    lastmodevent_ = std::max(lastmodevent_, e.id);
                    auto st = states.find(e.player);
                    if (e.origin != shard_.index) modevent(e, st == states.end() ? nullptr : &st->second);
                }
            };
        },
        [this](const std::string& why) {
            modreading_ = false;
            out_.log("the moderation events could not be read: " + why);
        });
}

void World::modevent(const ModEvent& e, const ModState* st) {
    const std::string text = safetext(e.text, 600);
    const bool here = shard_.owns(e.player);
    Player* q = here ? playerbyid(e.player) : nullptr;
    if (q && st && (e.kind == "end" || e.kind == "tell")) modapply(*q, *st);
    if (e.kind == "end" && here) {
        modend(e.player, text);
    } else if (e.kind == "tell" && here) {
        if (text.empty()) return;
        if (q) report(*q, text);
        else newmessages_.emplace_back(e.player, text);
    } else if (e.kind == "announce" && !text.empty()) {
        modannounce(text);
    } else if (e.kind == "report" && !text.empty()) {
        for (const auto& p : players_)
            if (p->role != Role::Player && sessionof(*p)) report(*p, text);
    } else if (e.kind == "reports") {
        modreports();
    }
}

bool World::modcommand(Session& ss, const std::string& line) {
    Player& p = *ss.player;
    const ModCommand c = parsemod(line, p.role);
    if (c.act == ModAct::None) return false;
    auto answer = [&](const std::string& text) { send(ss, wire::says(text)); };
    if (!c.problem.empty()) {
        answer(c.problem);
        return true;
    }
    if (c.act == ModAct::Announce) {
        modannounce(c.text);
        if (cluster_) modpublish("announce", 0, c.text);
        modaudit(p, "", "announce", c.text);
        answer("Your announcement went out.");
        return true;
    }
    if (c.act == ModAct::Ignore && c.name.empty()) {
        answer(p.ignored.empty() ? "You ignore nobody.  Type /ignore and a name to stop hearing a player."
                                 : "You ignore " + listtext(p.ignored) + ".  Type /unignore and a name to hear one again.");
        return true;
    }

    if (!modname(c.name)) {
        answer("There is no player named " + c.name + ".");
        return true;
    }
    // The player named, read off the loop: a nickname first (what players hear), then
    // an account name; the role and sanctions as stored.
    std::optional<ModTarget> known;
    if (Player* q = player_bynick(c.name)) known = ModTarget::of(q->id, q->account, q->nickname);
    const std::string folded = foldname(c.name);
    const SessionId id = ss.id;
    pause(ss);
    readstored(
        0, true,
        [=, this](Store& s) -> Reader::Answer {
            std::optional<ModTarget> target = known;
            if (!target) {
                std::optional<PlayerRecord> r = s.findname(folded, true);
                if (!r) r = s.findname(folded, false);
                if (r) target = ModTarget::of(r->id, r->account, r->nickname);
            }
            if (target) {
                target->role = roleof(s.role(target->id)).value_or(Role::Player);
                target->sanctions = s.sanctions(target->id);
            }
            return [=, this] { modanswer(id, c, target); };
        },
        [=, this](const std::string& why) { readfailed(id, std::string(wire::tag::say), why); });
    return true;
}

void World::modanswer(SessionId id, const ModCommand& c, const std::optional<ModTarget>& target) {
    auto it = sessions_.find(id);
    if (it == sessions_.end() || !it->second.player || it->second.state != Session::State::Playing) return resume(id);
    Session& ss = it->second;
    Player& p = *ss.player;
    const std::string name = target ? target->name() : std::string();
    if (!target) {
        send(ss, wire::says("There is no player named " + c.name + "."));
    } else if (const std::string why = mayact(c.act, p.role, target->role, target->id == p.id, name); !why.empty()) {
        send(ss, wire::says(why));
    } else {
        const bool here = shard_.owns(target->id);
        modact(ss, ModCase{c, *target, name, here, here ? playerbyid(target->id) : nullptr, now()});
    }
    resume(id);
}

void World::modact(Session& ss, const ModCase& k) {
    Player& p = *ss.player;
    const ModCommand& c = k.c;
    const ModTarget& target = k.target;
    const std::string& name = k.name;
    auto answer = [&](const std::string& text) { send(ss, wire::says(text)); };
    auto onlineanywhere = [&] {
        if (k.local && sessionof(*k.local)) return true;
        if (!cluster_ || target.nickname.empty() || k.here) return false;
        return onlineelsewhere(target.nickname) == target.id;
    };
    switch (c.act) {
    case ModAct::Kick: {
        if (!onlineanywhere()) return answer(name + " is not online.");
        const std::string reason = kicktext(c.text);
        if (k.here) modend(target.id, reason);
        else modpublish("end", target.id, reason);
        modaudit(p, target.whom(), "kick", c.text);
        answer("You removed " + name + " from the server.");
        break;
    }
    case ModAct::Mute:
    case ModAct::Unmute: modmute(ss, k); break;
    case ModAct::Ban: {
        const int64_t until = c.days == 0 ? 0 : k.t + c.days * 86400;
        SanctionRecord s{target.id, "ban", until, c.text, p.nickname};
        modwrites_.push_back([s](Store& st) { st.setsanction(s); });
        const std::string reason = bantext(until, k.t, c.text);
        if (k.here) modend(target.id, reason);
        else modpublish("end", target.id, reason);
        modaudit(p, target.whom(), "ban", daystext(c.days) + (c.text.empty() ? "" : ": " + c.text));
        answer(name + (c.days == 0 ? " is banned for good." : " is banned for " + daystext(c.days) + "."));
        break;
    }
    case ModAct::Unban: {
        if (!insanction(target.sanctions, "ban", k.t)) return answer(name + " is not banned.");
        const int64_t id = target.id;
        modwrites_.push_back([id](Store& st) { st.liftsanction(id, "ban"); });
        if (k.here) newmessages_.emplace_back(id, "A moderator lifted your ban.  Welcome back.");
        modaudit(p, target.whom(), "unban", c.text);
        answer(name + " is no longer banned.");
        break;
    }
    case ModAct::Report: modreport(ss, k); break;
    case ModAct::Ignore:
    case ModAct::Unignore: modignore(ss, k); break;
    case ModAct::Announce:
    case ModAct::None: break;
    }
}

bool World::insanction(const std::vector<SanctionRecord>& sanctions, const char* kind, int64_t t) {
    for (const SanctionRecord& s : sanctions)
        if (s.kind == kind && inforce(s.until, t)) return true;
    return false;
}

void World::modmute(Session& ss, const ModCase& k) {
    Player& p = *ss.player;
    const ModCommand& c = k.c;
    const int64_t id = k.target.id;
    std::string notice;
    if (c.act == ModAct::Mute) {
        SanctionRecord s{id, "mute", k.t + c.minutes * 60, c.text, p.nickname};
        modwrites_.push_back([s](Store& st) { st.setsanction(s); });
        if (k.local) {
            k.local->muteuntil = s.until;
            k.local->mutereason = s.reason;
        }
        notice = mutenotice(c.minutes, c.text);
    } else {
        if (!insanction(k.target.sanctions, "mute", k.t)) return send(ss, wire::says(k.name + " is not muted."));
        modwrites_.push_back([id](Store& st) { st.liftsanction(id, "mute"); });
        if (k.local) k.local->muteuntil = 0;
        notice = "A moderator lifted your mute: you may chat again.";
    }
    // The notice is written after the sanction, so a reader of another process finds
    // the change when it reads the player again.
    if (k.here) {
        if (k.local) report(*k.local, notice);
        else newmessages_.emplace_back(id, notice);
    } else {
        modpublish("tell", id, notice);
    }
    if (c.act == ModAct::Mute) {
        modaudit(p, k.target.whom(), "mute", minutestext(c.minutes) + (c.text.empty() ? "" : ": " + c.text));
        send(ss, wire::says(k.name + " is muted for " + minutestext(c.minutes) + "."));
    } else {
        modaudit(p, k.target.whom(), "unmute", c.text);
        send(ss, wire::says(k.name + " may chat again."));
    }
}

void World::modreport(Session& ss, const ModCase& k) {
    Player& p = *ss.player;
    const std::string text = "Report from " + p.nickname + " about " + k.name + ": " + k.c.text;
    std::vector<Player*> moderators;
    for (const auto& q : players_)
        if (q->role != Role::Player && q.get() != &p && sessionof(*q)) moderators.push_back(q.get());
    for (Player* m : moderators) report(*m, text);
    if (!moderators.empty()) {
        if (cluster_) modpublish("report", 0, text);
        send(ss, wire::says("Your report about " + k.name + " reached the moderators."));
    } else {
        const int64_t t = k.t;
        modwrites_.push_back([text, t](Store& st) { st.addreport(t, text); });
        if (cluster_) modpublish("reports", 0, "");
        send(ss, wire::says("Your report about " + k.name + " is kept for the next moderator who comes online."));
    }
    out_.log("report by " + p.account + " about " + k.target.account);
}

void World::modignore(Session& ss, const ModCase& k) {
    Player& p = *ss.player;
    const std::string& name = k.name;
    auto answer = [&](const std::string& text) { send(ss, wire::says(text)); };
    if (k.target.nickname.empty()) return answer("There is no player named " + k.c.name + ".");
    const std::string folded = foldname(k.target.nickname);
    auto it = std::find(p.ignored.begin(), p.ignored.end(), folded);
    if (k.c.act == ModAct::Ignore) {
        if (it != p.ignored.end()) return answer("You ignore " + name + " already.");
        if (p.ignored.size() >= maxignores)
            return answer("You ignore " + std::to_string(maxignores) + " players already.  Type /unignore and a name first.");
        p.ignored.push_back(folded);
        answer("You no longer hear " + name + ".  Type /unignore " + name + " to hear " + name + " again.");
    } else {
        if (it == p.ignored.end()) return answer("You do not ignore " + name + ".");
        p.ignored.erase(it);
        answer("You hear " + name + " again.");
    }
    std::string text;
    for (const std::string& n : p.ignored) text += n + "\n";
    const int64_t id = p.id;
    modwrites_.push_back([id, text](Store& st) { st.setignores(id, text); });
}

} // namespace tw::server
