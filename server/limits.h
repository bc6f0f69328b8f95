#pragma once
// What one address may take of the server: at most so many connections open at
// once (game and account service together) and so many log-ins (password checks)
// a minute. A household or a school behind one router shares an address, so the
// numbers are generous; they stop one machine from holding every connection or
// keeping the password checks busy for everyone else.
//
// An IPv6 client counts by its /64 network (one household gets a whole /64). The
// loopback addresses are not counted unless asked (tests and benchmarks run there).

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <unordered_map>

namespace tw::server {

inline constexpr int maxperaddress = 64;       ///< connections open at once from one address
inline constexpr int maxloginsperminute = 30;  ///< log-ins a minute from one address (bursts of as many)
inline constexpr size_t maxcountedaddresses = 20000; ///< log-in counts kept at most

/// The address an accepted connection counts against: the IPv4 address, or the
/// IPv6 /64 network as text ("2001:db8:1:2::/64"); "" for loopback when it is
/// not counted, and for anything that is neither.
std::string addresskey(const sockaddr_storage& a, bool countloopback);

class AddressLimits {
public:
    /// 0 for either means no limit of that kind.
    AddressLimits(int connections, int loginsperminute) : connections_(connections), logins_(loginsperminute) {}

    /// A connection from `key` wants in: false when the address has its fill.
    /// Each true must be matched by one closed().
    bool opened(const std::string& key);
    void closed(const std::string& key);
    /// A log-in from `key` at `now` (seconds): false when over the rate.
    bool login(const std::string& key, double now);
    /// Forgets the log-in counts that are full again.
    void prune(double now);

    size_t open(const std::string& key) const {
        auto it = open_.find(key);
        return it == open_.end() ? 0 : size_t(it->second);
    }

private:
    struct Bucket {
        double tokens = 0, stamp = 0;
    };
    int connections_, logins_;
    std::unordered_map<std::string, int> open_;
    std::unordered_map<std::string, Bucket> logins_by_;
};

} // namespace tw::server
