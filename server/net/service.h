#pragma once
// The account service: the requests the client makes over HTTP before it connects to
// the game, the sign-up and password pages, and what they prove. Passwords are
// checked against argon2id hashes and new ones hashed off the event loop (see Hasher
// in loop.cpp); a good log-in leaves a cookie, and the address lookup hands out a
// one-time token for the game greeting to the holder of that cookie only, bound to the
// account (not to an address: a client may reach the service over ::1 and the game
// over 127.0.0.1).
//
// Paths (text/plain answers: a code, then maybe CR LF and one sentence for the player):
//   /zovazeduro/tidewrack2.txt   the host the client used (from Host) and the game port, CR LF ended
//   /ssl/gamein2.php?user=&pass= "1" accepted, "0" wrong name or password, "2" CR LF SECONDS: too
//                                 many failed log-ins lately, wait that long; "3" CR LF REASON:
//                                 refused for another reason
//   /zovazedurophp/ip.php        a one-time token valid for 60 s for the cookie's account, or "none"
//   /signup.php?user=&pass=&code= "1" the account is made, "0" CR LF REASON refused
//   /password.php?user=&pass=&new= "1" the password is changed, "0" CR LF REASON refused
//   /signup, /password            the same as HTML forms (GET shows, POST sends)
//   /health                      "ok" (200): the loop that answers is turning
//   /                            the public standings page (HTML), or a short text without one;
//                                either way the client's connectivity probe
// Anything else is 404.
//
// Limits, each checked before anything is stored or looked up for the request:
// failed log-ins per account and address, per address, and per account (an account
// under attack is tried only from addresses that have not failed lately); password
// checks per address a minute; address lookups per address a minute; sign-ups per
// address an hour. An IPv6 address counts by its /64 network everywhere. Every table
// is bounded, and when full the entry touched longest ago leaves.

#include "server/rules/accountname.h"
#include "server/net/http.h"
#include "server/net/limits.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tw::server {

inline constexpr double tokenlife = 60;         ///< seconds a token stays good
inline constexpr double cookielife = 600;       ///< seconds a log-in cookie stays good
inline constexpr double failwindow = 300;       ///< seconds failed log-ins are counted
inline constexpr int failsperpair = 5;          ///< failed log-ins of one account from one address
inline constexpr int failsperaddress = 20;      ///< failed log-ins from one address
inline constexpr int failsperaccount = 10;      ///< failed log-ins of one account before it is under attack
inline constexpr int lookupsperminute = 30;     ///< address lookups a minute from one address
inline constexpr int signupsperhour = 5;        ///< accounts made from one address an hour (bursts of as many)
inline constexpr size_t maxentries = 20000;     ///< tokens, cookies, counted names: each table at most
inline constexpr size_t minpassword = 6;        ///< bytes in a new password, at least
inline constexpr size_t maxpassword = 256;      ///< bytes in a password, at most

enum class SignupMode { Closed, Invite, Open };

/// The account store as the service sees it.
struct Accounts {
    /// The stored hash of an account ("" when there is none). May throw.
    std::function<std::string(const std::string&)> hashof;
    /// Makes an account with that hash, using up the invite code when one is given,
    /// all or nothing. May throw.
    std::function<NewAccount(const std::string& name, const std::string& hash, const std::string& code)> create;
    /// Sets the hash of an existing account. May throw.
    std::function<void(const std::string& name, const std::string& hash)> sethash;
    /// True when whoever runs the work reads and writes the accounts itself, off its
    /// loop: the service then calls none of the above. It leaves PasswordWork::lookup
    /// set for the read (the answer goes to looked()), and finish() takes what
    /// PasswordWork::stores() asked for from the work's `made`, `stored` and `storefailed`.
    bool offloop = false;
};

/// Password work for the hashing thread, then Service::finish.
struct PasswordWork {
    enum class Kind { None, Login, Signup, Change } kind = Kind::None;
    bool page = false;       ///< asked for from the HTML form: the answer is a page
    std::string account;     ///< as the player wrote it (a valid name)
    bool known = false;      ///< the account exists (else `hash` is the dummy, never accepted)
    std::string password;    ///< checked against `hash` (log-in, change)
    std::string hash;
    std::string newpassword; ///< hashed into `newhash` (sign-up, change)
    std::string code;        ///< the invite code of a sign-up
    std::string address;     ///< the player's address
    bool lookup = false;     ///< the account is still to be read (Accounts::offloop), then Service::looked
    // Filled off the loop:
    bool ok = false;         ///< the password matched (a sign-up has none to match)
    std::string newhash;
    // With Accounts::offloop, what storing the work gave, for Service::finish:
    std::optional<NewAccount> made; ///< a sign-up's account
    bool stored = false;     ///< a changed password is stored
    bool storefailed = false; ///< the store could not do it

    /// After the hashing: true when the work writes to the accounts (a sign-up to make,
    /// a password to change).
    bool stores() const {
        return ok && ((kind == Kind::Signup && !newhash.empty()) || (kind == Kind::Change && known));
    }
};

struct ServiceAnswer {
    std::string response;    ///< the whole HTTP response, when no work is waiting
    PasswordWork work;       ///< a password check or hash is needed first
    bool pending() const { return work.kind != PasswordWork::Kind::None; }
};

/// Where a request came from.
struct Client {
    std::string address; ///< the player's address as text (the peer's, or a trusted proxy's X-Forwarded-For)
    bool secure = false; ///< it came over TLS
};

class Service {
public:
    /// `random` fills bytes; `dummyhash` is checked for names without an account, so
    /// they cost what a real one does. Log-ins a minute from one address: `loginsperminute`
    /// (0 for no limit); `countloopback` limits loopback addresses too.
    Service(Accounts accounts, std::function<void(void*, size_t)> random, std::string dummyhash,
            int loginsperminute = maxloginsperminute, bool countloopback = false);

    /// One request that reached us at `local`.
    ServiceAnswer handle(const HttpRequest& req, const Client& from, const std::string& local, int gameport,
                         double now);
    /// The account of a work that waited for its lookup, read: `hash` "" when there is
    /// none, nothing when the store could not say. The response, or the work to do now.
    ServiceAnswer looked(PasswordWork w, const std::optional<std::string>& hash, double now);
    /// The password work of a pending answer is done: the response.
    std::string finish(PasswordWork& w, double now);
    /// The answer when the work cannot even wait its turn (too many waiting).
    std::string busy(const PasswordWork& w);

    /// What "/" shows: the public standings page (HTML), instead of a short text.
    void setpage(std::function<std::string()> page) { page_ = std::move(page); }
    void setsignup(SignupMode m) { signup_ = m; }
    /// With TLS on, passwords over plain HTTP are refused.
    void settls(bool on) { tls_ = on; }

    /// The greeting's check: true when the token is good for `account`. Used up either way.
    bool usetoken(const std::string& token, const std::string& account, double now);

    /// Refusals by cause since the start, for the metrics.
    struct Refusals {
        uint64_t locked = 0, rate = 0, badname = 0, badtext = 0, plain = 0, signup = 0, lookups = 0;
    };
    const Refusals& refusals() const { return refused_; }

private:
    struct Fails {
        int count = 0;
        double since = 0; ///< the first failure of the window
    };
    struct Entry {
        std::string account;
        double until = 0;
        std::string token; ///< a cookie's latest token
    };
    struct Bucket {
        double tokens = 0, stamp = 0;
    };

    ServiceAnswer login(const Target& t, const Client& from, double now);
    ServiceAnswer signup(const Target& t, const Client& from, bool page, double now);
    ServiceAnswer change(const Target& t, const Client& from, bool page, double now);
    std::string lookup(const HttpRequest& req, const Client& from, double now);
    /// Reads the work's account now, or leaves it to be read off the loop.
    ServiceAnswer account(PasswordWork w, double now);
    std::string signuprefusal(const PasswordWork& w, const std::string& why);
    std::string changerefusal(const PasswordWork& w, const std::string& why);
    /// Seconds until a log-in of `account` from `key` is checked again; 0 when it may be now.
    double locked(const std::string& folded, const std::string& key, double now);
    void failed(const std::string& folded, const std::string& key, double now);
    bool take(AgedTable<Bucket>& t, const std::string& key, double perminute, double burst, double now, double& wait);
    std::string randomtext();
    void prune(double now);
    std::string ratekey(const std::string& address) const { return addresskey(address, countloopback_); }

    Accounts accounts_;
    std::function<void(void*, size_t)> random_;
    std::function<std::string()> page_;
    std::string dummyhash_;
    int loginsperminute_;
    bool countloopback_;
    SignupMode signup_ = SignupMode::Closed;
    bool tls_ = false;
    AgedTable<Entry> tokens_{maxentries}, cookies_{maxentries};
    AgedTable<Fails> pairfails_{maxentries}, addressfails_{maxentries}, accountfails_{maxentries};
    AgedTable<Bucket> checks_{maxentries}, lookups_{maxentries}, signups_{maxentries};
    double lastprune_ = 0;
    Refusals refused_;
};

/// The sign-up and password pages. `message` (may be "") is announced to a screen
/// reader; `done` says the request went through.
std::string signuppage(SignupMode mode, const std::string& message, bool done, const std::string& name);
std::string passwordpage(const std::string& message, bool done, const std::string& name);

} // namespace tw::server
