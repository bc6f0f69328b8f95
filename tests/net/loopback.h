#pragma once
// Loopback peers for the network tests: a listening socket on 127.0.0.1 (or on both
// 127.0.0.1 and ::1 where the machine has IPv6), with blocking helpers bounded in time.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace twtest {

class Listener {
public:
    /// Listens on a free port: IPv6 and IPv4 together when `dual` and the machine can.
    explicit Listener(bool dual = false) {
        if (dual) {
            fd_ = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd_ >= 0) {
                int off = 0, one = 1;
                setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
                setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
                sockaddr_in6 a{};
                a.sin6_family = AF_INET6;
                a.sin6_addr = in6addr_any;
                if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0) {
                    socklen_t n = sizeof a;
                    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
                    port_ = ntohs(a.sin6_port);
                    v6_ = true;
                    return;
                }
                close(fd_);
                fd_ = -1;
            }
        }
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }
    bool ipv6() const { return v6_; }
    int fd() const { return fd_; }

    /// The next connection, waiting at most `ms`; -1 when none came.
    int accept(int ms = 5000) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return -1;
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_ = -1;
    int port_ = 0;
    bool v6_ = false;
};

/// A port on 127.0.0.1 that nothing listens on (just closed).
inline int closedport() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

/// Reads from `fd` until `want` bytes came, the peer closed, or `ms` passed.
inline std::string readsome(int fd, size_t want, int ms = 5000) {
    std::string r;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (r.size() < want) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        r.append(buf, size_t(n));
    }
    return r;
}

inline void sendall(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += size_t(n);
    }
}

} // namespace twtest
