// The world's side of the chat: *SAY* and *WHOO*. The rules (plain lines, the
// flood gate, the commands, friends, clans and teams) are server/rules/chat.cpp;
// here their outcomes go to the players who hear them.

#include "server/world/world.h"

#include "wire/toclient.h"

namespace tw::server {

// Returns true when the player's gate lets a line through at the current tick; a refused line gets
// the warning only when warn() says so, so a flooding player is not answered for every line.
bool World::chatgate(Session& ss) {
    Player& p = *ss.player;
    if (p.chatgate.allow(tick_)) return true;
    if (p.chatgate.warn()) send(ss, wire::says("You are chatting too fast.  Wait a moment, then go on."));
    return false;
}

// A who request goes through the same gate as chat, so asking who is online counts toward the
// flood limit.
void World::whoomsg(Session& ss) {
    if (chatgate(ss)) send(ss, wire::says(whoisonline()));
}

// The order matters: gate first, then the cleaned line, then moderator commands before chat
// parsing, then the mute check, then the act. After any act the society's changed players are
// marked dirty and shared with the other processes.
void World::saymsg(Session& ss, const wire::Say& m) {
    Player& p = *ss.player;
    if (!chatgate(ss)) return;
    auto answer = [&](const std::string& text) { send(ss, wire::says(text)); };
    // A notice to a player found here goes to their session, or nowhere when they have none; a
    // player not found here is told through tellelsewhere.
    auto tell = [&](const Outcome& o) {
        if (!o.answer.empty()) answer(o.answer);
        for (const Notice& n : o.notices) {
            if (Player* q = playerbyid(n.to)) {
                if (Session* qs = sessionof(*q)) send(*qs, wire::notice(n.text));
            } else {
                tellelsewhere(n.to, n.text);
            }
        }
    };
    const std::string line = plainline(m.line);
    if (line.empty()) return;
    if (modcommand(ss, line)) return;
    const ChatRequest r = parsechat(line);
    // Mute only stops acts other players hear, so a muted player can still use /who, /help and the
    // friend, clan and team commands.
    if (heardbyothers(r.act) && muted(ss, p)) return;
    switch (r.act) {
    case ChatAct::Channel:
    case ChatAct::Emote: channelline(ss, r, m.channel); break;
    case ChatAct::Whisper:
    case ChatAct::Reply: whisper(ss, r); break;
    case ChatAct::FriendLine:
    case ChatAct::ClanLine:
    case ChatAct::TeamLine: groupline(ss, r); break;
    case ChatAct::Friend: tell(society_.friendcmd(p.id, r.name, r.text)); break;
    case ChatAct::Clan: tell(society_.clancmd(p.id, r.name, r.text)); break;
    case ChatAct::Team: tell(society_.teamcmd(p.id, r.name, r.text)); break;
    case ChatAct::Who: answer(whoisonline()); break;
    case ChatAct::Help:
        answer(chathelp());
        // Anyone whose role is not a plain player also gets the moderator help for that role,
        // after the chat help.
        if (p.role != Role::Player) answer(modhelp(p.role));
        break;
    case ChatAct::Unknown: answer("There is no chat command " + r.name + ".  Type /help for the chat commands."); break;
    }
    // Collected after every act, even one that changed nothing; each id is marked dirty only when
    // that player is loaded here, but the whole set is shared.
    const std::set<int64_t> changed = society_.takechanged();
    for (int64_t id : changed)
        if (Player* q = playerbyid(id)) q->dirty = true;
    sharesociety(changed);
}

void World::channelline(Session& ss, const ChatRequest& r, const wire::Whole& channelfield) {
    const Player& p = *ss.player;
    // A channel outside 1 to 99 is refused before anything is sent.
    const auto channel = channelfield.in(1, 99);
    if (!channel) return send(ss, wire::says("Chat channels go from 1 to 99."));
    if (r.act == ChatAct::Emote && r.text.empty()) return send(ss, wire::says("Type what you do after /E or /ME."));
    // An emote travels as a line starting "/E ", so listeners tell it from plain speech.
    const std::string text = r.act == ChatAct::Emote ? "/E " + r.text : r.text;
    // Every player online gets the line; each client keeps only its own channel.
    const std::string line = wire::chatline(p.nickname, int(*channel), text);
    // The speaker never gets their own line, and anyone ignoring the speaker is skipped; the other
    // processes get the line through crosschannel afterwards.
    for (auto& [id, other] : sessions_)
        if (other.state == Session::State::Playing && other.player && other.player != &p &&
            !ignoring(*other.player, p.nickname))
            send(other, line);
    crosschannel(p, int(*channel), text);
}

void World::whisper(Session& ss, const ChatRequest& r) {
    const Player& p = *ss.player;
    auto answer = [&](const std::string& text) { send(ss, wire::says(text)); };
    Player* q = r.name.empty() ? nullptr : player_bynick(r.name);
    Session* qs = q ? sessionof(*q) : nullptr;
    const std::string text = (r.act == ChatAct::Whisper ? "/W " : "/R ") + r.text;
    if (r.name.empty()) return answer("Whisper to whom?  Type /W, a name and your message.");
    if (!qs) {
        // Perhaps online on another server process.
        const int64_t there = q ? 0 : onlineelsewhere(r.name);
        if (!there) return answer("Nobody named " + r.name + " is online.");
        if (r.text.empty()) return answer("Type your message after the name.");
        return crosswhisper(p, there, text);
    }
    // This check is reached only when the target has a session on this process.
    if (q == &p) return answer("You can not whisper to yourself.");
    if (r.text.empty()) return answer("Type your message after the name.");
    // An ignored whisper goes nowhere, and its sender is not told so.
    if (!ignoring(*q, p.nickname)) send(*qs, wire::chatline(p.nickname, 0, text));
}

void World::groupline(Session& ss, const ChatRequest& r) {
    const Player& p = *ss.player;
    if (r.text.empty()) return send(ss, wire::says("Type your message after the command."));
    std::string why;
    // When nobody would hear the line, listeners leaves the reason in why, and the sender gets
    // that reason.
    const std::vector<int64_t> to = society_.listeners(p.id, r.act, why);
    if (to.empty()) return send(ss, wire::says(why));
    const char* front = r.act == ChatAct::FriendLine ? "/FW " : r.act == ChatAct::ClanLine ? "/CW " : "/TW ";
    std::string elsewhere; // the listeners on other processes, whose own process checks whom they ignore
    for (int64_t id : to) {
        if (Player* q = playerbyid(id)) {
            if (Session* qs = sessionof(*q); qs && !ignoring(*q, p.nickname))
                send(*qs, wire::chatline(p.nickname, 0, front + r.text));
        } else if (cluster_) {
            // Ids are joined with single spaces, e.g. "12 40 7".
            elsewhere += (elsewhere.empty() ? "" : " ") + std::to_string(id);
        }
    }
    // One note per line for all remote listeners: G, speaker, the ids, and the prefixed text.
    if (!elsewhere.empty()) notes_.push_back("G\t" + p.nickname + "\t" + elsewhere + "\t" + front + r.text);
}

std::string World::whoisonline() const {
    std::vector<std::string> names;
    size_t online = 0;
    for (const auto& [id, other] : sessions_)
        if (other.state == Session::State::Playing && other.player) {
            ++online;
            names.push_back(other.player->nickname);
        }
    // And everyone online on the other processes.
    if (cluster_)
        directory_.each([&](const Listed& e) {
            // Entries of this process are skipped because its players were already counted from
            // the sessions.
            if (e.online && e.shard != shard_.index) {
                ++online;
                names.push_back(e.nickname);
            }
        });
    return whotext(std::move(names), online);
}

} // namespace tw::server
