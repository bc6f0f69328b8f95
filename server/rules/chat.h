#pragma once
// The chat's rules on the server: plain bounded lines, the flood gate, the chat
// commands, and the society of friends, clans and teams. Plain code over player ids
// and names; World::chatmsg (server/chat.cpp) turns the outcomes into messages. The
// rules as a player learns them are in the README's online section.

#include "server/rules/gate.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::server {

inline constexpr size_t maxchatbytes = 300;   ///< a chat line is cut to this many bytes
inline constexpr int chatburst = 6;           ///< lines a player may send at once
inline constexpr int chatrefill = 2;          ///< ticks until one more line may follow
inline constexpr size_t maxfriends = 100;
inline constexpr size_t maxclan = 50;         ///< members of one clan
inline constexpr size_t maxteam = 8;          ///< members of one team

/// A line as chat lets it through: every control character removed, blanks at either
/// end trimmed, cut to `maxchatbytes` without splitting a UTF-8 character.
std::string plainline(std::string_view text);

/// How fast one player may chat: a bucket of `chatburst` lines that refills by one
/// every `chatrefill` ticks of the world's clock.
using FloodGate = Gate<chatburst, chatrefill>;

/// What a chat line asks for.
enum class ChatAct { Channel, Emote, Whisper, Reply, FriendLine, ClanLine, TeamLine, Friend, Clan, Team, Who, Help, Unknown };

struct ChatRequest {
    ChatAct act = ChatAct::Channel;
    std::string name;  ///< the whisper's target, the sub-command (add, join...), or the unknown command
    std::string text;  ///< what is said, or the sub-command's argument
};

/// Reads a plain line: a leading "/" starts a command (letters in any case).
ChatRequest parsechat(const std::string& line);

/// True for a line that others hear (what a mute holds back), false for a command.
bool heardbyothers(ChatAct act);

/// "a, b and c".
std::string listtext(const std::vector<std::string>& names);

/// The text that answers *WHOO* and "/who": how many play now and the first 20 names.
std::string whotext(std::vector<std::string> names, size_t online);

/// The answer to "/help".
std::string chathelp();

/// The names and presence of players, as the society needs to know them.
struct Roster {
    virtual ~Roster() = default;
    virtual std::string nameof(int64_t id) const = 0;
    /// The player of that nickname (letter case ignored); 0 when there is none.
    virtual int64_t named(const std::string& name) const = 0;
    virtual bool online(int64_t id) const = 0;
};

/// A text for one player.
struct Notice {
    int64_t to = 0;
    std::string text;
};

/// What a society command did: the answer to the one who asked, and what others hear.
struct Outcome {
    std::string answer;
    std::vector<Notice> notices;
};

/// Friends, clans and teams. Friendship is mutual: each adds the other, and friend
/// lines reach only friends who added each other. A clan is joined by invitation of a
/// member and lasts while it has members. A team is a small group of players online
/// together, gathered by invitation, gone when the server restarts.
class Society {
public:
    explicit Society(const Roster& roster) : roster_(roster) {}

    /// "/friend add NAME", "/friend remove NAME", "/friend list" (and "/friends").
    Outcome friendcmd(int64_t me, const std::string& sub, const std::string& arg);
    /// "/clan create NAME", "/clan invite NAME", "/clan join NAME", "/clan leave", "/clan list".
    Outcome clancmd(int64_t me, const std::string& sub, const std::string& arg);
    /// "/team invite NAME", "/team join NAME", "/team leave", "/team list".
    Outcome teamcmd(int64_t me, const std::string& sub, const std::string& arg);

    /// Who hears a friend, clan or team line of `me` now (online, `me` left out); when
    /// nobody does, `why` says so.
    std::vector<int64_t> listeners(int64_t me, ChatAct act, std::string& why) const;

    bool mutual(int64_t a, int64_t b) const;
    std::string clanof(int64_t id) const;
    /// The stored form of a player's friends ("1 5 9") and the reading of it.
    std::string friendstext(int64_t id) const;
    void loadfriends(int64_t id, const std::string& text);
    /// Puts a player in a clan at start (the clan is made when it is new).
    void loadclan(int64_t id, const std::string& clan);
    /// The players whose friends or clan changed since the last call.
    std::set<int64_t> takechanged() { return std::exchange(changed_, {}); }

    // With several server processes each keeps the whole society: what one changes
    // reaches the others (server/world/oneworld.cpp) and is set there.
    struct News {
        std::set<int64_t> teams;                                  ///< players whose team changed
        std::vector<std::pair<std::string, int64_t>> claninvites; ///< folded clan name, player
        std::vector<std::pair<int64_t, int64_t>> teaminvites;     ///< team, player
    };
    /// The team changes and invitations since the last call (friends and clans: takechanged).
    News takenews() { return std::exchange(news_, {}); }
    /// The team a player is in: the id of the player who began it, 0 for none.
    int64_t teamof(int64_t id) const;
    void setfriends(int64_t id, const std::string& text);
    /// Moves a player to a clan ("" for none); a clan without members is gone.
    void setclan(int64_t id, const std::string& clan);
    void inviteclan(const std::string& folded, int64_t id);
    /// Moves a player to a team (0 for none); a team without members is gone.
    void setteam(int64_t id, int64_t team);
    void inviteteam(int64_t team, int64_t id);
    /// The players leave their teams without a word (their server process restarted, and
    /// a team is gone when the server restarts).
    void leaveteams(const std::vector<int64_t>& ids);

private:
    struct Clan {
        std::string name;
        std::set<int64_t> members, invited;
    };
    struct Team {
        std::set<int64_t> members, invited;
    };
    std::string names(const std::set<int64_t>& ids, bool online) const;
    Clan* clanfor(int64_t id);
    void leaveclan(int64_t me, Outcome& o);
    void leaveteam(int64_t me, Outcome& o);

    const Roster& roster_;
    std::map<int64_t, std::set<int64_t>> friends_;  ///< whom each player added
    std::map<std::string, Clan> clans_;              ///< by lower-case name
    std::map<int64_t, std::string> clanof_;          ///< lower-case clan name of a member
    std::map<int64_t, Team> teams_;                  ///< by the id of the player who began it
    std::map<int64_t, int64_t> teamof_;
    std::set<int64_t> changed_;
    News news_;
};

} // namespace tw::server
