// The game server connection on a non-blocking socket. Every address the name lookup
// gives is tried in turn (IPv6 and IPv4 alike) until one connects.

#include "platform/net/tcp.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {

namespace {

std::string errortext(int err) { return std::strerror(err); }

/// Small socket options that make a lost server show sooner: a connect gives up after
/// about 15 s of unanswered tries, and data the server never acknowledges for a minute
/// breaks the connection instead of waiting for a quarter of an hour.
void tune(int fd) {
    // TCP_NODELAY sends small writes at once instead of holding them back to gather more.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
#ifdef TCP_SYNCNT
    // Each option is set only where the headers define it; a failed setsockopt is ignored and
    // leaves the default.
    int syns = 3;
    setsockopt(fd, IPPROTO_TCP, TCP_SYNCNT, &syns, sizeof syns);
#endif
#ifdef TCP_USER_TIMEOUT
    unsigned int ms = 60000;
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &ms, sizeof ms);
#endif
}

} // namespace

TcpLink::~TcpLink() { close(); }

// Returns every field to its starting state (socket, addresses still to try, broken reason, unsent
// bytes), so a later open() starts afresh.
void TcpLink::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    connecting_ = false;
    addresses_.clear();
    families_.clear();
    nextaddress_ = 0;
    broken_.clear();
    outbox_.clear();
    outpos_ = 0;
}

void TcpLink::fail(int code, const std::string& reason, std::deque<Event>& out) {
    // Closing first means that when the game handles NetClose, isopen() is already false.
    close();
    Event e;
    e.kind = EventKind::NetClose;
    e.code = code;
    e.text = reason;
    out.push_back(e);
}

void TcpLink::open(const std::string& host, int port, std::deque<Event>& out) {
    close();
    if (port < 1 || port > 65535) {
        fail(1, "no such port: " + std::to_string(port), out);
        return;
    }
    // "[::1]" is how an IPv6 address is often written beside a port.
    std::string name = host;
    // "[::1]" becomes "::1"; "[]" has size 2, is kept and fails the lookup.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    // An embedded NUL would cut the name short at c_str(), so such a host is refused.
    if (name.empty() || name.find('\0') != std::string::npos) {
        fail(1, "no server address", out);
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int r = getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (r != 0) {
        fail(1, r == EAI_SYSTEM ? errortext(errno) : gai_strerror(r), out);
        return;
    }
    // The sockaddr bytes are copied because freeaddrinfo releases the list; they are tried in the
    // resolver's order.
    for (addrinfo* a = found; a; a = a->ai_next) {
        const char* p = reinterpret_cast<const char*>(a->ai_addr);
        addresses_.emplace_back(p, p + a->ai_addrlen);
        families_.push_back(a->ai_family);
    }
    freeaddrinfo(found);
    // This reason stands only when the lookup gave no address; trynext replaces it with the last
    // socket or connect error.
    std::string reason = "no address for " + name;
    if (!trynext(reason)) fail(1, reason, out);
}

bool TcpLink::trynext(std::string& reason) {
    while (nextaddress_ < addresses_.size()) {
        // The index moves past each address before it is tried, so after a failed connect ready()
        // resumes with the next one.
        size_t i = nextaddress_++;
        int fd = ::socket(families_[i], SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            reason = errortext(errno);
            continue;
        }
        tune(fd);
        const auto* sa = reinterpret_cast<const sockaddr*>(addresses_[i].data());
        int r;
        do r = ::connect(fd, sa, socklen_t(addresses_[i].size()));
        while (r < 0 && errno == EINTR);
        // 0 means connected at once, so sending can start; EINPROGRESS means the outcome arrives
        // later as POLLOUT.
        if (r == 0 || errno == EINPROGRESS) {
            fd_ = fd;
            connecting_ = r != 0;
            return true;
        }
        reason = errortext(errno);
        ::close(fd);
    }
    return false;
}

short TcpLink::interest() const {
    if (fd_ < 0) return 0;
    // While connecting only writability matters: it signals that the connect finished, well or
    // not.
    if (connecting_) return POLLOUT;
    short ev = POLLIN;
    if (queued() > 0) ev |= POLLOUT;
    return ev;
}

bool TcpLink::send(const std::string& data, std::string& error) {
    if (fd_ < 0) {
        error = "not connected";
        return false;
    }
    if (!broken_.empty()) {
        error = broken_;
        return false;
    }
    // With 1,000,000 bytes queued, a 50,000-byte send passes maxqueued (1,048,576) and is refused
    // whole.
    if (queued() + data.size() > maxqueued) {
        error = "the server is not taking what is sent";
        return false;
    }
    // Once at least half the buffer is sent, its sent head is erased: 100 bytes with outpos_ 60
    // become 40 bytes at 0.
    if (outpos_ > 0 && outpos_ >= outbox_.size() / 2) {
        outbox_.erase(0, outpos_);
        outpos_ = 0;
    }
    outbox_ += data;
    // During the connect the bytes only wait; ready() flushes them once it succeeds.
    if (!connecting_ && !flush()) {
        error = broken_;
        return false;
    }
    return true;
}

bool TcpLink::flush() {
    while (queued() > 0) {
        ssize_t n = ::send(fd_, outbox_.data() + outpos_, queued(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            outpos_ += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // The connection broke; the next ready() reports it.
        broken_ = errortext(n < 0 ? errno : EPIPE);
        return false;
    }
    outbox_.clear();
    outpos_ = 0;
    return true;
}

void TcpLink::ready(short revents, std::deque<Event>& out) {
    if (fd_ < 0) return;
    if (revents & POLLNVAL) {
        fail(2, "the connection was lost", out);
        return;
    }
    if (connecting_) {
        if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
        int err = 0;
        socklen_t len = sizeof err;
        // SO_ERROR holds the outcome of the background connect; 0 is success.
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
        if (err != 0) {
            std::string reason = errortext(err);
            ::close(fd_);
            fd_ = -1;
            // Only when no resolved address is left is NetClose code 1 reported, with the last
            // error.
            if (!trynext(reason)) fail(1, reason, out);
            return;
        }
        connecting_ = false;
        addresses_.clear();
        families_.clear();
        // A failure here is only kept in broken_ and reported by a later ready().
        flush();
        return;
    }
    if ((revents & POLLOUT) && queued() > 0) flush();

    std::string data;
    bool peerclosed = false;
    std::string error;
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[65536];
        // The limit is checked before each recv, so data may pass maxread by less than one buffer;
        // what stays unread makes poll report the socket again.
        while (data.size() < maxread) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                data.append(buf, size_t(n));
                continue;
            }
            if (n == 0) {
                peerclosed = true;
                break;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) error = errortext(errno);
            break;
        }
    }
    // NetData is pushed before any NetClose, so bytes read just before the close still reach the
    // game.
    if (!data.empty()) {
        Event e;
        e.kind = EventKind::NetData;
        e.text = std::move(data);
        out.push_back(std::move(e));
    }
    // A read error comes before the peer's orderly close, which comes before a failure kept by
    // flush().
    if (!error.empty()) fail(2, error, out);
    else if (peerclosed) fail(0, "", out);
    else if (!broken_.empty()) fail(2, broken_, out);
}

bool TcpLink::pollonce(int timeoutms, std::deque<Event>& out) {
    if (fd_ < 0) return false;
    pollfd p{fd_, interest(), 0};
    int r = ::poll(&p, 1, timeoutms);
    // A timeout (0) and a poll error (negative) both give false and leave the link untouched.
    if (r <= 0) return false;
    ready(p.revents, out);
    return true;
}

} // namespace tw
