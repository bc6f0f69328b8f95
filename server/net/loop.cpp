// The event loop on Linux: epoll, signalfd for SIGINT/SIGTERM, an eventfd that the
// hashing thread rings when a password check is done.

#include "server/net/loop.h"

#include "server/net/http.h"
#include "server/net/limits.h"
#include "server/log.h"
#include "wire/protocol.h"
#include "wire/toclient.h"
#include "server/net/service.h"
#include "server/store/store.h"
#include "server/net/tls.h"
#include "server/world/world.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sodium.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tw::server {

std::string hashpassword(const std::string& password, bool quick) {
    char out[crypto_pwhash_STRBYTES];
    const unsigned long long ops = quick ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem = quick ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

namespace {

double monotonic() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string addresstext(const sockaddr_storage& a) {
    char buf[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, buf, sizeof buf);
    } else if (a.ss_family == AF_INET6) {
        const auto& a6 = reinterpret_cast<const sockaddr_in6&>(a);
        if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr)) {
            in_addr v4;
            std::memcpy(&v4, a6.sin6_addr.s6_addr + 12, 4);
            inet_ntop(AF_INET, &v4, buf, sizeof buf);
        } else {
            inet_ntop(AF_INET6, &a6.sin6_addr, buf, sizeof buf);
        }
    }
    return buf;
}

int portof(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port);
}

/// A listening socket on `host` ("" = every address, IPv6 and IPv4 together when the
/// system allows) and `port` (0 = a free one).
int listenon(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    hints.ai_family = host.empty() ? AF_INET6 : AF_UNSPEC;
    addrinfo* res = nullptr;
    const std::string p = std::to_string(port);
    int r = getaddrinfo(host.empty() ? nullptr : host.c_str(), p.c_str(), &hints, &res);
    if (r != 0 && host.empty()) {
        hints.ai_family = AF_INET;
        r = getaddrinfo(nullptr, p.c_str(), &hints, &res);
    }
    if (r != 0) throw std::runtime_error("cannot resolve " + host + ": " + gai_strerror(r));
    int fd = -1;
    std::string why;
    for (addrinfo* a = res; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        int one = 1, zero = 0;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (a->ai_family == AF_INET6 && host.empty()) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1024) == 0) break;
        why = std::strerror(errno);
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0) throw std::runtime_error("cannot listen on port " + p + ": " + why);
    return fd;
}

/// The password checks and new hashes, off the loop: argon2id takes tens of milliseconds
/// on purpose.
class Hasher {
public:
    struct Job {
        uint64_t conn = 0;
        PasswordWork work;
    };

    Hasher(int eventfd, bool quick) : efd_(eventfd), quick_(quick), thread_([this] { run(); }) {}
    ~Hasher() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
        for (Job& j : in_) forget(j.work);
    }
    /// False when too many are waiting.
    bool push(Job j) {
        std::lock_guard lock(m_);
        if (in_.size() + busy_ >= size_t(maxpendinglogins)) return false;
        in_.push_back(std::move(j));
        cv_.notify_one();
        return true;
    }
    std::deque<Job> done() {
        std::lock_guard lock(m_);
        return std::exchange(out_, {});
    }

private:
    static void forget(PasswordWork& w) {
        sodium_memzero(w.password.data(), w.password.size());
        sodium_memzero(w.newpassword.data(), w.newpassword.size());
        w.password.clear();
        w.newpassword.clear();
    }
    void run() {
        for (;;) {
            Job j;
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [&] { return stop_ || !in_.empty(); });
                if (stop_) return;
                j = std::move(in_.front());
                in_.pop_front();
                busy_ = 1;
            }
            PasswordWork& w = j.work;
            w.ok = w.kind == PasswordWork::Kind::Signup ||
                   (!w.hash.empty() &&
                    crypto_pwhash_str_verify(w.hash.c_str(), w.password.data(), w.password.size()) == 0);
            if (w.ok && !w.newpassword.empty()) {
                try {
                    w.newhash = hashpassword(w.newpassword, quick_);
                } catch (const std::exception&) {
                    w.ok = false;
                }
            }
            forget(w);
            {
                std::lock_guard lock(m_);
                out_.push_back(std::move(j));
                busy_ = 0;
            }
            uint64_t one = 1;
            [[maybe_unused]] ssize_t w8 = write(efd_, &one, sizeof one);
        }
    }
    int efd_;
    bool quick_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> in_, out_;
    size_t busy_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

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

    int run();

    void send(SessionId id, const std::string& bytes) override {
        Conn* c = find(id);
        if (!c || c->dead) return;
        if (c->turn != turn_) {
            c->turn = turn_;
            c->turnmark = c->out.size();
        }
        c->out += bytes;
        if (c->out.size() - c->outpos > maxoutput) return drop(*c, "more than 1 MiB of output waiting");
        pending_.insert(id);
    }
    void end(SessionId id) override {
        Conn* c = find(id);
        if (!c) return;
        c->closing = true;
        pending_.insert(id);
    }
    void log(const std::string& line) override { logline(line); }

private:
    Conn* find(uint64_t id) {
        auto it = conns_.find(id);
        return it == conns_.end() ? nullptr : &it->second;
    }
    void accept(int lfd, Conn::Kind kind);
    void readable(Conn& c);
    void gamebytes(Conn& c, std::string_view bytes);
    void httpbytes(Conn& c, std::string_view bytes);
    void flush(Conn& c);
    void drop(Conn& c, const std::string& why) {
        if (c.dead) return;
        const std::string kind = c.kind == Conn::Kind::Game ? "game" : "service";
        logline(Level::notice, "dropped (" + kind + "): " + why, "dropped " + c.remote + " (" + kind + "): " + why);
        kill(c);
    }
    void kill(Conn& c) {
        if (c.dead) return;
        c.dead = true;
        dead_.push_back(c.id);
    }
    void reap();
    void hashed();
    /// The metrics in Prometheus' text format.
    std::string metrics();
    void count(const std::string& tag) {
        // Tags come from clients: only so many names are kept, the rest are "other".
        auto it = tags_.find(tag);
        if (it == tags_.end()) {
            bool plain = !tag.empty() && tag.size() <= 16;
            for (char ch : tag) plain = plain && ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'));
            it = tags_.emplace(plain && tags_.size() < 64 ? tag : std::string("other"), 0).first;
        }
        ++it->second;
    }
    struct Histogram {
        static constexpr double bounds[] = {0.001, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};
        uint64_t counts[std::size(bounds)] = {};
        uint64_t total = 0;
        double sum = 0;
        void add(double v) {
            for (size_t i = 0; i < std::size(bounds); ++i)
                if (v <= bounds[i]) ++counts[i];
            ++total;
            sum += v;
        }
        void write(std::string& out, const char* name, const char* help) const {
            out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " histogram\n";
            for (size_t i = 0; i < std::size(bounds); ++i) {
                char le[32];
                std::snprintf(le, sizeof le, "%g", bounds[i]);
                out += std::string(name) + "_bucket{le=\"" + le + "\"} " + std::to_string(counts[i]) + "\n";
            }
            out += std::string(name) + "_bucket{le=\"+Inf\"} " + std::to_string(total) + "\n";
            out += std::string(name) + "_sum " + std::to_string(sum) + "\n" + name + "_count " + std::to_string(total) + "\n";
        }
    };
    /// TLS: goes on with the handshake (true once it is done), reads, writes.
    bool handshake(Conn& c);
    void readtls(Conn& c);
    void flushtls(Conn& c);
    void wantwrite(Conn& c, bool on);
    /// True when `peer` is the proxy named by --trust-proxy.
    bool trusted(const std::string& peer) const { return !trustproxy_.empty() && peer == trustproxy_; }
    /// The player's address: the peer's, or the one a trusted proxy forwards.
    std::string playeraddress(const std::string& peer, const std::string& forwarded) const;
    void timeouts(double now);
    void refusefile(int lfd);
    void stopunsaved(const std::string& why);
    /// Last words to every game connection, which then closes (waits up to 2 s for them to leave).
    void farewell(const std::string& words);

    Options o_;
    int ep_ = -1, sfd_ = -1, efd_ = -1, lservice_ = -1, lgame_ = -1;
    std::unique_ptr<Store> store_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<Hasher> hasher_;
    std::unique_ptr<Tls> tls_;
    std::unordered_map<std::string, uint64_t> tags_; ///< game messages by tag
    Histogram turns_, commits_;
    std::unordered_map<uint64_t, Conn> conns_;
    std::unordered_set<uint64_t> pending_;
    std::vector<uint64_t> dead_;
    uint64_t nextid_ = 16; ///< ids below are the loop's own descriptors
    int gameport_ = 0;
    double lastcheck_ = 0;
    uint64_t turn_ = 1;
    size_t connlimit_ = maxconnections;
    int spare_ = -1;       ///< a descriptor given up for a moment when none is left
    double lastfull_ = 0;  ///< the last log line about refused connections
    AddressLimits limits_;
    double lastcapped_ = 0; ///< the last log line about an address over its limit
    std::string trustproxy_; ///< --trust-proxy as addresstext() writes it
    double lastprune_ = 0;
};

constexpr uint64_t idservice = 1, idgame = 2, idsignal = 3, idhasher = 4, idcluster = 5;

void watch(int ep, int fd, uint64_t id, uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = id;
    if (epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) != 0) throw std::runtime_error(std::string("epoll: ") + strerror(errno));
}

void Server::accept(int lfd, Conn::Kind kind) {
    for (int n = 0; n < 64; ++n) {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        int fd = accept4(lfd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the waiting connection would wake the loop again and
            // again. Refuse it with the spare descriptor.
            if (errno == EMFILE || errno == ENFILE) return refusefile(lfd);
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                logline(Level::error, std::string("accept: ") + strerror(errno));
            return;
        }
        if (conns_.size() >= connlimit_) {
            const double t = monotonic();
            if (t - lastfull_ >= 1) {
                lastfull_ = t;
                logline(Level::warning, "refused " + addresstext(a) + ": too many connections (" + std::to_string(conns_.size()) +
                        "; further refusals this second are not logged)");
            }
            close(fd);
            continue;
        }
        // A trusted proxy carries many players: its connections are not counted.
        std::string key = trusted(addresstext(a)) ? std::string() : addresskey(a, o_.caploopback);
        if (!limits_.opened(key)) {
            const double t = monotonic();
            if (t - lastcapped_ >= 1) {
                lastcapped_ = t;
                logline(Level::notice, "refused " + addresstext(a) + ": " + std::to_string(o_.peraddress) +
                        " connections from that address already (further refusals this second are not logged)");
            }
            close(fd);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_storage l{};
        socklen_t llen = sizeof l;
        getsockname(fd, reinterpret_cast<sockaddr*>(&l), &llen);
        const uint64_t id = nextid_++;
        Conn& c = conns_[id];
        c.kind = kind;
        c.fd = fd;
        c.id = id;
        c.remote = addresstext(a);
        c.addrkey = std::move(key);
        c.local = addresstext(l);
        c.opened = c.lastin = c.tokenstamp = monotonic();
        watch(ep_, fd, id, EPOLLIN | EPOLLRDHUP);
        if (kind == Conn::Kind::Game) world_->opensession(id);
    }
}

void Server::refusefile(int lfd) {
    const double t = monotonic();
    if (t - lastfull_ >= 1) {
        lastfull_ = t;
        logline(Level::warning, "refusing connections: no file descriptor left (" + std::to_string(conns_.size()) + " open)");
    }
    if (spare_ < 0) return;
    close(spare_);
    int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) close(fd);
    spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void Server::readable(Conn& c) {
    if (c.kind == Conn::Kind::Http && tls_ && !c.sniffed) {
        // One port for both: a TLS handshake record begins with 22, plain HTTP with a letter.
        unsigned char first = 0;
        ssize_t r = recv(c.fd, &first, 1, MSG_PEEK);
        if (r == 0) return kill(c);
        if (r < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            return kill(c);
        }
        c.sniffed = true;
        if (tlsstart(first)) {
            c.ssl = tls_->accept(c.fd);
            if (!c.ssl) return drop(c, "no TLS session could be made");
            c.secure = true;
        }
    }
    if (c.ssl) return readtls(c);
    char buf[65536];
    // A few reads per wake-up, so one busy client cannot hold the loop.
    for (int n = 0; n < 4 && !c.dead; ++n) {
        ssize_t r = recv(c.fd, buf, sizeof buf, 0);
        if (r > 0) {
            if (c.kind == Conn::Kind::Game) gamebytes(c, std::string_view(buf, size_t(r)));
            else httpbytes(c, std::string_view(buf, size_t(r)));
            if (size_t(r) < sizeof buf) return;
            continue;
        }
        if (r == 0) return kill(c);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        return kill(c);
    }
}

bool Server::handshake(Conn& c) {
    if (c.handshaken) return true;
    ERR_clear_error();
    const int r = SSL_do_handshake(c.ssl);
    if (r == 1) {
        c.handshaken = true;
        return true;
    }
    const int e = SSL_get_error(c.ssl, r);
    if (e == SSL_ERROR_WANT_READ) return false;
    if (e == SSL_ERROR_WANT_WRITE) {
        wantwrite(c, true);
        return false;
    }
    ERR_clear_error();
    drop(c, "the TLS handshake failed");
    return false;
}

void Server::readtls(Conn& c) {
    if (!handshake(c)) return;
    char buf[16384];
    for (int n = 0; n < 4 && !c.dead; ++n) {
        ERR_clear_error();
        const int r = SSL_read(c.ssl, buf, sizeof buf);
        if (r > 0) {
            httpbytes(c, std::string_view(buf, size_t(r)));
            continue;
        }
        const int e = SSL_get_error(c.ssl, r);
        if (e == SSL_ERROR_WANT_READ) return;
        if (e == SSL_ERROR_WANT_WRITE) return wantwrite(c, true);
        ERR_clear_error();
        return kill(c);
    }
}

void Server::wantwrite(Conn& c, bool on) {
    if (c.wantwrite == on) return;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | (on ? uint32_t(EPOLLOUT) : 0u);
    ev.data.u64 = c.id;
    epoll_ctl(ep_, EPOLL_CTL_MOD, c.fd, &ev);
    c.wantwrite = on;
}

void Server::flushtls(Conn& c) {
    if (!handshake(c) || c.dead) return;
    while (c.outpos < c.out.size()) {
        ERR_clear_error();
        const int w = SSL_write(c.ssl, c.out.data() + c.outpos, int(std::min<size_t>(c.out.size() - c.outpos, 16384)));
        if (w > 0) {
            c.outpos += size_t(w);
            continue;
        }
        const int e = SSL_get_error(c.ssl, w);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return wantwrite(c, true);
        ERR_clear_error();
        return kill(c);
    }
    c.out.clear();
    c.outpos = 0;
    wantwrite(c, false);
    if (c.closing) {
        SSL_shutdown(c.ssl); // one close_notify, not waited for
        ERR_clear_error();
        kill(c);
    }
}

void Server::gamebytes(Conn& c, std::string_view bytes) {
    if (!c.lines.feed(bytes)) return drop(c, "a message longer than 64 KiB");
    while (!c.dead) {
        std::optional<std::string> line = c.lines.next();
        if (!line) break;
        // Only whole messages keep a connection alive, and only so many a second.
        const double t = monotonic();
        c.lastin = t;
        c.tokens = std::min(maxburst, c.tokens + (t - c.tokenstamp) * maxmessagerate);
        c.tokenstamp = t;
        if (c.tokens < 1) return drop(c, "more than " + std::to_string(int(maxmessagerate)) + " messages a second");
        c.tokens -= 1;
        wire::Message m = wire::parseline(*line);
        count(m.tag);
        if (!m.junk) world_->receive(c.id, m);
    }
    if (c.lines.broken()) drop(c, "a message longer than 64 KiB");
}

void Server::httpbytes(Conn& c, std::string_view bytes) {
    if (c.answered) return;
    HttpState st = c.http.feed(bytes);
    if (st == HttpState::NeedMore) return;
    c.answered = true;
    if (st != HttpState::Done) {
        send(c.id, httpresponse(st == HttpState::TooLarge ? 431 : 400, "Bad request.\r\n"));
        c.closing = true;
        return;
    }
    const HttpRequest& req = c.http.request();
    Client from{playeraddress(c.remote, req.forwarded), c.secure};
    if (req.target == "/metrics") {
        // Loopback itself (not a player forwarded by a proxy there), or the token.
        const bool local = addresskey(from.address, false).empty() && from.address == c.remote && req.forwarded.empty();
        const bool token = !o_.metricstoken.empty() && req.authorization == "Bearer " + o_.metricstoken;
        send(c.id, local || token ? httpresponse(200, metrics(), {}, "text/plain; version=0.0.4; charset=utf-8")
                                  : httpresponse(403, "Forbidden.\r\n"));
        c.closing = true;
        return;
    }
    ServiceAnswer a = service_->handle(req, from, c.local, gameport_, monotonic());
    if (!a.pending()) {
        if (req.method == "HEAD") a.response.resize(a.response.find("\r\n\r\n") + 4);
        send(c.id, a.response);
        c.closing = true;
        return;
    }
    std::string answer = service_->busy(a.work);
    if (!hasher_->push(Hasher::Job{c.id, std::move(a.work)})) {
        logline(Level::warning, "password work refused: too many waiting",
                "password work from " + from.address + " refused: too many waiting");
        send(c.id, answer);
        c.closing = true;
    }
}

std::string Server::playeraddress(const std::string& peer, const std::string& forwarded) const {
    if (forwarded.empty() || !trusted(peer)) return peer;
    // The last address is the one our proxy saw; any before it came from the player and
    // may be made up.
    std::string_view last = forwarded;
    if (size_t comma = last.rfind(','); comma != std::string_view::npos) last = last.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    sockaddr_storage a{};
    if (!parseaddress(last, a)) return peer;
    return addresstext(a);
}

std::string Server::metrics() {
    size_t game = 0, online = 0;
    for (auto& [id, c] : conns_)
        if (!c.dead && c.kind == Conn::Kind::Game) {
            ++game;
            if (world_->greeted(id)) ++online;
        }
    std::string out;
    auto gauge = [&](const char* name, const char* help, const std::string& series) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n" + series;
    };
    gauge("tidewrack_players_online", "Players logged in to the game on this process.",
          "tidewrack_players_online " + std::to_string(online) + "\n");
    gauge("tidewrack_connections", "Connections open, by port.",
          "tidewrack_connections{port=\"game\"} " + std::to_string(game) + "\ntidewrack_connections{port=\"service\"} " +
              std::to_string(conns_.size() - game) + "\n");
    turns_.write(out, "tidewrack_loop_turn_seconds", "Time of one turn of the loop after its wait, commit included.");
    commits_.write(out, "tidewrack_commit_seconds", "Time of one turn's commit to the store.");
    out += "# HELP tidewrack_messages_total Game messages received, by tag.\n# TYPE tidewrack_messages_total counter\n";
    for (const auto& [tag, n] : tags_)
        out += "tidewrack_messages_total{tag=\"" + tag + "\"} " + std::to_string(n) + "\n";
    const Service::Refusals& r = service_->refusals();
    out += "# HELP tidewrack_refusals_total Requests of the account service refused, by cause.\n"
           "# TYPE tidewrack_refusals_total counter\n";
    for (auto [cause, n] : {std::pair{"failed_logins", r.locked}, {"rate", r.rate}, {"bad_name", r.badname},
                            {"not_utf8", r.badtext}, {"plain_http", r.plain}, {"signup", r.signup},
                            {"lookups", r.lookups}})
        out += std::string("tidewrack_refusals_total{cause=\"") + cause + "\"} " + std::to_string(n) + "\n";
    return out;
}

void Server::hashed() {
    uint64_t n;
    [[maybe_unused]] ssize_t r = read(efd_, &n, sizeof n);
    for (Hasher::Job& j : hasher_->done()) {
        PasswordWork& w = j.work;
        std::string answer = service_->finish(w, monotonic());
        const char* what = w.kind == PasswordWork::Kind::Login    ? "log-in"
                           : w.kind == PasswordWork::Kind::Signup ? "sign-up"
                                                                  : "password change";
        const bool good = answer.find("\r\n\r\n1") != std::string::npos || (w.page && w.ok);
        if (o_.verbose || !good || w.kind != PasswordWork::Kind::Login)
            logline(good ? Level::info : Level::notice, good ? "" : std::string(what) + " refused",
                    std::string(what) + " " + (good ? "accepted" : "refused") + " for " + w.account +
                    (w.kind != PasswordWork::Kind::Signup && !w.known ? " (no such account)" : "") + " from " +
                    w.address);
        if (Conn* c = find(j.conn); c && !c->dead) {
            send(c->id, answer);
            c->closing = true;
        }
    }
}

void Server::flush(Conn& c) {
    if (c.ssl) return flushtls(c);
    while (c.outpos < c.out.size()) {
        ssize_t w = ::send(c.fd, c.out.data() + c.outpos, c.out.size() - c.outpos, MSG_NOSIGNAL);
        if (w > 0) {
            c.outpos += size_t(w);
            continue;
        }
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!c.wantwrite) {
                epoll_event ev{};
                ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
                ev.data.u64 = c.id;
                epoll_ctl(ep_, EPOLL_CTL_MOD, c.fd, &ev);
                c.wantwrite = true;
            }
            if (c.outpos > 65536) {
                c.out.erase(0, c.outpos);
                c.outpos = 0;
            }
            return;
        }
        if (w < 0 && errno == EINTR) continue;
        return kill(c);
    }
    c.out.clear();
    c.outpos = 0;
    if (c.wantwrite) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = c.id;
        epoll_ctl(ep_, EPOLL_CTL_MOD, c.fd, &ev);
        c.wantwrite = false;
    }
    if (c.closing) kill(c);
}

void Server::timeouts(double now) {
    if (now - lastcheck_ < 1) return;
    lastcheck_ = now;
    if (now - lastprune_ >= 60) {
        lastprune_ = now;
        limits_.prune(now);
    }
    for (auto& [id, c] : conns_) {
        if (c.dead) continue;
        if (c.kind == Conn::Kind::Http) {
            if (now - c.opened > httplimit && !c.closing) drop(c, "no complete request within 10 s");
            else if (now - c.opened > httplimit * 3) drop(c, "the answer was not taken within 30 s");
        } else if (now - c.opened > o_.greeting && !world_->greeted(c.id)) {
            drop(c, "no accepted greeting within " + std::to_string(o_.greeting) + " s");
        } else if (now - c.lastin > o_.silent) {
            drop(c, "no message for " + std::to_string(o_.silent) + " s");
        }
    }
}

void Server::stopunsaved(const std::string& why) {
    logline(Level::critical, "stopping: " + why + " (nothing of this turn went out; every player was told)");
    // What this turn said describes changes the store does not hold: it never goes out.
    for (uint64_t id : pending_)
        if (Conn* c = find(id); c && c->turn == turn_ && c->turnmark >= c->outpos) c->out.resize(c->turnmark);
    farewell(wire::says("The server can not save the game right now and has to stop.  Nothing you were told "
                        "before is lost.  Please connect again later.") + wire::endsession());
}

void Server::farewell(const std::string& words) {
    for (auto& [id, c] : conns_) {
        if (c.dead) continue;
        if (c.kind == Conn::Kind::Http) {
            kill(c);
            continue;
        }
        send(id, words);
        c.closing = true;
    }
    // A short while for the last words to leave; a client that does not read them
    // does not hold the server up.
    for (double end = monotonic() + 2; monotonic() < end;) {
        bool waiting = false;
        for (auto& [id, c] : conns_)
            if (!c.dead && c.outpos < c.out.size()) {
                flush(c);
                waiting = waiting || (!c.dead && c.outpos < c.out.size());
            }
        if (!waiting) break;
        usleep(10000);
    }
}

void Server::reap() {
    for (uint64_t id : dead_) {
        auto it = conns_.find(id);
        if (it == conns_.end()) continue;
        if (it->second.kind == Conn::Kind::Game) world_->closesession(id);
        epoll_ctl(ep_, EPOLL_CTL_DEL, it->second.fd, nullptr);
        if (it->second.ssl) SSL_free(it->second.ssl);
        close(it->second.fd);
        limits_.closed(it->second.addrkey);
        pending_.erase(id);
        conns_.erase(it);
    }
    dead_.clear();
}

int Server::run() {
    if (sodium_init() < 0) {
        logline(Level::critical, "libsodium cannot start");
        return 1;
    }
    // Blocked before any thread starts (the store's checkpoints, the hashing), so
    // the signals reach only the loop, through the signalfd.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    store_ = openstore(o_.database, o_.data, o_.shard.count > 1 ? o_.shard.index : 0, true);
    if (o_.shard.count > 1 && !store_->cluster())
        throw std::runtime_error("--shard needs --database postgresql://...: the processes share one database");
    // Every connection is a descriptor: ask for as many as the system allows us, and
    // keep some back for the database, the log and the spare below.
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        rlim_t want = rlim_t(maxconnections) + 256;
        if (rl.rlim_max != RLIM_INFINITY && want > rl.rlim_max) want = rl.rlim_max;
        if (rl.rlim_cur < want) {
            rl.rlim_cur = want;
            setrlimit(RLIMIT_NOFILE, &rl);
            getrlimit(RLIMIT_NOFILE, &rl);
        }
        if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < rlim_t(maxconnections) + 64)
            connlimit_ = rl.rlim_cur > 128 ? size_t(rl.rlim_cur - 64) : 64;
    }
    spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ep_ = epoll_create1(EPOLL_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    sfd_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    efd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    lservice_ = listenon(o_.host, o_.serviceport);
    lgame_ = listenon(o_.host, o_.gameport);
    gameport_ = portof(lgame_);
    watch(ep_, lservice_, idservice, EPOLLIN);
    watch(ep_, lgame_, idgame, EPOLLIN);
    watch(ep_, sfd_, idsignal, EPOLLIN);
    watch(ep_, efd_, idhasher, EPOLLIN);

    uint64_t seed = o_.seed;
    if (seed == 0) randombytes_buf(&seed, sizeof seed);
    Service* svc = nullptr;
    world_ = std::make_unique<World>(
        *store_, *this,
        [&svc](const std::string& token, const std::string& account) {
            return svc && svc->usetoken(token, account, monotonic());
        },
        seed, o_.shard);
    Cluster* cluster = o_.shard.count > 1 ? store_->cluster() : nullptr;
    if (cluster) {
        cluster->join(o_.shard.index, o_.host, gameport_);
        watch(ep_, cluster->fd(), idcluster, EPOLLIN);
    }
    if (!o_.trustproxy.empty()) {
        sockaddr_storage a{};
        if (!parseaddress(o_.trustproxy, a)) throw std::runtime_error("--trust-proxy needs an address: " + o_.trustproxy);
        trustproxy_ = addresstext(a);
    }
    Accounts accounts;
    accounts.hashof = [this](const std::string& a) { return world_->hashof(a); };
    accounts.create = [this](const std::string& name, const std::string& hash, const std::string& code) {
        return store_->createaccount(name, hash, code);
    };
    accounts.sethash = [this](const std::string& name, const std::string& hash) {
        store_->setpassword(name, hash);
        world_->hashof(name);
    };
    service_ = std::make_unique<Service>(std::move(accounts), [](void* p, size_t n) { randombytes_buf(p, n); },
                                         hashpassword("no such account", o_.quickhash), o_.loginsperminute,
                                         o_.caploopback);
    service_->setsignup(o_.signup);
    if (!o_.cert.empty() || !o_.key.empty()) {
        if (o_.cert.empty() || o_.key.empty()) throw std::runtime_error("--cert and --key go together");
        tls_ = std::make_unique<Tls>(o_.cert, o_.key);
        service_->settls(true);
    }
    svc = service_.get();
    service_->setpage([this] { return world_->standingspage(); });
    if (o_.clock != 0) {
        const double started = monotonic();
        const int64_t from = o_.clock;
        world_->setclock([started, from] { return from + int64_t(monotonic() - started); });
    }
    hasher_ = std::make_unique<Hasher>(efd_, o_.quickhash);

    const std::string shown = o_.host.empty() ? "*" : (o_.host.find(':') != std::string::npos ? "[" + o_.host + "]" : o_.host);
    std::printf("listening service %s:%d game %s:%d\n", shown.c_str(), portof(lservice_), shown.c_str(), gameport_);
    std::fflush(stdout);
    logline(Level::notice, "tidewrack-server started: " + std::string(ispostgres(o_.database) ? "PostgreSQL, " : "") +
            (cluster ? "process " + std::to_string(o_.shard.index) + " of " + std::to_string(o_.shard.count) + ", "
                     : std::string()) +
            std::to_string(world_->playercount()) + " accounts, world tick " +
            std::to_string(world_->worldtick()) + ", a tick every " + std::to_string(o_.tickms) + " ms");

    const double step = o_.tickms / 1000.0;
    double nexttick = monotonic() + step;
    // A turn takes what is ready up to this many: the more each turn handles, the fewer
    // commits per message (one a turn).
    std::vector<epoll_event> events(1024);
    bool running = true;
    int status = 0;
    while (running) {
        ++turn_;
        double now = monotonic();
        int wait = int(std::max(0.0, std::min(nexttick - now, 1.0)) * 1000) + 1;
        int n = epoll_wait(ep_, events.data(), int(events.size()), wait);
        const double turnstart = monotonic();
        if (n < 0 && errno != EINTR) {
            logline(Level::critical, std::string("epoll_wait: ") + strerror(errno));
            break;
        }
        try {
            bool notes = false;
            for (int i = 0; i < n; ++i) {
                const uint64_t id = events[size_t(i)].data.u64;
                const uint32_t what = events[size_t(i)].events;
                if (id == idservice) accept(lservice_, Conn::Kind::Http);
                else if (id == idgame) accept(lgame_, Conn::Kind::Game);
                else if (id == idsignal) {
                    signalfd_siginfo si;
                    while (read(sfd_, &si, sizeof si) == ssize_t(sizeof si)) {
                        if (si.ssi_signo != SIGHUP) running = false;
                        else if (tls_) {
                            // A renewed certificate: new connections get it, open ones keep theirs.
                            std::string why;
                            if (tls_->reload(why)) logline(Level::notice, "TLS certificate and key read again");
                            else logline(Level::error, "TLS certificate not read again, the old one stays: " + why);
                        }
                    }
                } else if (id == idhasher) hashed();
                else if (id == idcluster) notes = true;
                else if (Conn* c = find(id); c && !c->dead) {
                    // Written after the commit below, with everything else of this turn.
                    if (what & EPOLLOUT) pending_.insert(id);
                    if (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readable(*c);
                    if ((what & (EPOLLHUP | EPOLLERR)) && !c->dead) kill(*c);
                }
            }
            // Notes also arrive while the store waits for other answers: look every turn.
            if (cluster) world_->takenotes(notes);
            now = monotonic();
            // The clock catches up after a stall, but a long stall is not replayed in a burst.
            for (int k = 0; k < 10 && now >= nexttick; ++k) {
                world_->tick();
                nexttick += step;
            }
            if (now >= nexttick) nexttick = now + step;
            timeouts(now);
            const double committing = monotonic();
            world_->persist();
            const double done = monotonic();
            commits_.add(done - committing);
            turns_.add(done - turnstart);
        } catch (const std::exception& e) {
            // Nothing may go out that is not on disk (a full disk, a broken database):
            // stop, rather than tell clients what a restart would forget.
            stopunsaved(e.what());
            status = 1;
            break;
        }
        for (uint64_t id : pending_)
            if (Conn* c = find(id); c && !c->dead) flush(*c);
        pending_.clear();
        reap();
        // The sums of repeated log lines go out once their second is over.
        thelog().flush();
    }
    if (status == 0) {
        try {
            world_->persist();
            // Stored first: then the players hear why the session ends.
            for (uint64_t id : pending_)
                if (Conn* c = find(id); c && !c->dead) flush(*c);
            pending_.clear();
            farewell(wire::endsession("The server is shutting down for maintenance."));
        } catch (const std::exception& e) {
            logline(Level::critical, std::string("final save failed: ") + e.what());
            status = 1;
        }
        logline(Level::notice, "tidewrack-server stopped");
    }
    for (auto& [id, c] : conns_) {
        if (c.ssl) SSL_free(c.ssl);
        close(c.fd);
    }
    if (spare_ >= 0) close(spare_);
    hasher_.reset();
    thelog().flush(true);
    return status;
}

} // namespace

int runserver(const Options& o) {
    try {
        Server s(o);
        return s.run();
    } catch (const std::exception& e) {
        logline(Level::critical, std::string("tidewrack-server: ") + e.what());
        thelog().flush(true);
        return 1;
    }
}

} // namespace tw::server
