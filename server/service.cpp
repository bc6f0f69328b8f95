/*
 * Serves the client's HTTP requests before it joins the game and keeps the state linking them:
 * log-in cookies, the last log-in per address, one-time tokens and failure times. A log-in takes
 * two calls: handle returns a pending answer with the name, password and hash, the caller checks
 * the password, and finishlogin either counts a failure or sets a cookie. The address lookup turns
 * that cookie or a recent log-in into a token, which usetoken consumes once.
 */
#include "server/service.h"

#include <cctype>

namespace tw::server {

namespace {

// Names are counted and compared in lower case. The unsigned char cast keeps std::tolower defined
// for bytes above 127.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string text(std::string_view body, std::string_view extra = {}) { return httpresponse(200, body, extra); }

template <class Map> void cap(Map& m) {
    // Past the bound after pruning means a flood: forget the lot rather than grow.
    if (m.size() > maxentries) m.clear();
}

} // namespace

Service::Service(std::function<std::string(const std::string&)> hashof, std::function<void(void*, size_t)> random,
                 std::string dummyhash)
    : hashof_(std::move(hashof)), random_(std::move(random)), dummyhash_(std::move(dummyhash)) {}

// Each of the 18 random bytes gives two characters of the 64-character alphabet, one from its low
// six bits and one from bits 2 to 7. The 36 characters are then cut to 32.
std::string Service::randomtext() {
    unsigned char bytes[18];
    random_(bytes, sizeof bytes);
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b & 63];
        out += digits[(b >> 2) & 63];
    }
    return out.substr(0, 32);
}

// Runs at most once a second. Expired entries go. Failure times older than 300 s leave the front
// of each queue, and queues left empty are erased.
void Service::prune(double now) {
    if (now - lastprune_ < 1) return;
    lastprune_ = now;
    for (auto* m : {&tokens_, &cookies_, &lastlogin_})
        std::erase_if(*m, [&](const auto& kv) { return kv.second.until < now; });
    for (auto* m : {&accountfails_, &addressfails_})
        for (auto it = m->begin(); it != m->end();) {
            while (!it->second.empty() && it->second.front() < now - failwindow) it->second.pop_front();
            it = it->second.empty() ? m->erase(it) : std::next(it);
        }
}

// Each count first trims expired times, and a key never seen counts 0 without being added. For
// example, five failures for Bob within 300 s make his sixth try answer "2" with no password
// check.
bool Service::limited(const std::string& account, const std::string& remote, double now) {
    auto count = [&](auto& m, const std::string& key) -> size_t {
        auto it = m.find(key);
        if (it == m.end()) return 0;
        while (!it->second.empty() && it->second.front() < now - failwindow) it->second.pop_front();
        return it->second.size();
    };
    return count(accountfails_, lower(account)) >= size_t(failsperaccount) ||
           count(addressfails_, remote) >= size_t(failsperaddress);
}

// Each queue keeps only its newest limit times, which is all that the test in limited needs.
void Service::failed(const std::string& account, const std::string& remote, double now) {
    auto add = [&](auto& m, const std::string& key, int limit) {
        auto& q = m[key];
        q.push_back(now);
        while (q.size() > size_t(limit)) q.pop_front();
        cap(m);
    };
    add(accountfails_, lower(account), failsperaccount);
    add(addressfails_, remote, failsperaddress);
}

ServiceAnswer Service::handle(const HttpRequest& req, const std::string& remote, const std::string& local,
                              int gameport, double now) {
    prune(now);
    ServiceAnswer a;
    if (req.method != "GET" && req.method != "HEAD") {
        a.response = httpresponse(405, "Only GET is served here.\r\n");
        return a;
    }
    Target t;
    if (!splittarget(req.target, t)) {
        a.response = httpresponse(400, "Bad request.\r\n");
        return a;
    }
    if (t.path == "/zovazeduro/tidewrack2.txt") {
        std::string host = hostonly(req.host);
        if (host.empty()) host = local;
        a.response = text(host + "\r\n" + std::to_string(gameport) + "\r\n");
    } else if (t.path == "/ssl/gamein2.php") {
        const std::string user = t.query.count("user") ? t.query["user"] : std::string();
        std::string pass = t.query.count("pass") ? t.query["pass"] : std::string();
        if (limited(user, remote, now)) {
            a.response = text("2");
            return a;
        }
        // Empty and over-long names are never looked up. The NUL marker makes finishlogin count a
        // failure even if the check against the dummy hash passes.
        std::string hash = user.empty() || user.size() > 64 ? std::string() : hashof_(user);
        a.pending = true;
        a.account = user;
        a.password = std::move(pass);
        // An unknown name costs the same check as a known one.
        a.hash = hash.empty() ? dummyhash_ : hash;
        if (hash.empty()) a.account.insert(0, 1, '\0'); // marks "never accept"
    } else if (t.path == "/zovazedurophp/ip.php") {
        // The cookie wins when it is known and unexpired. Otherwise a log-in from this same
        // address in the last 60 s stands in for it.
        std::string account;
        std::string cookie = cookievalue(req.cookie, "twlogin");
        if (auto it = cookies_.find(cookie); !cookie.empty() && it != cookies_.end() && it->second.until >= now)
            account = it->second.account;
        else if (auto l = lastlogin_.find(remote); l != lastlogin_.end() && l->second.until >= now)
            account = l->second.account;
        if (account.empty()) {
            a.response = text("none");
            return a;
        }
        std::string token = randomtext();
        tokens_[token] = {account, now + tokenlife};
        cap(tokens_);
        a.response = text(token);
    } else if (t.path == "/") {
        a.response = page_ ? httpresponse(200, page_(), {}, "text/html; charset=utf-8")
                           : text("Tidewrack 2 account service.\r\n");
    } else {
        a.response = httpresponse(404, "Not found.\r\n");
    }
    return a;
}

std::string Service::finishlogin(const std::string& account, const std::string& remote, bool ok, double now) {
    // A failure is counted under the name without its marker. Success gives a cookie good for 600
    // s, which matches its Max-Age, and remembers the address for 60 s.
    const bool unknown = !account.empty() && account[0] == '\0';
    if (unknown || !ok) {
        failed(unknown ? account.substr(1) : account, remote, now);
        return text("0");
    }
    std::string cookie = randomtext();
    cookies_[cookie] = {account, now + cookielife};
    cap(cookies_);
    lastlogin_[remote] = {account, now + loginmemory};
    cap(lastlogin_);
    return text("1", "Set-Cookie: twlogin=" + cookie + "; Path=/; HttpOnly; Max-Age=600\r\n");
}

bool Service::usetoken(const std::string& token, const std::string& account, double now) {
    auto it = tokens_.find(token);
    if (it == tokens_.end()) return false;
    // The token is erased before its expiry and account are checked, so it works at most once,
    // even when it is refused.
    Entry e = it->second;
    tokens_.erase(it);
    return e.until >= now && lower(e.account) == lower(account);
}

} // namespace tw::server
