#pragma once
// The loop's own parts, shared by its files (server/net/*.cpp); see loop.h for what it
// promises. One file a concern:
//   loop.cpp      Server::run: start, the turns, the entry point runserver
//   accept.cpp    accepting, the connection and per-address limits, time-outs
//   clients.cpp   reading and writing clients (plain and TLS), game lines in, closing
//   httpside.cpp  the account service's side: HTTP requests, password work, the accounts
//   webside.cpp   the game in a browser: the web client's files, and WebSocket game connections
//   metrics.cpp   /metrics
//   shutdown.cpp  signals, last words and the end of a run
//   standby.cpp   waiting for the part's lease before the ports open
// Only these files touch the sockets.

#include "server/net/hasher.h"
#include "server/net/http.h"
#include "server/net/limits.h"
#include "server/net/loop.h"
#include "server/net/metrics.h"
#include "server/net/service.h"
#include "server/net/tls.h"
#include "server/net/webfiles.h"
#include "server/net/websocket.h"
#include "server/store/listener.h"
#include "server/store/store.h"
#include "server/store/writer.h"
#include "server/world/world.h"
#include "wire/fields.h"
#include "wire/lines.h"

#include <signal.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct epoll_event;

namespace tw::server {

/// The loop's own descriptors in epoll; connections are numbered from `firstconn`.
/// Seconds a standby process that lost the database waits, once connected again, before
/// it tries for the lease: the process that runs the part takes it again first.
constexpr double standbygrace = 5;

constexpr uint64_t idservice = 1, idgame = 2, idsignal = 3, idhasher = 4, idcluster = 5, idwriter = 6,
                   idreader = 7, firstconn = 16;

struct Conn {
    enum class Kind { Game, Http } kind;
    int fd = -1;
    uint64_t id = 0;
    std::string remote, local;
    std::string addrkey;    ///< what it counts against in the per-address limits
    double opened = 0;
    double lastin = 0;      ///< the last complete message (game) or the opening (HTTP)
    double tokens = maxburst, tokenstamp = 0; ///< the message-rate bucket
    wire::LineReader lines{maxgameline};
    HttpReader http;
    bool answered = false;  ///< the HTTP request is handled (or waits for its password check)
    bool secure = false;    ///< the HTTP request came over TLS
    bool sniffed = false;   ///< the first byte told TLS from plain HTTP
    bool handshaken = false;
    SSL* ssl = nullptr;     ///< the TLS side of an HTTPS connection
    std::string out;
    size_t outpos = 0;      ///< written up to here
    size_t ready = 0;       ///< may be written up to here: the rest waits for a commit
    /// The output held for a commit: the batch it waits for, and where it ends in `out`.
    std::deque<std::pair<uint64_t, size_t>> holds;
    bool closing = false;   ///< close once the output is written
    // A WebSocket game connection (a game connection that began as HTTP): its frames in,
    // and every write framed.
    bool ws = false;
    bool wsdone = false;    ///< the close frame is on its way: nothing more is read or said
    double closeby = 0;     ///< and the connection ends by then at the latest
    WsReader frames;
    double ftokens = 4 * maxburst, fstamp = 0; ///< the frame-rate bucket
    // A file of the web client being sent, a chunk at a time as the socket drains.
    int file = -1;
    uint64_t fileleft = 0;
    bool filecounted = false; ///< a large file: it counts against the caps
    std::string filekey;    ///< the address it counts against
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
    void sendnow(SessionId id, const std::string& bytes) override;

private:
    Conn* find(uint64_t id) {
        auto it = conns_.find(id);
        return it == conns_.end() ? nullptr : &it->second;
    }

    // loop.cpp: starting, and one turn. start() is false when the server was stopped
    // while it stood by.
    bool start();
    void openports(const sigset_t& mask);
    /// The world, loaded through the writer's connection (whose store then knows the rows).
    /// `listens`: the connection the listener will hear the notes on (several processes).
    void startworld(Store& writes, Store* listens);
    void announce();
    void dispatch(const epoll_event* events, int n);
    void advance(double turnstart);
    void writeout();
    /// Hands the world's changes to the writer when it is free; with none, lets out
    /// everything held.
    void submit();
    /// The writer's news: a commit (its replies go out), a failure (throws), a wait.
    void written();
    void answered();
    void take(Writer::News n);
    /// Waits for the batch in the writer's hands (a read that must see it).
    void settle();

    // standby.cpp: true once this process holds its part's lease (on `store`, the one
    // that commits), false when SIGINT or SIGTERM came first.
    bool standby(Store& store, const sigset_t& mask);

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
    /// Bytes read from `c`, to the reader its kind needs.
    void incoming(Conn& c, std::string_view bytes);
    void gamebytes(Conn& c, std::string_view bytes);
    void flush(Conn& c);
    /// Marks the end of `c`'s output as waiting for the next batch.
    void hold(Conn& c);
    /// Lets out the output that waited for batches up to `upto`.
    void release(uint64_t upto);
    /// Drops the written part of `c.out`.
    void compact(Conn& c);
    /// Bytes that go out at once, before any output still held (they tell nothing stored).
    void urgent(Conn& c, const std::string& bytes);
    /// The same, as they are, not framed for a WebSocket.
    void put(Conn& c, const std::string& bytes);
    /// Tells every player that the database is away (`on`), or back.
    void tellwaiting(bool on);
    /// Logs why and closes `c`; a WebSocket hears `wscode` first.
    void drop(Conn& c, const std::string& why, uint16_t wscode = 1008);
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
    /// Answers a request, or sends its work on: the account to read, the password to hash.
    void proceed(uint64_t conn, ServiceAnswer a);
    /// Reads the work's account off the loop, then proceeds.
    void lookup(uint64_t conn, PasswordWork w);
    /// Stores a hashed sign-up or password change off the loop, then finishes it.
    void store(uint64_t conn, PasswordWork w);
    void hashed();
    void finished(uint64_t conn, PasswordWork& w);

    // webside.cpp
    void startweb();
    /// A request under /play: a file, the not-installed page, or a WebSocket upgrade.
    void play(Conn& c, const HttpRequest& req, const Client& from, const WebTarget& t);
    /// Sends an answer of the web client's files (its head alone to HEAD) and ends there.
    void webanswer(Conn& c, const HttpRequest& req, std::string response);
    void sendfile(Conn& c, const HttpRequest& req, const Client& from, const std::string& file);
    void upgrade(Conn& c, const HttpRequest& req, const Client& from);
    void wsbytes(Conn& c, std::string_view bytes);
    /// Ends a WebSocket with a close frame: what was held for it is not said.
    void wsfinish(Conn& c, uint16_t code);
    /// More of the file being sent into `c.out`; false when there is none.
    bool refill(Conn& c);
    void closefile(Conn& c);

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
    std::unique_ptr<Store> store_;   ///< the loop's connection: reads and statements of their own
    std::unique_ptr<Writer> writer_; ///< commits the turns on a connection of its own
    int wfd_ = -1;                   ///< rung by the writer
    std::unique_ptr<Reader> reader_; ///< the world's reads, on a connection of its own
    int rfd_ = -1;                   ///< rung by the reader
    std::unique_ptr<Listener> listener_; ///< the other processes' notes, heard on a connection of its own
    int nfd_ = -1;                   ///< rung by the listener
    uint64_t submitted_ = 0;         ///< the last batch handed to the writer
    std::map<uint64_t, std::vector<uint64_t>> heldby_; ///< connections with output waiting for each batch
    bool waiting_ = false;           ///< the players were told that the database is away
    std::unique_ptr<World> world_;
    Cluster* cluster_ = nullptr; ///< the store's cluster side when this process is one of several
    std::unique_ptr<Service> service_;
    std::unique_ptr<Hasher> hasher_;
    std::unique_ptr<Tls> tls_;
    std::unordered_map<std::string, uint64_t> tags_; ///< game messages by tag
    Histogram turns_, commits_;
    std::unordered_map<uint64_t, Conn> conns_;
    std::unordered_set<uint64_t> pending_;        ///< connections with output to write this turn
    std::vector<std::vector<uint64_t>> outq_;     ///< to write, a group a turn, the newest last
    std::vector<uint64_t> dead_;
    uint64_t nextid_ = firstconn; ///< ids below are the loop's own descriptors
    int gameport_ = 0;
    double lastcheck_ = 0;
    bool running_ = true;
    double nexttick_ = 0;
    size_t connlimit_ = maxconnections;
    int spare_ = -1;       ///< a descriptor given up for a moment when none is left
    double lastfull_ = 0;  ///< the last log line about refused connections
    AddressLimits limits_;
    double lastcapped_ = 0; ///< the last log line about an address over its limit
    std::string trustproxy_; ///< --trust-proxy as addresstext() writes it
    double lastprune_ = 0;
    std::string web_;        ///< the web client's folder, "" when there is none
    std::vector<std::string> origins_; ///< --web-origin
    std::unordered_map<std::string, int> filesby_; ///< file answers being sent, by address
    int files_ = 0;          ///< and in all
};

} // namespace tw::server
