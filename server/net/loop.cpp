// The event loop on Linux: epoll, signalfd for SIGINT/SIGTERM, an eventfd that the
// hashing thread rings when a password check is done. This file starts the server and
// runs its turns; the rest of the loop is in the files server.h names.

#include "server/net/server.h"

#include "server/log.h"
#include "server/net/sockets.h"
#include "wire/toclient.h"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tw::server {

bool Server::start() {
    // Blocked before any thread starts (the store's checkpoints, the hashing), so
    // the signals reach only the loop, through the signalfd.
    const sigset_t mask = stopsignals();
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    // Two connections: the writer's commits the turns and holds this part's lease (its
    // last transaction must be done before another process may load), the loop's reads.
    const int part = o_.shard.count > 1 ? o_.shard.index : 0;
    std::unique_ptr<Store> writes = openstore(o_.database, o_.data, part, true);
    store_ = openstore(o_.database, o_.data, part, false);
    std::unique_ptr<Store> reads = openstore(o_.database, o_.data, part, false);
    // A process of several hears the others' notes on a fourth, on a thread of its own.
    std::unique_ptr<Store> listens = o_.shard.count > 1 ? openstore(o_.database, o_.data, part, false) : nullptr;
    if (o_.shard.count > 1 && !store_->cluster())
        throw std::runtime_error("--shard needs --database postgresql://...: the processes share one database");
    // Nothing is loaded, and no port opened, before this process runs its part.
    if (!standby(*writes, mask)) return false;
    // A process of several listens before it loads the world: a note sent while it
    // loads is read afterwards, none falls between.
    if (listens && listens->cluster()) listens->cluster()->listen();
    connlimit_ = raisefilelimit(maxconnections);
    openports(mask);
    startworld(*writes, listens.get());
    if (cluster_) listener_ = std::make_unique<Listener>(std::move(listens), nfd_);
    writer_ = std::make_unique<Writer>(std::move(writes), wfd_);
    reader_ = std::make_unique<Reader>(std::move(reads), rfd_);
    world_->onread([this](Reader::Job job, Reader::Failed failed) { reader_->ask(std::move(job), std::move(failed)); });
    startservice();
    announce();
    return true;
}

void Server::openports(const sigset_t& mask) {
    spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ep_ = epoll_create1(EPOLL_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    sfd_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    efd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wfd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    rfd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    nfd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    lservice_ = listenon(o_.host, o_.serviceport);
    lgame_ = listenon(o_.host, o_.gameport);
    gameport_ = portof(lgame_);
    watch(ep_, lservice_, idservice, EPOLLIN);
    watch(ep_, lgame_, idgame, EPOLLIN);
    watch(ep_, sfd_, idsignal, EPOLLIN);
    watch(ep_, efd_, idhasher, EPOLLIN);
    watch(ep_, wfd_, idwriter, EPOLLIN);
    watch(ep_, rfd_, idreader, EPOLLIN);
    watch(ep_, nfd_, idcluster, EPOLLIN);
}

void Server::startworld(Store& writes, Store* listens) {
    uint64_t seed = o_.seed;
    if (seed == 0) randombytes_buf(&seed, sizeof seed);
    world_ = std::make_unique<World>(
        *store_, *this,
        [this](const std::string& token, const std::string& account) {
            return service_ && service_->usetoken(token, account, monotonic());
        },
        seed, o_.shard, &writes);
    cluster_ = o_.shard.count > 1 ? store_->cluster() : nullptr;
    if (Cluster* c = cluster_ && listens ? listens->cluster() : nullptr) {
        c->join(o_.shard.index, o_.host, gameport_);
        if (Cluster* w = writes.cluster()) c->sameprocess(*w);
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
        else if (id == idwriter) written();
        else if (id == idreader) answered();
        else if (id == idcluster) notes = true;
        else if (Conn* c = find(id); c && !c->dead) {
            // Written after the commit, with everything else of this turn.
            if (what & EPOLLOUT) pending_.insert(id);
            if (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readable(*c);
            if ((what & (EPOLLHUP | EPOLLERR)) && !c->dead) kill(*c);
        }
    }
    if (!cluster_) return;
    Listener::News heard;
    if (notes) heard = listener_->take();
    // Its connection was away: who is online elsewhere is read again.
    if (heard.back) world_->rejoin();
    // Every turn, notes or not: the world follows the others' clock.
    world_->hear(heard.notes);
}

void Server::advance(double turnstart) {
    const double step = o_.tickms / 1000.0;
    const double now = monotonic();
    // The clock catches up after a stall, but a long stall is not replayed in a burst.
    for (int k = 0; k < 10 && now >= nexttick_; ++k) {
        world_->starttick();
        nexttick_ += step;
    }
    if (now >= nexttick_) nexttick_ = now + step;
    // Each player at its own point of the tick's second: the players are run a slice a
    // turn over the first part of it, never all at once.
    world_->tickplayers((now - (nexttick_ - step)) / (step * spread));
    timeouts(now);
    // The commit runs on the writer's thread; this turn's replies wait for it.
    if (writer_->idle()) submit();
    turns_.add(monotonic() - turnstart);
}

void Server::submit() {
    std::optional<Batch> b = world_->collect();
    if (!b) {
        // Nothing to store, nothing being stored: whatever was said rests on disk.
        release(submitted_ + 1);
        return;
    }
    b->seq = ++submitted_;
    writer_->write(std::move(*b));
}

void Server::written() {
    uint64_t n;
    [[maybe_unused]] ssize_t r = read(wfd_, &n, sizeof n);
    take(writer_->news());
}

void Server::answered() {
    for (Reader::Answer& a : reader_->answers()) a();
}

void Server::take(Writer::News n) {
    // Lost and back again before the loop looked: nobody waited, but the host hears of it.
    if (n.lost > 0 && !waiting_ && !n.waiting.value_or(false))
        logline(Level::error, "the database connection was lost for a moment and came back at once");
    if (n.waiting) tellwaiting(*n.waiting);
    if (n.failed) throw std::runtime_error(*n.failed);
    if (!n.committed) return;
    if (waiting_) tellwaiting(false);
    commits_.add(n.seconds);
    world_->committed();
    release(*n.committed);
}

void Server::settle() {
    if (!writer_->idle()) take(writer_->wait());
}

void Server::tellwaiting(bool on) {
    if (on == waiting_) return;
    waiting_ = on;
    logline(on ? Level::error : Level::notice,
            on ? "the database connection was lost: the turns wait for it" : "the database is back: the turns go on");
    const std::string words = wire::says(on ? "The server lost its database for a moment and waits for it.  "
                                              "Nothing you were told is lost.  Please wait."
                                            : "The server has its database back.  Play goes on.");
    for (auto& [id, c] : conns_)
        if (c.kind == Conn::Kind::Game && world_->greeted(id)) urgent(c, words);
    writeout();
}

void Server::writeout() {
    // The newest first: a line to thousands of players goes out over a few turns, and
    // the replies of the turns meanwhile do not wait behind it.
    if (!pending_.empty()) {
        outq_.emplace_back(pending_.begin(), pending_.end());
        pending_.clear();
    }
    const double until = monotonic() + writebudget;
    size_t n = 0;
    while (!outq_.empty()) {
        std::vector<uint64_t>& group = outq_.back();
        if (group.empty()) {
            outq_.pop_back();
            continue;
        }
        if (++n % 64 == 0 && monotonic() > until) break;
        if (Conn* c = find(group.back()); c && !c->dead) flush(*c);
        group.pop_back();
    }
}

int Server::run() {
    if (sodium_init() < 0) {
        logline(Level::critical, "libsodium cannot start");
        return 1;
    }
    if (!start()) {
        logline(Level::notice, "tidewrack-server stopped while standing by");
        thelog().flush(true);
        return 0;
    }
    nexttick_ = monotonic() + o_.tickms / 1000.0;
    // A turn takes what is ready up to this many: the more each turn handles, the fewer
    // commits per message (one a turn).
    std::vector<epoll_event> events(1024);
    int status = 0;
    while (running_) {
        const double now = monotonic();
        int wait = int(std::max(0.0, std::min(nexttick_ - now, 1.0)) * 1000) + 1;
        if (world_->ticking()) wait = std::min(wait, slicems);
        if (!outq_.empty()) wait = 0;
        int n = epoll_wait(ep_, events.data(), int(events.size()), wait);
        const double turnstart = monotonic();
        if (n < 0 && errno != EINTR) {
            logline(Level::critical, std::string("epoll_wait: ") + strerror(errno));
            break;
        }
        try {
            dispatch(events.data(), n);
            advance(turnstart);
        } catch (const ConnectionLost& e) {
            // The loop's own connection broke; the turns' commits wait in the writer
            // meanwhile. Taken up again within the writer's patience.
            logline(Level::error, std::string("the loop's ") + e.what() + ": connecting again");
            bool back = false;
            for (double end = monotonic() + 60; !back && monotonic() < end; usleep(back ? 0 : 250000))
                back = store_->reconnect();
            if (!back) {
                stopunsaved(e.what());
                status = 1;
                break;
            }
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
