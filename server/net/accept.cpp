// Accepting connections, and the limits on them: how many in all and from one address,
// a trusted proxy's forwarded addresses, and the time-outs of each connection.

#include "server/net/server.h"

#include "server/log.h"
#include "server/net/sockets.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw::server {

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

void Server::timeouts(double now) {
    if (now - lastcheck_ < 1) return;
    lastcheck_ = now;
    if (now - lastprune_ >= 60) {
        lastprune_ = now;
        limits_.prune(now);
    }
    for (auto& [id, c] : conns_) {
        if (c.dead) continue;
        if (c.wsdone) {
            if (now > c.closeby) kill(c); // its close frame was not taken in time
        } else if (c.kind == Conn::Kind::Http) {
            // A file being sent may take longer, while it drains.
            if (now - c.opened > httplimit && !c.closing) drop(c, "no complete request within 10 s");
            else if (now - (c.file >= 0 ? c.lastin : c.opened) > httplimit * 3)
                drop(c, "the answer was not taken within 30 s");
        } else if (now - c.opened > o_.greeting && !world_->greeted(c.id)) {
            drop(c, "no accepted greeting within " + std::to_string(o_.greeting) + " s");
        } else if (now - c.lastin > o_.silent) {
            drop(c, "no message for " + std::to_string(o_.silent) + " s");
        }
    }
}

} // namespace tw::server
