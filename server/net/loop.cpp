// The event loop on Linux: epoll, signalfd for SIGINT/SIGTERM, an eventfd that the
// hashing thread rings when a password check is done. This file starts the server and
// runs its turns; the rest of the loop is in the files server.h names.

#include "server/net/server.h"

#include "server/log.h"
#include "server/net/sockets.h"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tw::server {

void Server::start() {
    // Blocked before any thread starts (the store's checkpoints, the hashing), so
    // the signals reach only the loop, through the signalfd.
    const sigset_t mask = stopsignals();
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    store_ = openstore(o_.database, o_.data, o_.shard.count > 1 ? o_.shard.index : 0, true);
    if (o_.shard.count > 1 && !store_->cluster())
        throw std::runtime_error("--shard needs --database postgresql://...: the processes share one database");
    connlimit_ = raisefilelimit(maxconnections);
    openports(mask);
    startworld();
    startservice();
    announce();
}

void Server::openports(const sigset_t& mask) {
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
}

void Server::startworld() {
    uint64_t seed = o_.seed;
    if (seed == 0) randombytes_buf(&seed, sizeof seed);
    world_ = std::make_unique<World>(
        *store_, *this,
        [this](const std::string& token, const std::string& account) {
            return service_ && service_->usetoken(token, account, monotonic());
        },
        seed, o_.shard);
    cluster_ = o_.shard.count > 1 ? store_->cluster() : nullptr;
    if (cluster_) {
        cluster_->join(o_.shard.index, o_.host, gameport_);
        watch(ep_, cluster_->fd(), idcluster, EPOLLIN);
    }
    if (o_.clock != 0) {
        const double started = monotonic();
        const int64_t from = o_.clock;
        world_->setclock([started, from] { return from + int64_t(monotonic() - started); });
    }
}

void Server::announce() {
    const std::string shown = o_.host.empty() ? "*" : (o_.host.find(':') != std::string::npos ? "[" + o_.host + "]" : o_.host);
    std::printf("listening service %s:%d game %s:%d\n", shown.c_str(), portof(lservice_), shown.c_str(), gameport_);
    std::fflush(stdout);
    logline(Level::notice, "tidewrack-server started: " + std::string(ispostgres(o_.database) ? "PostgreSQL, " : "") +
            (cluster_ ? "process " + std::to_string(o_.shard.index) + " of " + std::to_string(o_.shard.count) + ", "
                      : std::string()) +
            std::to_string(world_->playercount()) + " accounts, world tick " +
            std::to_string(world_->worldtick()) + ", a tick every " + std::to_string(o_.tickms) + " ms");
}

void Server::dispatch(const epoll_event* events, int n) {
    bool notes = false;
    for (int i = 0; i < n; ++i) {
        const uint64_t id = events[i].data.u64;
        const uint32_t what = events[i].events;
        if (id == idservice) accept(lservice_, Conn::Kind::Http);
        else if (id == idgame) accept(lgame_, Conn::Kind::Game);
        else if (id == idsignal) signals();
        else if (id == idhasher) hashed();
        else if (id == idcluster) notes = true;
        else if (Conn* c = find(id); c && !c->dead) {
            // Written after the commit, with everything else of this turn.
            if (what & EPOLLOUT) pending_.insert(id);
            if (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readable(*c);
            if ((what & (EPOLLHUP | EPOLLERR)) && !c->dead) kill(*c);
        }
    }
    // Notes also arrive while the store waits for other answers: look every turn.
    if (cluster_) world_->takenotes(notes);
}

void Server::advance(double turnstart) {
    const double step = o_.tickms / 1000.0;
    const double now = monotonic();
    // The clock catches up after a stall, but a long stall is not replayed in a burst.
    for (int k = 0; k < 10 && now >= nexttick_; ++k) {
        world_->tick();
        nexttick_ += step;
    }
    if (now >= nexttick_) nexttick_ = now + step;
    timeouts(now);
    const double committing = monotonic();
    world_->persist();
    const double done = monotonic();
    commits_.add(done - committing);
    turns_.add(done - turnstart);
}

void Server::writeout() {
    for (uint64_t id : pending_)
        if (Conn* c = find(id); c && !c->dead) flush(*c);
    pending_.clear();
}

int Server::run() {
    if (sodium_init() < 0) {
        logline(Level::critical, "libsodium cannot start");
        return 1;
    }
    start();
    nexttick_ = monotonic() + o_.tickms / 1000.0;
    // A turn takes what is ready up to this many: the more each turn handles, the fewer
    // commits per message (one a turn).
    std::vector<epoll_event> events(1024);
    int status = 0;
    while (running_) {
        ++turn_;
        const double now = monotonic();
        int wait = int(std::max(0.0, std::min(nexttick_ - now, 1.0)) * 1000) + 1;
        int n = epoll_wait(ep_, events.data(), int(events.size()), wait);
        const double turnstart = monotonic();
        if (n < 0 && errno != EINTR) {
            logline(Level::critical, std::string("epoll_wait: ") + strerror(errno));
            break;
        }
        try {
            dispatch(events.data(), n);
            advance(turnstart);
        } catch (const std::exception& e) {
            // Nothing may go out that is not on disk (a full disk, a broken database):
            // stop, rather than tell clients what a restart would forget.
            stopunsaved(e.what());
            status = 1;
            break;
        }
        writeout();
        reap();
        // The sums of repeated log lines go out once their second is over.
        thelog().flush();
    }
    return stop(status);
}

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
