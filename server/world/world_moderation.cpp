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

#include "server/world/world.h"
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

std::optional<World::ModTarget> World::modtarget(const std::string& name) {
    if (!modname(name)) return std::nullopt;
    const std::string folded = foldname(name);
    std::optional<PlayerRecord> r;
    // A nickname first (what players hear), then an account name.
    if (Player* q = player_bynick(name)) {
        r = PlayerRecord{};
        r->id = q->id;
        r->account = q->account;
        r->nickname = q->nickname;
    }
    if (!r) r = store_.findname(folded, true);
    if (!r) r = store_.findname(folded, false);
    if (!r) return std::nullopt;
    ModTarget t;
    t.id = r->id;
    t.account = r->account;
    t.nickname = r->nickname;
    t.role = roleof(store_.role(r->id)).value_or(Role::Player);
    return t;
}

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

void World::modtell(int64_t player, const std::string& text) {
    if (!shard_.owns(player)) return modpublish("tell", player, text);
    if (Player* q = playerbyid(player)) {
        modreload(*q);
        if (!text.empty()) report(*q, text);
    } else if (!text.empty()) {
        newmessages_.emplace_back(player, text);
    }
}

bool World::modend(int64_t player, const std::string& reason) {
    Player* q = playerbyid(player);
    Session* qs = q ? sessionof(*q) : nullptr;
    if (!qs) return false;
    send(*qs, wire::endsession(reason));
    out_.end(qs->id);
    return true;
}

void World::modreload(Player& p) {
    waitstored(p.id, true);
    p.role = roleof(store_.role(p.id)).value_or(Role::Player);
    p.muteuntil = 0;
    p.mutereason.clear();
    for (const SanctionRecord& s : store_.sanctions(p.id))
        if (s.kind == "mute") {
            p.muteuntil = s.until;
            p.mutereason = s.reason;
        }
}

bool World::modgreet(Session& ss, Player& p) {
    const int64_t t = now();
    // A ban or a mute on its way to the store counts already.
    waitstored(p.id, true);
    for (const SanctionRecord& s : store_.sanctions(p.id))
        if (s.kind == "ban" && inforce(s.until, t)) {
            send(ss, wire::endsession(bantext(s.until, t, s.reason)));
            out_.end(ss.id);
            out_.log("account " + p.account + " refused: banned");
            return false;
        }
    modreload(p);
    p.ignored.clear();
    std::istringstream in(store_.ignores(p.id));
    for (std::string line; std::getline(in, line);)
        if (modname(line) && p.ignored.size() < maxignores) p.ignored.push_back(line);
    // Heard with the messages of the log-in, which the client asks for next.
    if (p.muteuntil > t) newmessages_.emplace_back(p.id, mutedtext(p.muteuntil, t, p.mutereason));
    if (p.role != Role::Player)
        for (const std::string& r : store_.takereports()) newmessages_.emplace_back(p.id, r);
    return true;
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
    std::vector<Player*> moderators;
    for (const auto& p : players_)
        if (p->role != Role::Player && sessionof(*p)) moderators.push_back(p.get());
    if (moderators.empty()) return;
    for (const std::string& r : store_.takereports())
        for (Player* m : moderators) report(*m, r);
}

void World::modtick() {
    // Outside a turn's transaction: the reads see what others committed.
    for (const ModEvent& e : store_.modevents(lastmodevent_)) {
        lastmodevent_ = std::max(lastmodevent_, e.id);
        if (e.origin != shard_.index) modevent(e);
    }
}

void World::modevent(const ModEvent& e) {
    const std::string text = safetext(e.text, 600);
    if (e.kind == "end" && shard_.owns(e.player)) {
        if (Player* q = playerbyid(e.player)) modreload(*q);
        modend(e.player, text);
    } else if (e.kind == "tell" && shard_.owns(e.player)) {
        modtell(e.player, text);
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
    const int64_t t = now();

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

    const std::optional<ModTarget> target = modtarget(c.name);
    if (!target) {
        answer("There is no player named " + c.name + ".");
        return true;
    }
    const std::string name = target->name();
    if (const std::string why = mayact(c.act, p.role, target->role, target->id == p.id, name); !why.empty()) {
        answer(why);
        return true;
    }
    const bool here = shard_.owns(target->id);
    modact(ss, ModCase{c, *target, name, here, here ? playerbyid(target->id) : nullptr, t});
    return true;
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
        if (!insanction(target.id, "ban", k.t)) return answer(name + " is not banned.");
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

bool World::insanction(int64_t player, const char* kind, int64_t t) {
    for (const SanctionRecord& s : store_.sanctions(player))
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
        if (!insanction(id, "mute", k.t)) return send(ss, wire::says(k.name + " is not muted."));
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
