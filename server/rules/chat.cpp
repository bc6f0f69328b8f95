// Chat on the server: the rules of server/rules/chat.h. The world's side, which reads
// a *SAY* and hands the lines to their listeners, is server/world/chat.cpp.

#include "server/rules/chat.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace tw::server {

namespace {

// Folds letters to lower case. Clans are stored and looked up by this form, so "Wolves" and
// "WOLVES" are one clan.
std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Takes the text up to the first blank and leaves what follows that blank in `rest`. A doubled
// blank yields an empty word. With no blank, the whole string is the word and `rest` becomes
// empty.
std::string firstword(std::string& rest) {
    const size_t blank = rest.find(' ');
    std::string word = rest.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    return word;
}

// A clan name is 3 to 16 bytes, each one isalnum accepts, so "ab" and "a-b-c" are refused.
bool goodclanname(const std::string& name) {
    if (name.size() < 3 || name.size() > 16) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

} // namespace

std::string plainline(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), maxchatbytes));
    // Drops bytes below 32 and DEL. Bytes of 128 and above stay, so UTF-8 text passes through.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) out += c;
    // Only spaces are trimmed, and a line of nothing but spaces becomes empty. For example, "
    // hi\t " loses its tab and becomes "hi".
    const size_t b = out.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    out.erase(0, b);
    out.erase(out.find_last_not_of(' ') + 1);
    // out[cut] exists because out is longer than maxchatbytes. The cut keeps bytes 0..299 unless
    // byte 300 continues a character, in which case it moves back to where that character starts.
    if (out.size() > maxchatbytes) {
        size_t cut = maxchatbytes;
        // Back to the first byte of a character: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

std::string listtext(const std::vector<std::string>& names) {
    std::string r;
    for (size_t i = 0; i < names.size(); ++i) {
        // Commas go between names and " and " before the last one: one name gives "a", two give "a
        // and b", three give "a, b and c", and an empty list gives "".
        if (i > 0) r += i + 1 == names.size() ? " and " : ", ";
        r += names[i];
    }
    return r;
}

ChatRequest parsechat(const std::string& line) {
    ChatRequest r;
    // A line without a leading '/' is channel talk in full. With one, the first word chooses the
    // command in any letter case, and the rest is split according to that command.
    if (line.empty() || line[0] != '/') {
        r.text = line;
        return r;
    }
    std::string rest = line.substr(1);
    const std::string command = firstword(rest);
    const std::string upper = [&] {
        std::string u = command;
        for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
        return u;
    }();
    if (upper == "E" || upper == "ME") {
        r.act = ChatAct::Emote;
        r.text = rest;
    } else if (upper == "W" || upper == "R") {
        r.act = upper == "W" ? ChatAct::Whisper : ChatAct::Reply;
        // The reply of a client with nobody to reply to has an empty name: two blanks.
        r.name = firstword(rest);
        r.text = rest;
    } else if (upper == "FW" || upper == "CW" || upper == "TW") {
        r.act = upper == "FW" ? ChatAct::FriendLine : upper == "CW" ? ChatAct::ClanLine : ChatAct::TeamLine;
        r.text = rest;
    } else if (upper == "FRIEND" || upper == "FRIENDS" || upper == "CLAN" || upper == "TEAM") {
        r.act = upper == "CLAN" ? ChatAct::Clan : upper == "TEAM" ? ChatAct::Team : ChatAct::Friend;
        // For friend, clan and team commands, `name` holds the lower-cased sub-command and `text`
        // only the next word. So "/clan create Wolves pack" keeps "Wolves" and drops "pack".
        r.name = lowered(firstword(rest));
        // A bare "/friends" means list. A bare "/friend" leaves `name` empty, which friendcmd also
        // treats as list.
        if (upper == "FRIENDS" && r.name.empty()) r.name = "list";
        r.text = firstword(rest);
    } else if (upper == "WHO") {
        r.act = ChatAct::Who;
    } else if (upper == "HELP") {
        r.act = ChatAct::Help;
    } else {
        r.act = ChatAct::Unknown;
        // The unknown command is echoed with its slash, cut to the first 20 bytes of the word.
        r.name = "/" + command.substr(0, 20);
    }
    return r;
}

// Only lines spoken to someone count. Society commands, /who, /help and unknown commands give
// false.
bool heardbyothers(ChatAct act) {
    switch (act) {
    case ChatAct::Channel:
    case ChatAct::Emote:
    case ChatAct::Whisper:
    case ChatAct::Reply:
    case ChatAct::FriendLine:
    case ChatAct::ClanLine:
    case ChatAct::TeamLine: return true;
    default: return false;
    }
}

std::string whotext(std::vector<std::string> names, size_t online) {
    // Names are sorted and then cut to 20, while `online` still counts everyone. With 25 online
    // and 25 names, the text lists 20 and ends "And 5 more.". With one player or none online, the
    // fixed sentence is returned whatever the names are.
    std::sort(names.begin(), names.end());
    if (names.size() > 20) names.resize(20);
    if (online <= 1) return "You are the only player online.";
    std::string text = std::to_string(online) + " players are online: " + listtext(names);
    if (online > names.size()) text += "  And " + std::to_string(online - names.size()) + " more.";
    return text;
}

std::string chathelp() {
    return "Chat commands: /W name message whispers to a player, /R message replies to the last whisper, "
           "/E or /ME and an action acts it out, /FW, /CW and /TW and a message speak to your friends, clan or "
           "team.  /friend add, remove or list.  /clan create, invite, join, leave or list.  "
           "/team invite, join, leave or list.  /who tells who is online.  /report, a name and what happened tells "
           "the moderators; /ignore and a name stops you hearing that player, /unignore hears them again.";
}

// ---------------------------------------------------------------- the society

std::string Society::names(const std::set<int64_t>& ids, bool online) const {
    std::vector<std::string> n;
    // The "(online)" mark is added before sorting, so the order follows the shown text. The mark
    // is added only when `online` is asked for.
    for (int64_t id : ids) n.push_back(roster_.nameof(id) + (online && roster_.online(id) ? " (online)" : ""));
    std::sort(n.begin(), n.end());
    return listtext(n);
}

bool Society::mutual(int64_t a, int64_t b) const {
    auto ia = friends_.find(a), ib = friends_.find(b);
    // Both players need an entry in friends_ and each must list the other, so a one-sided add is
    // not mutual.
    return ia != friends_.end() && ib != friends_.end() && ia->second.count(b) && ib->second.count(a);
}

Outcome Society::friendcmd(int64_t me, const std::string& sub, const std::string& arg) {
    Outcome o;
    // friends_[me] creates an empty set for a player without one, so `mine` can be read, inserted
    // into and erased from directly.
    std::set<int64_t>& mine = friends_[me];
    if (sub == "list" || sub.empty()) {
        std::set<int64_t> both, waiting;
        // Friends are split by whether they added `me` back. Mutual ones are shown with their
        // presence, and the rest are listed as still waiting.
        for (int64_t f : mine) (mutual(me, f) ? both : waiting).insert(f);
        if (mine.empty()) o.answer = "Your friend list is empty.  Type /friend add and a name to add a friend.";
        else {
            o.answer = both.empty() ? "You have no friends who added you back yet." : "Your friends: " + names(both, true) + ".";
            if (!waiting.empty()) o.answer += "  Waiting for " + names(waiting, false) + " to add you.";
        }
        return o;
    }
    if (sub != "add" && sub != "remove") {
        o.answer = "Type /friend add, /friend remove or /friend list.";
        return o;
    }
    // The lookup runs even for an empty argument, and the answer below tells the empty case apart.
    const int64_t other = roster_.named(arg);
    if (arg.empty() || other == 0) {
        o.answer = arg.empty() ? "Type a name after /friend " + sub + "." : "There is no player named " + arg + ".";
        return o;
    }
    const std::string name = roster_.nameof(other), myname = roster_.nameof(me);
    if (sub == "remove") {
        // Removal only needs the name to be present. The player is marked changed only when an
        // entry was really erased.
        if (!mine.erase(other)) o.answer = name + " is not on your friend list.";
        else {
            o.answer = name + " is off your friend list.";
            changed_.insert(me);
        }
        return o;
    }
    // Adding checks, in this order, for self, a duplicate, and the maxfriends limit, and only then
    // stores the add.
    if (other == me) o.answer = "You can not add yourself as a friend.";
    else if (mine.count(other)) o.answer = name + " is already on your friend list.";
    else if (mine.size() >= maxfriends) o.answer = "Your friend list is full: " + std::to_string(maxfriends) + " names.";
    else {
        mine.insert(other);
        changed_.insert(me);
        // mutual() runs after the insert, so it is true exactly when the other player had already
        // added `me`. The other player gets a notice in both cases.
        if (mutual(me, other)) {
            o.answer = name + " and you are friends now.";
            o.notices.push_back({other, myname + " added you back.  " + myname + " and you are friends now."});
        } else {
            o.answer = name + " is on your friend list.  Friend lines reach " + name + " once " + name + " adds you too.";
            o.notices.push_back({other, myname + " added you as a friend.  Type /friend add " + myname + " to be friends."});
        }
    }
    return o;
}

Society::Clan* Society::clanfor(int64_t id) {
    auto it = clanof_.find(id);
    // Returns null both for a player in no clan and for a member whose clan key names no clan.
    if (it == clanof_.end()) return nullptr;
    auto c = clans_.find(it->second);
    return c == clans_.end() ? nullptr : &c->second;
}

std::string Society::clanof(int64_t id) const {
    auto it = clanof_.find(id);
    if (it == clanof_.end()) return "";
    auto c = clans_.find(it->second);
    return c == clans_.end() ? "" : c->second.name;
}

void Society::leaveclan(int64_t me, Outcome& o) {
    Clan* c = clanfor(me);
    if (!c) return;
    // The key is copied because clanof_ loses its entry two lines later. `c` points into clans_
    // and stays usable until the clan itself is erased at the end.
    const std::string key = clanof_[me];
    c->members.erase(me);
    clanof_.erase(me);
    changed_.insert(me);
    // Only the remaining members are told, and the last one to leave takes the clan away with
    // them.
    for (int64_t m : c->members) o.notices.push_back({m, roster_.nameof(me) + " left the clan " + c->name + "."});
    if (c->members.empty()) clans_.erase(key);
}

Outcome Society::clancmd(int64_t me, const std::string& sub, const std::string& arg) {
    Outcome o;
    Clan* mine = clanfor(me);
    const std::string myname = roster_.nameof(me);
    if (sub == "create") {
        if (mine) o.answer = "You are in the clan " + mine->name + ".  Leave it first with /clan leave.";
        else if (!goodclanname(arg)) o.answer = "A clan name has 3 to 16 letters and digits, and nothing else.";
        else if (clans_.count(lowered(arg))) o.answer = "There is a clan named " + clans_[lowered(arg)].name + " already.";
        else {
            Clan& c = clans_[lowered(arg)];
            c.name = arg;
            c.members.insert(me);
            clanof_[me] = lowered(arg);
            changed_.insert(me);
            o.answer = "You founded the clan " + arg + ".  Invite players with /clan invite and a name.";
        }
    } else if (sub == "invite") {
        const int64_t other = roster_.named(arg);
        if (!mine) o.answer = "You are not in a clan.  Found one with /clan create and a name.";
        else if (other == 0) o.answer = arg.empty() ? "Type a name after /clan invite." : "There is no player named " + arg + ".";
        else if (clanof_.count(other)) o.answer = roster_.nameof(other) + " is in a clan already.";
        else {
            mine->invited.insert(other);
            // The invitation goes to news_ rather than changed_, so other server processes can
            // repeat it with inviteclan.
            news_.claninvites.emplace_back(clanof_[me], other);
            o.answer = "You invited " + roster_.nameof(other) + " to the clan " + mine->name + ".";
            o.notices.push_back({other, myname + " invites you to the clan " + mine->name + ".  Type /clan join " +
                                            mine->name + " to join."});
        }
    } else if (sub == "join") {
        auto it = clans_.find(lowered(arg));
        // Joining needs no clan already, an invitation to this clan, and room below maxclan.
        if (mine) o.answer = "You are in the clan " + mine->name + ".  Leave it first with /clan leave.";
        else if (it == clans_.end()) o.answer = arg.empty() ? "Type the clan's name after /clan join." : "There is no clan named " + arg + ".";
        else if (!it->second.invited.count(me)) o.answer = "You need an invitation from a member of " + it->second.name + ".";
        else if (it->second.members.size() >= maxclan) o.answer = "The clan " + it->second.name + " is full.";
        else {
            Clan& c = it->second;
            // Old members are told before `me` is added, so `me` gets no notice of their own
            // joining.
            for (int64_t m : c.members) o.notices.push_back({m, myname + " joined the clan " + c.name + "."});
            c.invited.erase(me);
            c.members.insert(me);
            clanof_[me] = it->first;
            changed_.insert(me);
            o.answer = "You joined the clan " + c.name + ".";
        }
    } else if (sub == "leave") {
        if (!mine) o.answer = "You are not in a clan.";
        else {
            // The answer is built before leaveclan, which may erase the clan that `mine` points
            // into.
            o.answer = "You left the clan " + mine->name + ".";
            leaveclan(me, o);
        }
    } else if (sub == "list" || sub.empty()) {
        o.answer = mine ? "Clan " + mine->name + ": " + names(mine->members, true) + "."
                        : "You are not in a clan.  Found one with /clan create and a name, or join one you are invited to.";
    } else {
        o.answer = "Type /clan create, /clan invite, /clan join, /clan leave or /clan list.";
    }
    return o;
}

void Society::leaveteam(int64_t me, Outcome& o) {
    auto it = teamof_.find(me);
    if (it == teamof_.end()) return;
    // A team's key is the id of the player who began it, and it stays the key after that player
    // leaves.
    const int64_t key = it->second;
    teamof_.erase(it);
    news_.teams.insert(me);
    Team& t = teams_[key];
    t.members.erase(me);
    for (int64_t m : t.members) o.notices.push_back({m, roster_.nameof(me) + " left your team."});
    if (t.members.size() <= 1) {
        // A team of one is no team: the last member is told and the team ends.
        for (int64_t m : t.members) {
            teamof_.erase(m);
            news_.teams.insert(m);
        }
        teams_.erase(key);
    }
}

Outcome Society::teamcmd(int64_t me, const std::string& sub, const std::string& arg) {
    Outcome o;
    const std::string myname = roster_.nameof(me);
    auto myteam = teamof_.find(me);
    if (sub == "invite") {
        const int64_t other = roster_.named(arg);
        // Only a player who is online can be invited. Without a team, `me` begins one keyed by
        // their own id. For example, A invites B, so teams_[A] holds A and has B invited, and B
        // then types "/team join A".
        if (other == 0 || !roster_.online(other)) {
            o.answer = arg.empty() ? "Type a name after /team invite." : "Nobody named " + arg + " is online.";
        } else if (other == me) {
            o.answer = "You can not invite yourself.";
        } else if (myteam != teamof_.end() && teams_[myteam->second].members.count(other)) {
            o.answer = roster_.nameof(other) + " is in your team already.";
        } else if (myteam != teamof_.end() && teams_[myteam->second].members.size() >= maxteam) {
            o.answer = "Your team is full: " + std::to_string(maxteam) + " players.";
        } else {
            int64_t key = me;
            if (myteam == teamof_.end()) {
                teams_[me].members.insert(me);
                teamof_[me] = me;
                news_.teams.insert(me);
            } else {
                key = myteam->second;
            }
            teams_[key].invited.insert(other);
            news_.teaminvites.emplace_back(key, other);
            o.answer = "You invited " + roster_.nameof(other) + " to your team.";
            o.notices.push_back({other, myname + " invites you to a team.  Type /team join " + myname + " to join."});
        }
    } else if (sub == "join") {
        const int64_t other = roster_.named(arg);
        auto theirs = teamof_.find(other);
        // The invitation is looked up in the team the named player is in now, so "/team join A"
        // works for an invitation to A's team sent by any member of it.
        if (other == 0 || theirs == teamof_.end() || !teams_[theirs->second].invited.count(me)) {
            o.answer = arg.empty() ? "Type the name of the player who invited you after /team join."
                                   : "You have no invitation to the team of " + arg + ".";
        } else if (myteam != teamof_.end() && myteam->second == theirs->second) {
            o.answer = "You are in that team already.";
        } else if (teams_[theirs->second].members.size() >= maxteam) {
            o.answer = "That team is full.";
        } else {
            const int64_t key = theirs->second;
            // leaveteam runs first so `me` leaves any old team, and its members are told. It can
            // erase only that old team, whose key differs from the target's because of the check
            // above.
            leaveteam(me, o);
            Team& t = teams_[key];
            for (int64_t m : t.members) o.notices.push_back({m, myname + " joined your team."});
            t.invited.erase(me);
            t.members.insert(me);
            teamof_[me] = key;
            news_.teams.insert(me);
            o.answer = "You joined the team of " + roster_.nameof(key) + ".";
        }
    } else if (sub == "leave") {
        if (myteam == teamof_.end()) o.answer = "You are not in a team.";
        else {
            o.answer = "You left your team.";
            leaveteam(me, o);
        }
    } else if (sub == "list" || sub.empty()) {
        // A team of fewer than two counts as none, so an inviter whose invitations are not yet
        // taken up sees "not in a team".
        if (myteam == teamof_.end() || teams_[myteam->second].members.size() < 2)
            o.answer = "You are not in a team.  Invite a player who is online with /team invite and a name.";
        else o.answer = "Your team: " + names(teams_[myteam->second].members, true) + ".";
    } else {
        o.answer = "Type /team invite, /team join, /team leave or /team list.";
    }
    return o;
}

std::vector<int64_t> Society::listeners(int64_t me, ChatAct act, std::string& why) const {
    std::vector<int64_t> out;
    auto add = [&](const std::set<int64_t>& ids) {
        for (int64_t id : ids)
            if (id != me && roster_.online(id)) out.push_back(id);
    };
    // Friend lines reach only mutual friends who are online. Clan and team lines reach online
    // members other than `me`. `why` is set only when nobody is reached, and is left alone for
    // other acts.
    if (act == ChatAct::FriendLine) {
        auto it = friends_.find(me);
        if (it != friends_.end())
            for (int64_t f : it->second)
                if (mutual(me, f) && roster_.online(f)) out.push_back(f);
        if (out.empty()) why = "None of your friends is online.";
    } else if (act == ChatAct::ClanLine) {
        auto it = clanof_.find(me);
        if (it == clanof_.end()) why = "You are not in a clan.";
        else {
            add(clans_.at(it->second).members);
            if (out.empty()) why = "No other member of your clan is online.";
        }
    } else if (act == ChatAct::TeamLine) {
        auto it = teamof_.find(me);
        if (it == teamof_.end()) why = "You are not in a team.";
        else {
            add(teams_.at(it->second).members);
            if (out.empty()) why = "No other member of your team is online.";
        }
    }
    return out;
}

std::string Society::friendstext(int64_t id) const {
    std::string r;
    auto it = friends_.find(id);
    if (it == friends_.end()) return r;
    // Ids appear in the set's ascending order with one blank between them, or "" for none, which
    // loadfriends reads back.
    for (int64_t f : it->second) r += (r.empty() ? "" : " ") + std::to_string(f);
    return r;
}

void Society::loadfriends(int64_t id, const std::string& text) {
    std::istringstream in(text);
    int64_t f;
    // Reading stops at the first text that is not a number, and a player's own id is never kept as
    // a friend.
    while (in >> f)
        if (f != id) friends_[id].insert(f);
}

int64_t Society::teamof(int64_t id) const {
    auto it = teamof_.find(id);
    // Returns 0 for a player who is in no team.
    return it == teamof_.end() ? 0 : it->second;
}

void Society::setfriends(int64_t id, const std::string& text) {
    // The old list is dropped first, so the text replaces it instead of adding to it.
    friends_.erase(id);
    loadfriends(id, text);
}

void Society::setclan(int64_t id, const std::string& clan) {
    auto it = clanof_.find(id);
    if (it != clanof_.end()) {
        // Names are compared in folded form, so the same clan written in another letter case is no
        // move.
        if (it->second == lowered(clan)) return;
        const std::string key = it->second;
        clanof_.erase(it);
        if (auto c = clans_.find(key); c != clans_.end()) {
            c->second.members.erase(id);
            if (c->second.members.empty()) clans_.erase(c);
        }
    }
    loadclan(id, clan);
    // Once the player is in a clan, that clan's pending invitation for them is used up.
    if (!clan.empty()) clans_[lowered(clan)].invited.erase(id);
}

void Society::inviteclan(const std::string& clan, int64_t id) {
    if (auto c = clans_.find(clan); c != clans_.end()) c->second.invited.insert(id);
}

void Society::setteam(int64_t id, int64_t team) {
    auto it = teamof_.find(id);
    if (it != teamof_.end()) {
        // Unlike leaveteam, this tells nobody and leaves a lone member in place. A team is dropped
        // only when it has no members at all.
        if (it->second == team) return;
        if (auto t = teams_.find(it->second); t != teams_.end()) {
            t->second.members.erase(id);
            if (t->second.members.empty()) teams_.erase(t);
        }
        teamof_.erase(it);
    }
    if (team == 0) return;
    Team& t = teams_[team];
    t.members.insert(id);
    t.invited.erase(id);
    teamof_[id] = team;
}

// teams_[team] creates the team when it is unknown, with this invitation as its only content.
void Society::inviteteam(int64_t team, int64_t id) { teams_[team].invited.insert(id); }

void Society::leaveteams(const std::vector<int64_t>& ids) {
    // The notices gathered here go nowhere, so the remaining members are not told.
    Outcome quiet;
    for (int64_t id : ids) leaveteam(id, quiet);
}

void Society::loadclan(int64_t id, const std::string& clan) {
    if (clan.empty()) return;
    Clan& c = clans_[lowered(clan)];
    // The first name loaded for a clan becomes its shown name. Later loads in another letter case
    // join the same clan under that name.
    if (c.name.empty()) c.name = clan;
    c.members.insert(id);
    clanof_[id] = lowered(clan);
}

} // namespace tw::server
