#pragma once
// Moderation's rules: roles, the moderators' chat commands (/kick, /mute, /unmute,
// /ban, /unban, /announce) and the players' (/report, /ignore, /unignore), and the
// sentences each side hears. Plain code over values: the world
// (server/world_moderation.cpp) finds the players, stores what changed and sends the
// texts; the shell commands (server/modtool.cpp) use the same rules.
//
// Everything here reads text a player typed: names are checked before any lookup,
// numbers are whole and bounded, reasons become valid UTF-8 without control
// characters, and a command a role may not use is refused with a spoken reason.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::server {

enum class Role { Player, Moderator, Admin };

/// "player", "moderator" or "admin" (letter case ignored); nullopt for anything else.
std::optional<Role> roleof(std::string_view text);
/// The stored and spoken name of a role: "player", "moderator", "admin".
const char* rolename(Role r);

inline constexpr int64_t maxmuteminutes = 30 * 24 * 60; ///< a mute lasts at most 30 days
inline constexpr int64_t maxbandays = 3650;             ///< a ban with days lasts at most ten years
inline constexpr size_t maxreasonbytes = 200;           ///< a reason is cut to this
inline constexpr size_t maxignores = 100;               ///< names one player may ignore
inline constexpr int maxwaitingreports = 200;           ///< reports kept for the next moderator

/// What a moderation command asks for; None when the line is not one (chat goes on).
enum class ModAct { None, Kick, Mute, Unmute, Ban, Unban, Announce, Report, Ignore, Unignore };

struct ModCommand {
    ModAct act = ModAct::None;
    std::string name;       ///< the target as typed (checked by modname), "" for /announce
    int64_t minutes = 0;    ///< a mute's length
    int64_t days = 0;       ///< a ban's length; 0 bans for good
    std::string text;       ///< the reason, the announcement or the report, made safe
    std::string problem;    ///< not "": the command is refused with this sentence
};

/// Reads a chat line (as plainline left it) for a player of `role`. A command the
/// role may not use, a missing or bad name, a bad number: `problem` says why.
ModCommand parsemod(std::string_view line, Role role);

/// The moderators' own part of "/help" (an admin's names /announce too).
std::string modhelp(Role role);

/// The command's name as it is typed ("/kick"), for the texts.
const char* modcommandname(ModAct act);

/// True when `name` can be a player's name at all (1 to 64 printable ASCII bytes
/// without blanks); every other name is looked up nowhere.
bool modname(std::string_view name);

/// Text made safe for speech, the log and every store: valid UTF-8 (each byte that
/// is not part of a valid character becomes "?"), no control characters, blanks at
/// either end trimmed, cut to `max` bytes without splitting a character.
std::string safetext(std::string_view text, size_t max);

/// Why `actor` may not act on `target` with `act` ("" when it may): nobody acts on
/// themselves, and a moderator never on a moderator or an admin.
std::string mayact(ModAct act, Role actor, Role target, bool self, const std::string& targetname);

/// Time left, rounded up: "3 more days", "1 more day", "5 more hours", "1 more minute".
std::string timeleft(int64_t seconds);

/// A length as spoken: "10 minutes", "1 day", "for good".
std::string minutestext(int64_t minutes);
std::string daystext(int64_t days);

/// The *END* reason of a kick.
std::string kicktext(const std::string& reason);
/// The *END* reason of a ban: `until` in UTC seconds, 0 for good.
std::string bantext(int64_t until, int64_t now, const std::string& reason);
/// What a muted player hears when speaking or logging in.
std::string mutedtext(int64_t until, int64_t now, const std::string& reason);
/// What a player hears when muted by a moderator.
std::string mutenotice(int64_t minutes, const std::string& reason);

/// A ban or mute is in force at `now`: `until` 0 is for good (bans only), else until then.
inline bool inforce(int64_t until, int64_t now) { return until == 0 || until > now; }

} // namespace tw::server
