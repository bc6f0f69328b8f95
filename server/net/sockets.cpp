// Listening sockets, addresses as text, epoll registration and the descriptor limit.

#include "server/net/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace tw::server {

// Seconds on the steady clock, which never jumps when the wall clock is set; only the difference
// between two readings means anything.
double monotonic() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string addresstext(const sockaddr_storage& a) {
    // The text stays "?" when the family is neither IPv4 nor IPv6.
    char buf[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, buf, sizeof buf);
    } else if (a.ss_family == AF_INET6) {
        const auto& a6 = reinterpret_cast<const sockaddr_in6&>(a);
        // An IPv4 client reaching a dual-stack socket arrives as ::ffff:a.b.c.d; its last four
        // bytes are printed as plain IPv4, so that client reads the same whichever socket it came
        // in on.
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
    // Any family other than IPv4 is read as IPv6.
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port);
}

int listenon(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    // With no host, ask for the IPv6 wildcard first, since one dual-stack socket takes IPv4 as
    // well; where that cannot resolve, retry with IPv4 only.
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
    // The first address that both binds and listens wins; `why` keeps the errno text of the last
    // failure for the error.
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

void watch(int ep, int fd, uint64_t id, uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    // The event carries the caller's id rather than the descriptor, so the loop gets its own key
    // back.
    ev.data.u64 = id;
    if (epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) != 0) throw std::runtime_error(std::string("epoll: ") + strerror(errno));
}

// Returns how many connections fit. For example, wanted 10000 with a hard maximum of 4096: the
// soft limit is raised to 4096, which is under 10064, so 4032 comes back. A limit of 128 or less
// still returns 64, and a failed getrlimit returns wanted unchanged.
size_t raisefilelimit(size_t wanted) {
    // Every connection is a descriptor: ask for as many as the system allows us, and
    // keep some back for the database, the log and the spare.
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return wanted;
    rlim_t want = rlim_t(wanted) + 256;
    if (rl.rlim_max != RLIM_INFINITY && want > rl.rlim_max) want = rl.rlim_max;
    if (rl.rlim_cur < want) {
        rl.rlim_cur = want;
        setrlimit(RLIMIT_NOFILE, &rl);
        getrlimit(RLIMIT_NOFILE, &rl);
    }
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < rlim_t(wanted) + 64)
        return rl.rlim_cur > 128 ? size_t(rl.rlim_cur - 64) : 64;
    return wanted;
}

} // namespace tw::server
