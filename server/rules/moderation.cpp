// Moderation's rules: see server/moderation.h.

#include "server/rules/moderation.h"

#include "wire/fields.h"

#include <algorithm>
#include <cctype>

namespace tw::server {

namespace {

// Each byte is cast to unsigned char before toupper, so bytes above 127 never reach it as negative
// values.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

/// The next word of `rest` (up to a blank), taken off it; runs of blanks are skipped.
std::string_view nextword(std::string_view& rest) {
    // Trace: rest "  kick  bob x" loses two blanks, and "kick" is returned. rest becomes " bob x",
    // and its leading blank is skipped on the next call. When only blanks are left, rest and the
    // word both become empty.
    const size_t b = rest.find_first_not_of(' ');
    if (b == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(b);
    const size_t e = rest.find(' ');
    std::string_view word = rest.substr(0, e);
    rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 1);
    return word;
}

/// A word a player meant as a number: digits with an optional sign, point or comma
/// ("3", "-5", "+2", "1.5", "99999999999999999999").
bool numberlike(std::string_view w) {
    // One leading sign is allowed, and the first remaining character must be a digit, so "3d" and
    // "x" are not number-like while "1.5" is. A ban's day word that is number-like but not whole
    // is then refused rather than read as part of the reason.
    if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.remove_prefix(1);
    if (w.empty() || !std::isdigit(static_cast<unsigned char>(w[0]))) return false;
    return std::all_of(w.begin(), w.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ','; });
}

// A reason not ending in '.', '!' or '?' gets a full stop: "spam" gives "... Reason: spam.", while
// "spam!" stays as it is. An empty reason leaves the text unchanged.
std::string withreason(std::string text, const std::string& reason) {
    if (reason.empty()) return text;
    text += " Reason: " + reason;
    const char last = reason.back();
    if (last != '.' && last != '!' && last != '?') text += ".";
    return text;
}

// Only exactly 1 is singular: "1 minute", "0 minutes", "2 minutes".
std::string plural(int64_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

} // namespace

std::optional<Role> roleof(std::string_view text) {
    const std::string u = upper(text);
    if (u == "PLAYER") return Role::Player;
    if (u == "MODERATOR") return Role::Moderator;
    if (u == "ADMIN") return Role::Admin;
    return std::nullopt;
}

// The switch names every role, and Player leaves it to reach the shared "player" return.
const char* rolename(Role r) {
    switch (r) {
    case Role::Moderator: return "moderator";
    case Role::Admin: return "admin";
    case Role::Player: break;
    }
    return "player";
}

std::string modhelp(Role role) {
    std::string text = "Moderator commands: /kick name and a reason, /mute name, minutes and a reason, /unmute name, "
                       "/ban name, days and a reason (without days for good), /unban name.";
    if (role == Role::Admin) text += "  /announce and a text tells everyone.";
    return text;
}

const char* modcommandname(ModAct act) {
    switch (act) {
    case ModAct::Kick: return "/kick";
    case ModAct::Mute: return "/mute";
    case ModAct::Unmute: return "/unmute";
    case ModAct::Ban: return "/ban";
    case ModAct::Unban: return "/unban";
    case ModAct::Announce: return "/announce";
    case ModAct::Report: return "/report";
    case ModAct::Ignore: return "/ignore";
    case ModAct::Unignore: return "/unignore";
    // None, the act for a line that is no command, has no typed name and gives "".
    case ModAct::None: break;
    }
    return "";
}

// The range 33..126 excludes the blank, DEL, every control byte and every byte of a multi-byte
// UTF-8 character, so such names are refused before any lookup.
bool modname(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 33 && u <= 126;
    });
}

// ASCII bytes are copied unless they are control characters (below 32, or 127). Bytes from 0x80 up
// are decoded as UTF-8 sequences and either copied whole, dropped as C1 controls, or replaced.
std::string safetext(std::string_view text, size_t max) {
    std::string out;
    out.reserve(std::min(text.size(), max + 4));
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c >= 32 && c != 127) out += char(c);
            ++i;
            continue;
        }
        // The length of the sequence this lead byte starts, and the least value it may
        // carry (an over-long form is refused, as are surrogates and values past U+10FFFF).
        size_t n = 0;
        uint32_t cp = 0, least = 0;
        if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F, least = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F, least = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07, least = 0x10000;
        // A sequence cut off by the end of the text fails here before any byte past the end is
        // read.
        bool good = n > 0 && i + n <= text.size();
        for (size_t k = 1; good && k < n; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) good = false;
            else cp = (cp << 6) | (d & 0x3F);
        }
        if (good && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) good = false;
        // The C1 control characters (U+0080..U+009F) are control characters too.
        if (good && cp < 0xA0) {
            i += n;
            continue;
        }
        if (good) out.append(text.substr(i, n));
        else out += '?';
        // A bad sequence advances just one byte, so every following byte is judged on its own and
        // each bad byte yields one '?'.
        i += good ? n : 1;
    }
    // Trimming comes after filtering, so blanks left exposed by dropped control characters are
    // trimmed too. A text of only blanks or controls gives "".
    const size_t b = out.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    out.erase(0, b);
    out.erase(out.find_last_not_of(' ') + 1);
    // When out[max] is a continuation byte, the cut steps back to that character's lead byte. With
    // max 3, "ab\xC3\xA9c" becomes "ab". The blanks the cut may expose are trimmed again.
    if (out.size() > max) {
        size_t cut = max;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        out.erase(out.find_last_not_of(' ') + 1);
    }
    return out;
}

// A line without a leading '/' or with an unknown command word returns act None and no problem, so
// it is chat. Command words are matched in any letter case.
ModCommand parsemod(std::string_view line, Role role) {
    ModCommand c;
    if (line.empty() || line[0] != '/') return c;
    std::string_view rest = line.substr(1);
    const std::string command = upper(nextword(rest));
    if (command == "KICK") c.act = ModAct::Kick;
    else if (command == "MUTE") c.act = ModAct::Mute;
    else if (command == "UNMUTE") c.act = ModAct::Unmute;
    else if (command == "BAN") c.act = ModAct::Ban;
    else if (command == "UNBAN") c.act = ModAct::Unban;
    else if (command == "ANNOUNCE") c.act = ModAct::Announce;
    else if (command == "REPORT") c.act = ModAct::Report;
    else if (command == "IGNORE") c.act = ModAct::Ignore;
    else if (command == "UNIGNORE") c.act = ModAct::Unignore;
    else return c;
    const std::string cmd = modcommandname(c.act);

    const bool moderators = c.act == ModAct::Kick || c.act == ModAct::Mute || c.act == ModAct::Unmute ||
                            c.act == ModAct::Ban || c.act == ModAct::Unban;
    // The role is checked before any argument, so a player gets the role refusal even when the
    // rest of the line is malformed.
    if (moderators && role == Role::Player) {
        c.problem = "Only moderators can use " + cmd + ".";
        return c;
    }
    // /announce takes no name: the whole remainder, up to 300 bytes, is the text.
    if (c.act == ModAct::Announce) {
        if (role != Role::Admin) c.problem = "Only admins can use /announce.";
        else if ((c.text = safetext(rest, 300)).empty()) c.problem = "Type the announcement after /announce.";
        return c;
    }

    const std::string_view name = nextword(rest);
    if (name.empty()) {
        // "/ignore" alone lists the names ignored.
        if (c.act != ModAct::Ignore) c.problem = "Type a name after " + cmd + ".";
        return c;
    }
    // The refused name is echoed through safetext, so control bytes typed in it never reach the
    // reply.
    if (!modname(name)) {
        c.problem = "There is no player named " + safetext(name, 64) + ".";
        return c;
    }
    c.name = std::string(name);

    // The minutes are required. An empty result from wire::wholefield refuses them with the range
    // 1 to maxmuteminutes; otherwise minutes is set.
    if (c.act == ModAct::Mute) {
        const std::string_view minutes = nextword(rest);
        const auto m = wire::wholefield(minutes, 1, maxmuteminutes);
        if (minutes.empty()) c.problem = "Type how many minutes after the name: /mute NAME MINUTES.";
        else if (!m) c.problem = "A mute lasts from 1 to " + std::to_string(maxmuteminutes) + " minutes, in whole minutes.";
        else c.minutes = *m;
    } else if (c.act == ModAct::Ban) {
        // The day word is read from a copy of rest and consumed only when it looks like a number.
        // "/ban bob spamming" leaves days 0 (for good) with reason "spamming". "/ban bob 7
        // spamming" gives 7 days. "/ban bob 1.5 x" is refused.
        std::string_view after = rest;
        const std::string_view days = nextword(after);
        if (numberlike(days)) {
            const auto d = wire::wholefield(days, 1, maxbandays);
            if (!d) {
                c.problem = "A ban lasts from 1 to " + std::to_string(maxbandays) +
                            " whole days, or for good when you give no number.";
                return c;
            }
            c.days = *d;
            rest = after;
        }
    }
    // Every command that gets here keeps the remainder as its text: a report may run to 300 bytes,
    // any other reason to maxreasonbytes.
    c.text = safetext(rest, c.act == ModAct::Report ? 300 : maxreasonbytes);
    if (c.act == ModAct::Report && c.text.empty())
        c.problem = "Say what happened after the name: /report NAME what happened.";
    return c;
}

std::string mayact(ModAct act, Role actor, Role target, bool self, const std::string& targetname) {
    // The players' commands refuse only acting on oneself, and they ignore both roles.
    if (act == ModAct::Report || act == ModAct::Ignore || act == ModAct::Unignore) {
        if (!self) return "";
        return act == ModAct::Report ? "You can not report yourself." : "You can not ignore yourself.";
    }
    const std::string verb = act == ModAct::Kick     ? "kick"
                             : act == ModAct::Mute   ? "mute"
                             : act == ModAct::Unmute ? "unmute"
                             : act == ModAct::Ban    ? "ban"
                                                     : "unban";
    // The checks run in order: oneself, then the actor's role, then lifting, then the target's
    // rank.
    if (self) return "You can not " + verb + " yourself.";
    if (actor == Role::Player) return std::string("Only moderators can use ") + modcommandname(act) + ".";
    // Lifting a sanction is allowed on anyone who has one; putting one on is not.
    if (act == ModAct::Unmute || act == ModAct::Unban) return "";
    // An admin is never the target of a kick, mute or ban, and a moderator is the target only of
    // an admin. So a moderator banning a moderator hears "You can not ban NAME, who is a
    // moderator."
    if (target == Role::Admin || (target == Role::Moderator && actor != Role::Admin))
        return "You can not " + verb + " " + targetname + ", who is " +
               (target == Role::Admin ? "an admin." : "a moderator.");
    return "";
}

// The unit is the largest one the time reaches, and the count is rounded up: 90000 s gives "2 more
// days", 3601 s gives "2 more hours", 61 s gives "2 more minutes". Zero or negative times are
// clamped to 1 second, which reads "1 more minute".
std::string timeleft(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 1);
    if (seconds >= 86400) {
        const int64_t days = (seconds + 86399) / 86400;
        return std::to_string(days) + (days == 1 ? " more day" : " more days");
    }
    if (seconds >= 3600) {
        const int64_t hours = (seconds + 3599) / 3600;
        return std::to_string(hours) + (hours == 1 ? " more hour" : " more hours");
    }
    const int64_t minutes = (seconds + 59) / 60;
    return std::to_string(minutes) + (minutes == 1 ? " more minute" : " more minutes");
}

std::string minutestext(int64_t minutes) { return plural(minutes, "minute"); }
std::string daystext(int64_t days) { return days == 0 ? "for good" : plural(days, "day"); }

std::string kicktext(const std::string& reason) {
    return withreason("A moderator removed you from the server.", reason);
}

std::string bantext(int64_t until, int64_t now, const std::string& reason) {
    // until 0 means a ban for good; otherwise the words give the time left from now, rounded up.
    if (until == 0) return withreason("You are banned from this server for good.", reason);
    return withreason("You are banned from this server for " + timeleft(until - now) + ".", reason);
}

std::string mutedtext(int64_t until, int64_t now, const std::string& reason) {
    return withreason("You are muted for " + timeleft(until - now) + ": nobody hears your chat lines.", reason);
}

std::string mutenotice(int64_t minutes, const std::string& reason) {
    return withreason("A moderator muted you for " + minutestext(minutes) + ": nobody hears your chat lines.", reason);
}

} // namespace tw::server
