#pragma once
// The event loop: one thread, epoll, non-blocking sockets. It owns every
// connection of both ports, the one-second clock of the world and the hashing
// thread, and enforces the limits below. A client over a limit is dropped and
// logged; nobody else notices.
//
// Limits per connection:
//   game: a line (one message) at most 64 KiB; at most 1 MiB of output waiting;
//         no complete message for 120 s (bytes that never end a line do not
//         count), or no accepted greeting within 30 s: dropped; more than 50
//         messages a second on average (a burst of 200 is allowed): dropped
//   HTTP: the request head as in http.h; the whole request within 10 s; one
//         request per connection; a file of the web client keeps it while it
//         drains (no 30 s without progress), at most 16 at once per address and 256
//         in all (server/net/webfiles.h)
//   WebSocket: a game connection in every limit above, its frames as in
//         server/net/websocket.h, at most 200 frames a second on
//         average (a burst of 800)
//   per address: at most 64 connections open and 30 password checks a minute
//         (server/limits.h, server/service.h); a proxy named by --trust-proxy is not
//         counted, the players' addresses it forwards are
//   at most 8192 connections in all (fewer when the descriptor limit is lower: the
//   server raises its soft limit to the hard one and keeps some for itself); at most
//   64 log-ins waiting for a password check
//
// When the store cannot commit a turn (a full disk, a broken database), nothing of
// that turn goes out: every game client hears a notice and END, and the server
// stops with status 1. What was committed before stays as it was. A lost PostgreSQL
// connection is waited for first (server/store/writer.h): the players are told to
// wait, and the same batch is written once the database is back.
//
// Order inside one turn of the loop: read and handle what arrived, run the clock,
// hand what changed to the writer thread when it is free (World::collect), and write
// to the sockets what earlier commits stored. A turn's replies wait for the commit
// that holds its changes; the loop goes on with the next turns meanwhile.

#include "server/store/cluster.h"
#include "server/net/limits.h"
#include "server/net/service.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tw::server {

inline constexpr size_t maxgameline = 64 * 1024;
inline constexpr size_t maxoutput = 1024 * 1024;
inline constexpr int silentlimit = 120;   ///< seconds
inline constexpr int greetinglimit = 30;  ///< seconds
inline constexpr int httplimit = 10;      ///< seconds
inline constexpr int maxconnections = 8192;
inline constexpr int maxpendinglogins = 64;
inline constexpr double maxmessagerate = 50; ///< messages a second, on average
inline constexpr double maxburst = 200;      ///< messages at once
inline constexpr double spread = 0.8;  ///< the world's tick runs its players over this part of its second
inline constexpr int slicems = 4;      ///< and looks at them at least this often (ms)
inline constexpr double writebudget = 0.002; ///< seconds of socket writes a turn, when many wait

struct Options {
    std::string data = "./server-data";
    std::string database;  ///< a postgresql:// address; "" for SQLite in `data`
    Shard shard;           ///< the part of the accounts this process runs
    std::string host;      ///< "" for every address
    int serviceport = 8720;
    int gameport = 8721;
    int tickms = 1000;     ///< testing aid: a faster clock
    bool quickhash = false; ///< testing aid: the cheapest argon2id settings
    uint64_t seed = 0;      ///< testing aid: not 0 fixes the world's random numbers
    int silent = silentlimit;     ///< testing aid: seconds without a message before a drop
    int greeting = greetinglimit; ///< testing aid: seconds to an accepted greeting
    bool verbose = false;
    int peraddress = maxperaddress;           ///< connections open from one address, 0 for no limit
    int loginsperminute = maxloginsperminute; ///< log-ins a minute from one address, 0 for no limit
    bool caploopback = false; ///< testing aid: loopback addresses are limited like any other
    int64_t clock = 0;     ///< testing aid: not 0 starts the standings' calendar at this UTC time
    std::string trustproxy; ///< a proxy whose X-Forwarded-For names the player (for the limits)
    SignupMode signup = SignupMode::Closed;
    std::string metricstoken; ///< /metrics answers others than loopback with "Authorization: Bearer" this
    std::string cert, key; ///< PEM files: the account service speaks HTTPS (and plain HTTP without passwords)
    std::string web;       ///< the web client's folder, served at /play; "" to look beside the program
    std::vector<std::string> weborigins; ///< origins besides the page's own that may open the game's WebSocket
};

/// Runs the server until SIGINT or SIGTERM. Prints "listening service HOST:PORT game
/// HOST:PORT" on standard output once both ports listen. Returns the exit status.
int runserver(const Options& o);

/// The argon2id hash of a password with the server's settings (or the cheapest).
std::string hashpassword(const std::string& password, bool quick);

} // namespace tw::server
