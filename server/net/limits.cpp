/*
 * Turns socket addresses into the keys the limits count against, and keeps two counts per key:
 * open connections in a plain map, and log-ins as a token bucket in an AgedTable. opened() and
 * closed() must pair up; login() spends a token after refilling at logins_ per minute, loginwait()
 * reads the same refill without changing anything, and prune() drops buckets that have refilled
 * completely.
 */
#include "server/net/limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace tw::server {

std::string addresskey(const sockaddr_storage& a, bool countloopback) {
    char buf[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET || a.ss_family == AF_INET6) {
        in_addr v4{};
        bool isv4 = a.ss_family == AF_INET;
        const auto& a6 = reinterpret_cast<const sockaddr_in6&>(a);
        if (isv4) v4 = reinterpret_cast<const sockaddr_in&>(a).sin_addr;
        else if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr)) {
            // The last four bytes of a ::ffff:a.b.c.d address hold the IPv4 address, so a mapped
            // client shares the key of a plain IPv4 one.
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
        // Zeroing the low 64 bits keeps the network: 2001:db8:1:2:aa::1 gives "2001:db8:1:2::/64".
        std::memset(net.s6_addr + 8, 0, 8);
        inet_ntop(AF_INET6, &net, buf, sizeof buf);
        return std::string(buf) + "/64";
    }
    return "";
}

bool parseaddress(std::string_view text, sockaddr_storage& out) {
    out = {};
    if (!text.empty() && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    // At INET6_ADDRSTRLEN or more, buf would have no room left for the terminator.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
    char buf[INET6_ADDRSTRLEN];
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = 0;
    auto& a4 = reinterpret_cast<sockaddr_in&>(out);
    if (inet_pton(AF_INET, buf, &a4.sin_addr) == 1) {
        a4.sin_family = AF_INET;
        return true;
    }
    auto& a6 = reinterpret_cast<sockaddr_in6&>(out);
    if (inet_pton(AF_INET6, buf, &a6.sin6_addr) == 1) {
        a6.sin6_family = AF_INET6;
        return true;
    }
    out = {};
    return false;
}

std::string addresskey(std::string_view text, bool countloopback) {
    sockaddr_storage a{};
    return parseaddress(text, a) ? addresskey(a, countloopback) : std::string();
}

bool AddressLimits::opened(const std::string& key) {
    // An empty key or no limit is let in uncounted, and closed() skips it the same way, so the
    // counts stay paired.
    if (key.empty() || connections_ <= 0) return true;
    int& n = open_[key];
    if (n >= connections_) return false;
    ++n;
    return true;
}

void AddressLimits::closed(const std::string& key) {
    if (key.empty() || connections_ <= 0) return;
    auto it = open_.find(key);
    if (it == open_.end()) return;
    if (--it->second <= 0) open_.erase(it);
}

bool AddressLimits::login(const std::string& key, double now) {
    if (key.empty() || logins_ <= 0) return true;
    // Full of addresses (many, each a little): the one counted longest ago goes.
    Bucket& b = logins_by_.touch(key, Bucket{double(logins_), now});
    // With logins_ = 30, ten seconds since the stamp add 5 tokens, capped at 30.
    b.tokens = std::min(double(logins_), b.tokens + (now - b.stamp) * logins_ / 60.0);
    b.stamp = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

double AddressLimits::loginwait(const std::string& key, double now) const {
    if (key.empty() || logins_ <= 0) return 0;
    const Bucket* b = logins_by_.find(key);
    if (!b) return 0;
    const double tokens = b->tokens + (now - b->stamp) * logins_ / 60.0;
    // With 0.5 tokens and logins_ = 30, the wait is 0.5 × 2 = 1 second.
    return tokens >= 1 ? 0 : (1 - tokens) * 60.0 / logins_;
}

void AddressLimits::prune(double now) {
    // A full bucket equals a fresh one from touch(), so dropping it changes no answer.
    logins_by_.prune([&](const Bucket& b) { return b.tokens + (now - b.stamp) * logins_ / 60.0 >= logins_; });
}

} // namespace tw::server
