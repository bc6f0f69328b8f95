/*
 * Turns a peer's address into the key it is counted under, and keeps two per-key limits: how many
 * connections are open at once, and a token bucket of log-ins. An empty key or a limit of 0 skips
 * all counting, so opened, closed and login then always allow. Each opened() that returns true
 * needs one closed() with the same key, or the count for that key never drops. The log-in map
 * holds at most maxcountedaddresses entries. prune() drops buckets that have refilled, because a
 * new bucket starts full and would act the same.
 */
#include "server/limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace tw::server {

std::string addresskey(const sockaddr_storage& a, bool countloopback) {
    char buf[INET6_ADDRSTRLEN] = "";
    // Any other family gives the empty key, which the limit methods never count.
    if (a.ss_family == AF_INET || a.ss_family == AF_INET6) {
        in_addr v4{};
        bool isv4 = a.ss_family == AF_INET;
        const auto& a6 = reinterpret_cast<const sockaddr_in6&>(a);
        // An IPv4-mapped IPv6 address (::ffff:a.b.c.d from a dual-stack socket) is counted as its
        // IPv4 address, so both socket kinds share one key.
        if (isv4) v4 = reinterpret_cast<const sockaddr_in&>(a).sin_addr;
        else if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr)) {
            std::memcpy(&v4, a6.sin6_addr.s6_addr + 12, 4);
            isv4 = true;
        }
        if (isv4) {
            if (!countloopback && (ntohl(v4.s_addr) >> 24) == 127) return "";
            inet_ntop(AF_INET, &v4, buf, sizeof buf);
            return buf;
        }
        if (!countloopback && IN6_IS_ADDR_LOOPBACK(&a6.sin6_addr)) return "";
        in6_addr net = a6.sin6_addr;
        // Zeroing the low 64 bits makes every host in one /64 share a key, e.g.
        // 2001:db8:1:2:aaaa::1 becomes "2001:db8:1:2::/64".
        std::memset(net.s6_addr + 8, 0, 8);
        inet_ntop(AF_INET6, &net, buf, sizeof buf);
        return std::string(buf) + "/64";
    }
    return "";
}

bool AddressLimits::opened(const std::string& key) {
    if (key.empty() || connections_ <= 0) return true;
    // operator[] creates a zero count for a new key, which the next check then compares.
    int& n = open_[key];
    if (n >= connections_) return false;
    ++n;
    return true;
}

void AddressLimits::closed(const std::string& key) {
    if (key.empty() || connections_ <= 0) return;
    auto it = open_.find(key);
    if (it == open_.end()) return;
    // Erasing at zero keeps open_ holding only addresses that have connections.
    if (--it->second <= 0) open_.erase(it);
}

bool AddressLimits::login(const std::string& key, double now) {
    if (key.empty() || logins_ <= 0) return true;
    auto it = logins_by_.find(key);
    if (it == logins_by_.end()) {
        // Full of unknown addresses (many addresses, each a little): the ones that
        // are full again go, and if none are, the new one is not counted. The
        // failed-log-in limits of the service still hold for it.
        if (logins_by_.size() >= maxcountedaddresses) prune(now);
        if (logins_by_.size() >= maxcountedaddresses) return true;
        // A new address starts with a full bucket of logins_ tokens, so it may burst that many
        // log-ins at once.
        it = logins_by_.emplace(key, Bucket{double(logins_), now}).first;
    }
    Bucket& b = it->second;
    // Refill is logins_/60 tokens a second, capped at logins_; with 30 a minute, an empty bucket
    // has 5 tokens 10 s later.
    b.tokens = std::min(double(logins_), b.tokens + (now - b.stamp) * logins_ / 60.0);
    b.stamp = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

void AddressLimits::prune(double now) {
    std::erase_if(logins_by_, [&](const auto& kv) {
        return kv.second.tokens + (now - kv.second.stamp) * logins_ / 60.0 >= logins_;
    });
}

} // namespace tw::server
