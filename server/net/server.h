#pragma once
// The loop's own parts, shared by its files (server/net/*.cpp); see loop.h for what it
// promises. One file a concern:
//   loop.cpp      Server::run: start, the turns, the entry point runserver
//   accept.cpp    accepting, the connection and per-address limits, time-outs
//   clients.cpp   reading and writing clients (plain and TLS), game lines in, closing
//   httpside.cpp  the account service's side: HTTP requests, password work, the accounts
//   metrics.cpp   /metrics
//   shutdown.cpp  signals, last words and the end of a run
// Only these files touch the sockets.

#include "server/net/hasher.h"
#include "server/net/http.h"
#include "server/net/limits.h"
#include "server/net/loop.h"
#include "server/net/metrics.h"
#include "server/net/service.h"
#include "server/net/tls.h"
#include "server/store/store.h"
#include "server/world/world.h"
#include "wire/fields.h"
#include "wire/lines.h"

#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct epoll_event;

namespace tw::server {

/// The loop's own descriptors in epoll; connections are numbered from `firstconn`.
constexpr uint64_t idservice = 1, idgame = 2, idsignal = 3, idhasher = 4, idcluster = 5, firstconn = 16;

struct Conn {
    enum class Kind { Game, Http } kind;
    int fd = -1;
    uint64_t id = 0;
    std::string remote, local;
    std::string addrkey;    ///< what it counts against in the per-address limits
    double opened = 0;
    double lastin = 0;      ///< the last complete message (game) or the opening (HTTP)
    double tokens = maxburst, tokenstamp = 0; ///< the message-rate bucket
    uint64_t turn = 0;      ///< the loop turn of the first output below
    size_t turnmark = 0;    ///< where this turn's output starts in `out`
    wire::LineReader lines{maxgameline};
    HttpReader http;
    bool answered = false;  ///< the HTTP request is handled (or waits for its password check)
    bool secure = false;    ///< the HTTP request came over TLS
    bool sniffed = false;   ///< the first byte told TLS from plain HTTP
    bool handshaken = false;
    SSL* ssl = nullptr;     ///< the TLS side of an HTTPS connection
    std::string out;
    size_t outpos = 0;
    bool closing = false;   ///< close once the output is written
    bool dead = false;
    bool wantwrite = false;
};

class Server final : public Outbox {
public:
    explicit Server(const Options& o) : o_(o), limits_(o.peraddress, o.loginsperminute) {}

    /// Runs until SIGINT or SIGTERM (status 0) or a turn that cannot be stored (1).
    int run();

    void send(SessionId id, const std::string& bytes) override;
    void end(SessionId id) override;
    void log(const std::string& line) override;

private:
    Conn* find(uint64_t id) {
        auto it = conns_.find(id);
        return it == conns_.end() ? nullptr : &it->second;
    }

    // loop.cpp: starting, and one turn.
    void start();
    void openports(const sigset_t& mask);
    void startworld();
    void announce();
    void dispatch(const epoll_event* events, int n);
    void advance(double turnstart);
    void writeout();

    // accept.cpp
    void accept(int lfd, Conn::Kind kind);
    void refusefile(int lfd);
    /// True when `peer` is the proxy named by --trust-proxy.
    bool trusted(const std::string& peer) const { return !trustproxy_.empty() && peer == trustproxy_; }
    /// The player's address: the peer's, or the one a trusted proxy forwards.
    std::string playeraddress(const std::string& peer, const std::string& forwarded) const;
    void timeouts(double now);

    // clients.cpp
    void readable(Conn& c);
    void gamebytes(Conn& c, std::string_view bytes);
    void flush(Conn& c);
    void drop(Conn& c, const std::string& why);
    void kill(Conn& c);
    void reap();
    /// TLS: goes on with the handshake (true once it is done), reads, writes.
    bool handshake(Conn& c);
    void readtls(Conn& c);
    void flushtls(Conn& c);
    void wantwrite(Conn& c, bool on);

    // httpside.cpp
    void startservice();
    void httpbytes(Conn& c, std::string_view bytes);
    void hashed();

    // metrics.cpp
    /// The metrics in Prometheus' text format.
    std::string metrics();
    void count(const std::string& tag);

    // shutdown.cpp
    static sigset_t stopsignals();
    void signals();
    void stopunsaved(const std::string& why);
    /// Last words to every game connection, which then closes (waits up to 2 s for them to leave).
    void farewell(const std::string& words);
    /// The end of a run that stopped with `status`: the last commit and words, then closing.
    int stop(int status);

    Options o_;
    int ep_ = -1, sfd_ = -1, efd_ = -1, lservice_ = -1, lgame_ = -1;
    std::unique_ptr<Store> store_;
    std::unique_ptr<World> world_;
    Cluster* cluster_ = nullptr; ///< the store's cluster side when this process is one of several
    std::unique_ptr<Service> service_;
    std::unique_ptr<Hasher> hasher_;
    std::unique_ptr<Tls> tls_;
    std::unordered_map<std::string, uint64_t> tags_; ///< game messages by tag
    Histogram turns_, commits_;
    std::unordered_map<uint64_t, Conn> conns_;
    std::unordered_set<uint64_t> pending_;
    std::vector<uint64_t> dead_;
    uint64_t nextid_ = firstconn; ///< ids below are the loop's own descriptors
    int gameport_ = 0;
    double lastcheck_ = 0;
    uint64_t turn_ = 1;
    bool running_ = true;
    double nexttick_ = 0;
    size_t connlimit_ = maxconnections;
    int spare_ = -1;       ///< a descriptor given up for a moment when none is left
    double lastfull_ = 0;  ///< the last log line about refused connections
    AddressLimits limits_;
    double lastcapped_ = 0; ///< the last log line about an address over its limit
    std::string trustproxy_; ///< --trust-proxy as addresstext() writes it
    double lastprune_ = 0;
};

} // namespace tw::server
