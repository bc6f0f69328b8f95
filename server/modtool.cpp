// The moderation commands of the shell: see server/modtool.h.

#include "server/modtool.h"

#include "server/rules/accountname.h"
#include "server/rules/moderation.h"
#include "wire/fields.h"
#include "server/store/store.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace tw::server {

namespace {

const char* const modusage =
    "usage: tidewrack-server role NAME moderator|admin|player [--data DIR | --database postgresql://...]\n"
    "       tidewrack-server ban NAME [DAYS] [REASON...]      [--data DIR | --database postgresql://...]\n"
    "       tidewrack-server unban NAME                       [--data DIR | --database postgresql://...]\n"
    "       tidewrack-server mute NAME MINUTES [REASON...]    [--data DIR | --database postgresql://...]\n"
    "       tidewrack-server unmute NAME                      [--data DIR | --database postgresql://...]\n"
    "       tidewrack-server audit [--limit N]                [--data DIR | --database postgresql://...]\n"
    "NAME is an account name, or a nickname when no account has that name. A ban without\n"
    "DAYS lasts for good. A running server acts on these within a tick.\n";

/// Prints a stored text with every byte that is not printable ASCII escaped, so a
/// name or reason cannot move the terminal's cursor or colour its output.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 32 && c < 127) out += char(c);
        else {
            // Room for "\xHH" and its terminator; a tab byte, for example, prints as \x09.
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        }
    }
    return out;
}

std::string timestamp(int64_t at) {
    const std::time_t t = std::time_t(at);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char b[40];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &utc);
    return b;
}

int audit(Store& store, int limit) {
    // One tab-separated line per record, in the order auditlog returns them: time, who acted,
    // what, on whom, why.
    for (const AuditRecord& a : store.auditlog(limit))
        std::printf("%s UTC\t%s\t%s\t%s\t%s\n", timestamp(a.at).c_str(), printable(a.who).c_str(),
                    printable(a.what).c_str(), printable(a.whom).c_str(), printable(a.why).c_str());
    return 0;
}

} // namespace

bool ismodtool(const std::string& word) {
    return word == "role" || word == "ban" || word == "unban" || word == "mute" || word == "unmute" || word == "audit";
}

/// The first word of the command line that is no option nor an option's value.
static std::string commandword(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // These options take a value, which is skipped so it is not taken for the command word.
        if (a == "--data" || a == "--database" || a == "--limit") ++i;
        else if (a.rfind("--", 0) != 0) return a;
    }
    return "";
}

bool wantsmodtool(int argc, char** argv) { return ismodtool(commandword(argc, argv)); }

int modtool(int argc, char** argv) {
    // The command and its options come in any order, like the server's other subcommands.
    const std::string command = commandword(argc, argv);
    std::string data = "./server-data", database;
    int limit = 100;
    std::vector<std::string> words;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option missing its value, or a --database that ispostgres rejects, falls through to
        // the "--" branch and prints the usage.
        if (a == "--data" && i + 1 < argc) data = argv[++i];
        else if (a == "--database" && i + 1 < argc && ispostgres(argv[i + 1])) database = argv[++i];
        else if (a == "--limit" && i + 1 < argc && command == "audit") {
            const auto n = wire::wholefield(argv[++i], 1, 1000000);
            if (!n) {
                std::fputs(modusage, stderr);
                return 2;
            }
            limit = int(*n);
        } else if (a == "--help" || a == "-h") {
            std::fputs(modusage, stdout);
            return 0;
        } else if (a.rfind("--", 0) == 0) {
            std::fputs(modusage, stderr);
            return 2;
        } else if (!named && a == command) {
            named = true;
        } else {
            words.push_back(a);
        }
    }
    // audit takes no words, every other command needs at least a name, and role needs exactly the
    // name and the role.
    if (command == "audit" ? !words.empty() : words.empty() || (command == "role" && words.size() != 2)) {
        std::fputs(modusage, stderr);
        return 2;
    }

    // The same reading as a moderator's chat line, by a host above every role.
    std::optional<Role> role;
    ModCommand c;
    if (command == "role") {
        // For role, words[1] is the role and words[0] the player; the player is also looked up by
        // name in the store later.
        role = roleof(words[1]);
        if (!role) {
            std::fprintf(stderr, "A role is moderator, admin or player.\n");
            return 2;
        }
        if (!modname(words[0])) {
            std::fprintf(stderr, "There is no player named %s.\n", printable(words[0]).c_str());
            return 1;
        }
    } else if (command != "audit") {
        // The words are rebuilt into a chat command such as "/ban NAME 7 reason" and parsed with
        // the admin's rights, so the shell and chat share one reading.
        std::string line = "/" + command;
        for (const std::string& w : words) line += " " + w;
        c = parsemod(safetext(line, 1000), Role::Admin);
        if (!c.problem.empty()) {
            std::fprintf(stderr, "%s\n", c.problem.c_str());
            return 2;
        }
    }

    try {
        auto store = openstore(database, data);
        if (command == "audit") return audit(*store, limit);
        const std::string name = words[0], folded = foldname(name);
        std::optional<PlayerRecord> who = store->findname(folded, false);
        // Per the usage text, account names are tried first and nicknames only when no account
        // matches.
        if (!who) who = store->findname(folded, true);
        if (!who) {
            std::fprintf(stderr, "There is no player named %s.\n", printable(name).c_str());
            return 1;
        }
        const std::string shown = who->nickname.empty() ? who->account : who->nickname;
        // The audit names the player by nickname with the account in parentheses, or by account
        // alone when there is no nickname.
        const std::string whom = who->nickname.empty() ? who->account : who->nickname + " (" + who->account + ")";
        const int64_t now = int64_t(std::time(nullptr));
        // Every action is audited as done by "host"; why is filled in below for each command.
        AuditRecord a{0, now, "host", whom, command, ""};
        // The event defaults to a "tell" to the player; a ban turns it into "end".
        ModEvent e{0, now, 0, "tell", who->id, ""};
        bool event = true;
        std::string done;
        // Everything from here to commit() runs in one transaction, so the change, audit and event
        // are stored together.
        store->begin();
        if (role) {
            store->setrole(who->id, rolename(*role));
            a.why = rolename(*role);
            done = shown + " is a " + rolename(*role) + " now.";
        } else if (c.act == ModAct::Ban) {
            // A ban of 0 days stores 0 as its end; 7 days stores now + 604800 seconds.
            const int64_t until = c.days == 0 ? 0 : now + c.days * 86400;
            store->setsanction({who->id, "ban", until, c.text, "host"});
            e.kind = "end";
            e.text = bantext(until, now, c.text);
            a.why = daystext(c.days) + (c.text.empty() ? "" : ": " + c.text);
            done = shown + (c.days == 0 ? " is banned for good." : " is banned for " + daystext(c.days) + ".");
        } else if (c.act == ModAct::Mute) {
            // A mute always ends: 30 minutes stores now + 1800 seconds.
            store->setsanction({who->id, "mute", now + c.minutes * 60, c.text, "host"});
            e.text = mutenotice(c.minutes, c.text);
            a.why = minutestext(c.minutes) + (c.text.empty() ? "" : ": " + c.text);
            done = shown + " is muted for " + minutestext(c.minutes) + ".";
        } else if (c.act == ModAct::Unban || c.act == ModAct::Unmute) {
            const char* kind = c.act == ModAct::Unban ? "ban" : "mute";
            bool had = false;
            for (const SanctionRecord& s : store->sanctions(who->id))
                if (s.kind == kind && inforce(s.until, now)) had = true;
            store->liftsanction(who->id, kind);
            // Unban writes no event; the player finds the stored message instead, and only if a
            // ban was in force.
            event = c.act == ModAct::Unmute;
            e.text = "A moderator lifted your mute: you may chat again.";
            if (c.act == ModAct::Unban && had) store->addmessage(who->id, "A moderator lifted your ban.  Welcome back.");
            done = shown + (had ? (c.act == ModAct::Unban ? " is no longer banned." : " may chat again.")
                                : (c.act == ModAct::Unban ? " was not banned." : " was not muted."));
        } else {
            // The open transaction is committed with nothing written before printing the usage.
            store->commit();
            std::fputs(modusage, stderr);
            return 2;
        }
        store->addaudit(a);
        if (event) store->addmodevent(e);
        store->commit();
        std::printf("%s\n", printable(done).c_str());
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "tidewrack-server: %s\n", ex.what());
        return 1;
    }
    return 0;
}

} // namespace tw::server
