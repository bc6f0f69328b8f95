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
#include <stdexcept>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tw::server {

inline constexpr int maxperaddress = 64;       ///< connections open at once from one address
inline constexpr int maxloginsperminute = 30;  ///< log-ins a minute from one address (bursts of as many)
inline constexpr size_t maxcountedaddresses = 20000; ///< log-in counts kept at most

/// A table of at most `cap` entries, the one touched longest ago leaving first when a
/// new one needs room: a flood pushes out old entries one by one and never lifts every
/// limit at once. No lookup adds an entry; only touch() does.
template <class V> class AgedTable {
public:
    explicit AgedTable(size_t cap) : cap_(cap) {}

    V* find(std::string_view key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->value;
    }
    const V* find(std::string_view key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->value;
    }
    /// The entry of `key`, made (with `fresh`) when missing; it becomes the newest.
    V& touch(std::string_view key, const V& fresh = V{}) {
        if (auto it = index_.find(key); it != index_.end()) {
            order_.splice(order_.end(), order_, it->second);
            return it->second->value;
        }
        if (cap_ == 0) throw std::logic_error("AgedTable without room");
        while (order_.size() >= cap_) {
            index_.erase(order_.front().key);
            order_.pop_front();
        }
        order_.push_back(Node{std::string(key), fresh});
        auto last = std::prev(order_.end());
        index_.emplace(std::string_view(last->key), last);
        return last->value;
    }
    void erase(std::string_view key) {
        if (auto it = index_.find(key); it != index_.end()) {
            order_.erase(it->second);
            index_.erase(it);
        }
    }
    /// Removes every entry for which stale(value) holds.
    template <class F> void prune(F stale) {
        for (auto it = order_.begin(); it != order_.end();) {
            if (stale(it->value)) {
                index_.erase(std::string_view(it->key));
                it = order_.erase(it);
            } else {
                ++it;
            }
        }
    }
    /// Calls f(key, value) for every entry, oldest first.
    template <class F> void each(F f) {
        for (auto& n : order_) f(std::string_view(n.key), n.value);
    }
    size_t size() const { return order_.size(); }

private:
    struct Node {
        std::string key;
        V value;
    };
    size_t cap_;
    std::list<Node> order_; ///< oldest first
    std::unordered_map<std::string_view, typename std::list<Node>::iterator> index_;
};

/// Reads an IPv4 or IPv6 address written as text (an IPv6 one possibly in brackets).
bool parseaddress(std::string_view text, sockaddr_storage& out);

/// addresskey() of an address written as text; "" when it is not one (or is loopback
/// and not counted).
std::string addresskey(std::string_view text, bool countloopback);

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
    /// Seconds until `key` may log in again (0 when it may now).
    double loginwait(const std::string& key, double now) const;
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
    AgedTable<Bucket> logins_by_{maxcountedaddresses};
};

} // namespace tw::server
