// tidewrack-server: the game server and account service of Tidewrack 2.
//
//   tidewrack-server [--data DIR | --database postgresql://...] [--shard K/N]
//                    [--service-port N] [--game-port N] [--host ADDR]
//                    [--tick-ms N] [--quick-hash] [--seed N] [--idle-limit N] [--verbose]
//                    [--per-address N] [--logins-per-minute N] [--limit-loopback]
//                    [--trust-proxy ADDR] [--signup open|invite|closed] [--cert FILE --key FILE]
//                    [--metrics-token TOKEN] [--web DIR] [--web-origin ORIGIN]...
//   tidewrack-server adduser NAME [--data DIR | --database postgresql://...] [--quick-hash]
//   tidewrack-server backup FILE [--data DIR]
//   tidewrack-server invite [COUNT] [--data DIR | --database postgresql://...]
//
// A subcommand and its options come in any order (`--data DIR adduser NAME` too).
// Defaults: --data ./server-data, --service-port 8720, --game-port 8721, every address.
// --database keeps the world in PostgreSQL instead of SQLite in the data folder.
// --shard K/N runs the K-th of N processes sharing that database: it plays the accounts
// whose number leaves K-1 when divided by N, and sends the others to their own process.
// A second process started for a part that one runs stands by: it opens no port until the
// first stops, then takes over (server/net/standby.cpp). The address may name several
// hosts (postgresql://USER@db1,db2/DB): the server uses the writable primary among them,
// and after a lost connection waits for one (README, "PostgreSQL and several processes").
// A port of 0 picks a free one. Once both ports listen, one line goes to standard
// output:
//   listening service HOST:PORT game HOST:PORT
// where HOST is the --host value ("*" for every address; an IPv6 address in
// brackets), so scripts and tests can run servers side by side. Log lines go to
// standard error.
//
// One address may hold --per-address connections at once (default 64) and make
// --logins-per-minute log-ins (default 30); 0 lifts either limit. Loopback addresses
// are not limited.
//
// Testing aids, not for a real server:
//   --tick-ms N    the world clock ticks every N ms instead of every 1000
//   --quick-hash   the cheapest argon2id settings for new passwords
//   --seed N       fixed random numbers for the world (new plots, growth, rewards)
//   --idle-limit N a game connection without a message for N s is dropped (instead
//                  of 120 s), and one not logged in after min(N, 30) s
//   --limit-loopback  the per-address limits hold for loopback addresses too
//   --clock T      the calendar of the weekly standings starts at T (UTC seconds since
//                  1970) and runs on in real time
//
// --trust-proxy ADDR: the server stands behind a reverse proxy at ADDR (on the same host,
// usually 127.0.0.1): for requests from it, the player's address for the limits is
// the last one in X-Forwarded-For, and its own connections are not counted.
// --signup: whether players may make their own accounts on the service (open), only
// with a one-use invite code from `invite` (invite), or not at all (closed, the
// default). `invite` prints COUNT new codes (default 1), one a line.
//
// /metrics on the service port (Prometheus' text format) answers loopback, or anyone
// sending "Authorization: Bearer TOKEN" with --metrics-token TOKEN.
// --cert FILE --key FILE: the account service speaks HTTPS with that certificate chain and
// key (PEM), read again on SIGHUP; on the same port plain HTTP still answers, but refuses
// log-ins, sign-ups and password changes, saying why.
//
// The game in a browser: the service port serves the web client's files at /play from
// --web DIR, or else from PREFIX/share/tidewrack/web of an installed server (beside
// PREFIX/bin; PREFIX/share/games/tidewrack/web beside Debian's /usr/games), and takes
// the game over a WebSocket at /play/socket from pages of its own origin, or of each
// --web-origin ORIGIN (https://HOST[:PORT], e.g. a reverse proxy's public name).
//
// adduser reads the password from standard input (one line; on a terminal it asks
// without echo) and creates the account, or sets a new password on an existing one.
// SIGINT and SIGTERM stop the server cleanly.
//
// backup copies the SQLite world to FILE while the server runs (server/backup.h); a
// PostgreSQL world is copied with PostgreSQL's own pg_dump.

#include "server/rules/accountname.h"
#include "server/store/backup.h"
#include "server/store/files.h"
#include "server/net/loop.h"
#include "server/modtool.h"
#include "server/store/store.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "usage: tidewrack-server [--data DIR | --database postgresql://...] [--shard K/N]\n"
    "                        [--service-port N] [--game-port N] [--host ADDR]\n"
    "                        [--tick-ms N] [--quick-hash] [--seed N] [--idle-limit N] [--clock T]\n"
    "                        [--verbose] [--per-address N] [--logins-per-minute N] [--limit-loopback]\n"
    "                        [--trust-proxy ADDR] [--signup open|invite|closed] [--cert FILE --key FILE]\n"
    "                        [--metrics-token TOKEN] [--web DIR] [--web-origin ORIGIN]...\n"
    "       tidewrack-server adduser NAME [--data DIR | --database postgresql://...] [--quick-hash]\n"
    "       tidewrack-server backup FILE [--data DIR]\n"
    "       tidewrack-server role|ban|unban|mute|unmute|audit ... (tidewrack-server ban --help)\n"
    "A subcommand and its options come in any order.\n"
    "       tidewrack-server invite [COUNT] [--data DIR | --database postgresql://...]\n"
    "--shard K/N runs process K of N sharing one PostgreSQL database; a second one started\n"
    "for the same part stands by and takes over when the first stops.\n"
    "Port 0 picks a free port; the chosen ports are printed as\n"
    "  listening service HOST:PORT game HOST:PORT\n"
    "--per-address and --logins-per-minute limit one address (defaults 64 and 30, 0 for\n"
    "no limit; loopback addresses are not limited).\n"
    "--tick-ms, --quick-hash, --seed, --idle-limit, --limit-loopback and --clock are testing\n"
    "aids (a faster clock, cheap password hashes, fixed random numbers, a shorter time before\n"
    "silent game connections are dropped, the per-address limits on loopback too, the\n"
    "standings' calendar started at T seconds since 1970).\n";

bool number(const char* text, int lo, int hi, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

bool shardof(const char* text, tw::server::Shard& out) {
    int k = 0, n = 0;
    char end = 0;
    if (std::sscanf(text, "%d/%d%c", &k, &n, &end) != 2 || n < 1 || n > 64 || k < 1 || k > n) return false;
    out = {k, n};
    return true;
}

int adduser(const std::string& name, const std::string& data, const std::string& database, bool quick) {
    if (!tw::server::accountnameok(name)) {
        std::fprintf(stderr, "An account name is 1 to 64 printable characters without blanks.\n");
        return 2;
    }
    const bool terminal = isatty(STDIN_FILENO);
    termios old{};
    if (terminal) {
        std::fprintf(stderr, "Password for %s: ", name.c_str());
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= tcflag_t(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::fprintf(stderr, "\n");
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        std::fprintf(stderr, "No password given: nothing changed.\n");
        return 2;
    }
    try {
        if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
        std::string hash = tw::server::hashpassword(password, quick);
        sodium_memzero(password.data(), password.size());
        auto store = tw::server::openstore(database, data);
        store->setpassword(name, hash);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tidewrack-server: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "Account %s is ready.\n", name.c_str());
    return 0;
}

int backup(const std::string& file, const std::string& data, const std::string& database) {
    if (!database.empty()) {
        std::fprintf(stderr, "tidewrack-server: backup copies a SQLite world; a PostgreSQL world is copied with "
                             "pg_dump (see the README).\n");
        return 2;
    }
    try {
        tw::server::backupworld(data, file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tidewrack-server: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "The world is copied to %s.\n", file.c_str());
    return 0;
}

/// Prints `count` new one-use invite codes and keeps them in the store.
int invite(int count, const std::string& data, const std::string& database) {
    try {
        if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
        std::vector<std::string> codes;
        static constexpr char digits[] = "abcdefghijkmnpqrstuvwxyz23456789"; // none that look alike
        for (int i = 0; i < count; ++i) {
            std::string code;
            for (int k = 0; k < 16; ++k) {
                if (k == 4 || k == 8 || k == 12) code += '-';
                code += digits[randombytes_uniform(sizeof digits - 1)];
            }
            codes.push_back(code);
        }
        auto store = tw::server::openstore(database, data);
        store->addinvites(codes);
        for (const std::string& c : codes) std::printf("%s\n", c.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tidewrack-server: %s\n", e.what());
        return 1;
    }
    return 0;
}

/// For the moderation commands run by root: the data folder's owner takes over, as for
/// adduser below (server/files.h). 0, or the exit status when the switch failed.
int asfolderowner(int argc, char** argv) {
    std::string data = tw::server::Options{}.data;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--database")) return 0;
        if (!std::strcmp(argv[i], "--data")) data = argv[++i];
    }
    try {
        tw::server::becomefolderowner(data);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tidewrack-server: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // role, ban, unban, mute, unmute and audit: server/modtool.h.
    if (tw::server::wantsmodtool(argc, argv)) {
        if (int status = asfolderowner(argc, argv); status != 0) return status;
        return tw::server::modtool(argc, argv);
    }
    tw::server::Options o;
    std::string adduse;
    bool add = false;
    std::string backupto;
    int invites = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        int seedvalue = 0;
        if (a == "adduser" && !add && backupto.empty() && invites == 0 && i + 1 < argc) {
            add = true;
            adduse = argv[++i];
        } else if (a == "backup" && !add && backupto.empty() && invites == 0 && i + 1 < argc && *argv[i + 1]) {
            backupto = argv[++i];
        } else if (a == "invite" && !add && backupto.empty() && invites == 0) {
            invites = 1;
            if (i + 1 < argc && argv[i + 1][0] != '-' && !number(argv[++i], 1, 1000, invites)) {
                std::fputs(usage, stderr);
                return 2;
            }
        } else if (a == "--metrics-token" && value(v) && *v) {
            o.metricstoken = v;
        } else if (a == "--cert" && value(v)) {
            o.cert = v;
        } else if (a == "--key" && value(v)) {
            o.key = v;
        } else if (a == "--web" && value(v) && *v) {
            o.web = v;
        } else if (a == "--web-origin" && value(v) && *v) {
            o.weborigins.push_back(v);
        } else if (a == "--trust-proxy" && value(v)) {
            o.trustproxy = v;
        } else if (a == "--signup" && value(v) && (!std::strcmp(v, "open") || !std::strcmp(v, "invite") ||
                                                   !std::strcmp(v, "closed"))) {
            o.signup = !std::strcmp(v, "open")     ? tw::server::SignupMode::Open
                       : !std::strcmp(v, "invite") ? tw::server::SignupMode::Invite
                                                   : tw::server::SignupMode::Closed;
        } else if (a == "--data" && value(v)) {
            o.data = v;
        } else if (a == "--database" && value(v) && tw::server::ispostgres(v)) {
            o.database = v;
        } else if (a == "--shard" && value(v) && shardof(v, o.shard)) {
        } else if (a == "--host" && value(v)) {
            o.host = v;
        } else if (a == "--service-port" && value(v) && number(v, 0, 65535, o.serviceport)) {
        } else if (a == "--game-port" && value(v) && number(v, 0, 65535, o.gameport)) {
        } else if (a == "--tick-ms" && value(v) && number(v, 1, 3600000, o.tickms)) {
        } else if (a == "--seed" && value(v) && number(v, 1, 2147483647, seedvalue)) {
            o.seed = uint64_t(seedvalue);
        } else if (a == "--idle-limit" && value(v) && number(v, 1, 86400, o.silent)) {
            o.greeting = std::min(o.silent, tw::server::greetinglimit);
        } else if (a == "--per-address" && value(v) && number(v, 0, 1000000, o.peraddress)) {
        } else if (a == "--logins-per-minute" && value(v) && number(v, 0, 1000000, o.loginsperminute)) {
        } else if (a == "--limit-loopback") {
            o.caploopback = true;
        } else if (a == "--clock" && value(v)) {
            char* end = nullptr;
            o.clock = std::strtoll(v, &end, 10);
            if (!*v || *end || o.clock <= 0) {
                std::fputs(usage, stderr);
                return 2;
            }
        } else if (a == "--quick-hash") {
            o.quickhash = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if ((add || invites > 0) && o.database.empty()) {
        // As root on the packaged world: work as its owner (server/files.h), so a world
        // made now is the server's. (A backup may stay root's: SQLite gives the files it
        // makes beside the world the world's owner.)
        try {
            tw::server::becomefolderowner(o.data);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tidewrack-server: %s\n", e.what());
            return 1;
        }
    }
    if (add) return adduser(adduse, o.data, o.database, o.quickhash);
    if (!backupto.empty()) return backup(backupto, o.data, o.database);
    if (invites > 0) return invite(invites, o.data, o.database);
    return tw::server::runserver(o);
}
