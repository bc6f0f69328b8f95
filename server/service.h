#pragma once
// The account service: the four requests the client makes over HTTP before it
// connects to the game, and what they prove. Log-ins are checked against argon2id
// hashes (the checking itself runs off the event loop: see Hasher in loop.cpp); a
// good log-in leaves a cookie, and the address lookup hands out a one-time token
// for the game greeting, bound to the account (not to an address: a client may
// reach the service over ::1 and the game over 127.0.0.1).
//
// Paths (GET, text/plain answers):
//   /zovazeduro/tidewrack2.txt   the host the client used (from Host) and the game port, CR LF ended
//   /ssl/gamein2.php?user=&pass= "1" accepted, "0" wrong name or password, "2" too many failed
//                                 log-ins lately (the client then asks the player to wait)
//   /zovazedurophp/ip.php        a one-time token valid for 60 s, or "none"
//   /                            the public standings page (HTML), or a short text without one;
//                                either way the client's connectivity probe
// Anything else is 404.

#include "server/http.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

namespace tw::server {

inline constexpr double tokenlife = 60;         ///< seconds a token stays good
inline constexpr double cookielife = 600;       ///< seconds a log-in cookie stays good
inline constexpr double loginmemory = 60;       ///< seconds a log-in from an address counts without a cookie
inline constexpr double failwindow = 300;       ///< seconds failed log-ins are counted
inline constexpr int failsperaccount = 5;       ///< failed log-ins of one account in the window
inline constexpr int failsperaddress = 20;      ///< failed log-ins from one address in the window
inline constexpr size_t maxentries = 20000;     ///< tokens, cookies, counted names: each table at most

struct ServiceAnswer {
    std::string response;  ///< the whole HTTP response, when not pending
    bool pending = false;  ///< a password check is needed first
    std::string account, password, hash;
};

class Service {
public:
    /// `hashof` gives an account's stored hash ("" when none); `random` fills bytes.
    Service(std::function<std::string(const std::string&)> hashof, std::function<void(void*, size_t)> random,
            std::string dummyhash);

    /// One request from `remote` (an address text) that reached us at `local`.
    ServiceAnswer handle(const HttpRequest& req, const std::string& remote, const std::string& local, int gameport,
                         double now);
    /// The password check of a pending log-in is done.
    std::string finishlogin(const std::string& account, const std::string& remote, bool ok, double now);

    /// What "/" shows: the public standings page (HTML) from `page`, instead of a short text.
    void setpage(std::function<std::string()> page) { page_ = std::move(page); }

    /// The greeting's check: true when the token is good for `account`. Used up either way.
    bool usetoken(const std::string& token, const std::string& account, double now);

private:
    struct Entry {
        std::string account;
        double until = 0;
    };
    bool limited(const std::string& account, const std::string& remote, double now);
    void failed(const std::string& account, const std::string& remote, double now);
    std::string randomtext();
    void prune(double now);

    std::function<std::string(const std::string&)> hashof_;
    std::function<void(void*, size_t)> random_;
    std::function<std::string()> page_;
    std::string dummyhash_;
    std::unordered_map<std::string, Entry> tokens_, cookies_, lastlogin_;
    std::unordered_map<std::string, std::deque<double>> accountfails_, addressfails_;
    double lastprune_ = 0;
};

} // namespace tw::server
