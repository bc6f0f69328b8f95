/*
 * Answers the account service's HTTP requests and builds its HTML forms. handle routes by path,
 * merges POST form fields into the query, checks UTF-8, then sends log-ins, sign-ups and password
 * changes through TLS, lockout and token-bucket checks. Those requests pass through account and
 * looked, which return a PasswordWork for the caller to hash; finish completes it by recording a
 * failure, setting a cookie, creating an account or storing a hash. lookup trades a twlogin cookie
 * for a one-use token that usetoken consumes. The failure, bucket, cookie and token tables are
 * aged tables, trimmed by prune at most once a second.
 */
#include "server/net/service.h"

#include "server/rules/accountname.h"
#include "server/rules/standings.h"

#include <cmath>

namespace tw::server {

namespace {

std::string text(std::string_view body, std::string_view extra = {}) { return httpresponse(200, body, extra); }

std::string html(std::string_view body) { return httpresponse(200, body, {}, "text/html; charset=utf-8"); }

/// "in 40 seconds", "in 5 minutes": how long to wait, as the player hears it.
std::string waittext(double seconds) {
    // Rounds up and never below one second: 0.2 s gives "in 1 second". From 120 s on, whole
    // minutes rounded up: 120 s gives 2 minutes, 121 s gives (121+59)/60 = 3 minutes.
    const long s = std::max(1L, long(std::ceil(seconds)));
    if (s < 120) return "in " + std::to_string(s) + (s == 1 ? " second" : " seconds");
    return "in " + std::to_string((s + 59) / 60) + " minutes";
}

// Uses the same rounding as waittext, but gives a bare number for the game's "2\r\nSECONDS" reply.
std::string wholeseconds(double seconds) { return std::to_string(std::max(1L, long(std::ceil(seconds)))); }

const std::string plainhttp =
    "This server takes passwords only over a secure connection. Please use its address beginning with https.";
const std::string badtext = "The request holds bytes that are not UTF-8 text.";
const std::string badname = "An account name is 1 to 64 characters: English letters, digits and signs, without spaces.";
const std::string wrongold = "The account name or the old password is wrong.";
const std::string storefailed = "The server could not save that just now. Please try again later.";

// An invite code is 1 to 64 bytes, each passing std::isalnum or being '-'. Any other shape is
// refused before it reaches the store.
bool codeok(const std::string& code) {
    if (code.empty() || code.size() > 64) return false;
    for (unsigned char c : code)
        if (!std::isalnum(c) && c != '-') return false;
    return true;
}

// A missing field and an empty one both come back as "", so every check below treats them alike.
std::string value(const Target& t, const char* name) {
    auto it = t.query.find(name);
    return it == t.query.end() ? std::string() : it->second;
}

/// A new password's problem, "" when there is none.
std::string newpasswordproblem(const std::string& pass) {
    // The limits compare the length in bytes of the UTF-8 text.
    if (pass.size() < minpassword) return "A password needs at least " + std::to_string(minpassword) + " characters.";
    if (pass.size() > maxpassword) return "A password may have at most " + std::to_string(maxpassword) + " characters.";
    return {};
}

std::string pagehead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Tidewrack 2: " +
           title + "</title>\n</head>\n<body>\n<main>\n<h1>" + title + "</h1>\n";
}

// Only `value` comes from the request and is escaped; id, label, type and autocomplete are
// literals from the callers.
std::string field(const char* id, const char* label, const char* type, const char* complete, const std::string& value,
                  bool focus) {
    return std::string("<p><label for=\"") + id + "\">" + label + "</label>\n<input id=\"" + id + "\" name=\"" + id +
           "\" type=\"" + type + "\" autocomplete=\"" + complete + "\"" +
           (value.empty() ? std::string() : " value=\"" + htmlescape(value) + "\"") + (focus ? " autofocus" : "") +
           "></p>\n";
}

// An empty message adds nothing to the page.
std::string message(const std::string& m) { return m.empty() ? std::string() : "<p role=\"alert\">" + htmlescape(m) + "</p>\n"; }

} // namespace

// When sign-ups are closed, the page shows only a message, defaulting to the closed text. When
// `done` is set, it shows the message without a form. Otherwise it shows the form, with an invite
// field only in Invite mode. The link to the password page always appears.
std::string signuppage(SignupMode mode, const std::string& msg, bool done, const std::string& name) {
    std::string out = pagehead("Make an account");
    if (mode == SignupMode::Closed) {
        out += message(msg.empty() ? "Sign-ups are closed on this server. Ask its host for an account." : msg);
    } else if (done) {
        out += message(msg);
    } else {
        out += message(msg);
        out += "<form method=\"post\" action=\"/signup\">\n";
        out += field("user", "Account name", "text", "username", name, true);
        out += field("pass", "Password", "password", "new-password", {}, false);
        out += field("pass2", "Password again", "password", "new-password", {}, false);
        if (mode == SignupMode::Invite) out += field("code", "Invite code", "text", "off", {}, false);
        out += "<p><button type=\"submit\">Make the account</button></p>\n</form>\n";
    }
    out += "<p><a href=\"/password\">Change a password</a></p>\n</main>\n</body>\n</html>\n";
    return out;
}

// Once `done` is set, only the message remains; the form is left out.
std::string passwordpage(const std::string& msg, bool done, const std::string& name) {
    std::string out = pagehead("Change your password");
    out += message(msg);
    if (!done) {
        out += "<form method=\"post\" action=\"/password\">\n";
        out += field("user", "Account name", "text", "username", name, true);
        out += field("pass", "Old password", "password", "current-password", {}, false);
        out += field("new", "New password", "password", "new-password", {}, false);
        out += field("new2", "New password again", "password", "new-password", {}, false);
        out += "<p><button type=\"submit\">Change the password</button></p>\n</form>\n";
    }
    out += "</main>\n</body>\n</html>\n";
    return out;
}

Service::Service(Accounts accounts, std::function<void(void*, size_t)> random, std::string dummyhash,
                 int loginsperminute, bool countloopback)
    : accounts_(std::move(accounts)), random_(std::move(random)), dummyhash_(std::move(dummyhash)),
      loginsperminute_(loginsperminute), countloopback_(countloopback) {}

// The 24 random bytes become 32 characters from a URL-safe base64 alphabet, so every one of the
// 192 bits is used once.
std::string Service::randomtext() {
    unsigned char bytes[24];
    random_(bytes, sizeof bytes);
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The low 6 bits of each byte give the first 24 characters.
    for (unsigned char b : bytes) out += digits[b & 63];
    // 24 bytes give 32 characters of 6 bits each.
    for (size_t i = 0; i + 2 < sizeof bytes; i += 3)
        out += digits[((bytes[i] >> 6) | ((bytes[i + 1] >> 6) << 2) | ((bytes[i + 2] >> 6) << 4)) & 63];
    return out;
}

void Service::prune(double now) {
    // Runs at most once a second, however many requests arrive.
    if (now - lastprune_ < 1) return;
    lastprune_ = now;
    tokens_.prune([&](const Entry& e) { return e.until < now; });
    cookies_.prune([&](const Entry& e) { return e.until < now; });
    for (auto* t : {&pairfails_, &addressfails_, &accountfails_})
        t->prune([&](const Fails& f) { return now - f.since > failwindow; });
    // A bucket that has refilled to its burst is dropped. touch recreates it full, so removing it
    // changes nothing.
    const auto full = [&](double perminute, double burst) {
        return [=](const Bucket& b) { return b.tokens + (now - b.stamp) * perminute / 60 >= burst; };
    };
    // With loginsperminute_ at 0, take never touches checks_, so there is nothing to trim.
    if (loginsperminute_ > 0) checks_.prune(full(loginsperminute_, loginsperminute_));
    lookups_.prune(full(lookupsperminute, lookupsperminute));
    signups_.prune(full(signupsperhour / 60.0, signupsperhour));
}

// Returns the seconds still to wait, or 0. Failure records older than failwindow are ignored. An
// address over failsperaddress, or an account-and-address pair over failsperpair, waits until its
// record's window ends. An empty key skips both address checks.
double Service::locked(const std::string& folded, const std::string& key, double now) {
    auto live = [&](AgedTable<Fails>& t, const std::string& k) -> const Fails* {
        const Fails* f = t.find(k);
        return f && now - f->since <= failwindow ? f : nullptr;
    };
    double wait = 0;
    auto over = [&](const Fails* f, int limit) {
        if (f && f->count >= limit) wait = std::max(wait, f->since + failwindow - now);
    };
    const Fails* address = key.empty() ? nullptr : live(addressfails_, key);
    over(address, failsperaddress);
    if (!key.empty()) over(live(pairfails_, folded + '\n' + key), failsperpair);
    // An account under attack is tried only from addresses that have not failed lately,
    // so its owner still gets in while the guessing slows to one try an address.
    const Fails* account = live(accountfails_, folded);
    // The account limit blocks only addresses with live failures of their own. It waits until the
    // earlier of the two records leaves its window.
    if (account && account->count >= failsperaccount && address)
        wait = std::max(wait, std::min(account->since, address->since) + failwindow - now);
    return wait;
}

void Service::failed(const std::string& folded, const std::string& key, double now) {
    auto add = [&](AgedTable<Fails>& t, const std::string& k) {
        Fails& f = t.touch(k);
        // A record older than failwindow restarts at zero from now. The window is therefore
        // counted from the first failure, not slid along with each one.
        if (f.count == 0 || now - f.since > failwindow) f = {0, now};
        ++f.count;
    };
    add(accountfails_, folded);
    // Without an address key, only the account's count grows.
    if (key.empty()) return;
    add(addressfails_, key);
    add(pairfails_, folded + '\n' + key);
}

// This is a token bucket: a new key starts full, and it refills at perminute/60 a second up to
// burst. With perminute 30 and 0.4 tokens left, the wait is 0.6·60/30 = 1.2 s. A refused try
// stores the refill but takes no token. An empty key or a rate of 0 or less is never limited.
bool Service::take(AgedTable<Bucket>& t, const std::string& key, double perminute, double burst, double now,
                   double& wait) {
    if (key.empty() || perminute <= 0) return true;
    Bucket& b = t.touch(key, Bucket{burst, now});
    b.tokens = std::min(burst, b.tokens + (now - b.stamp) * perminute / 60);
    b.stamp = now;
    if (b.tokens < 1) {
        wait = (1 - b.tokens) * 60 / perminute;
        return false;
    }
    b.tokens -= 1;
    return true;
}

ServiceAnswer Service::handle(const HttpRequest& req, const Client& from, const std::string& local, int gameport,
                              double now) {
    // Runs before anything else, so the tables are trimmed even for requests refused below.
    prune(now);
    ServiceAnswer a;
    Target t;
    if (!splittarget(req.target, t)) {
        a.response = httpresponse(400, "Bad request.\r\n");
        return a;
    }
    const bool form = t.path == "/signup" || t.path == "/password";
    const bool post = req.method == "POST";
    // POST is accepted only on these form paths; a POST anywhere else falls to the 405 below.
    // emplace keeps an existing key, so a field named both in the query string and in the body
    // keeps the query string's value.
    if (post && (form || t.path == "/signup.php" || t.path == "/password.php")) {
        Target body;
        if (!splitform(req.body, body)) {
            a.response = httpresponse(400, "Bad request.\r\n");
            return a;
        }
        for (auto& [k, v] : body.query) t.query.emplace(k, std::move(v));
    } else if (req.method != "GET" && req.method != "HEAD") {
        a.response = httpresponse(405, "Only GET is served here.\r\n");
        return a;
    }
    // Every value that reaches a store or a page is UTF-8 text.
    bool clean = wellformedutf8(t.path);
    for (const auto& [k, v] : t.query) clean = clean && wellformedutf8(k) && wellformedutf8(v);
    if (!clean) {
        ++refused_.badtext;
        // Each refusal takes the shape its caller reads: the game log-in gets code 3, the .php
        // forms code 0, and the HTML forms their page with the message.
        if (t.path == "/ssl/gamein2.php") a.response = text("3\r\n" + badtext);
        else if (t.path == "/signup.php" || t.path == "/password.php") a.response = text("0\r\n" + badtext);
        else if (t.path == "/signup") a.response = html(signuppage(signup_, badtext, false, {}));
        else if (t.path == "/password") a.response = html(passwordpage(badtext, false, {}));
        else a.response = httpresponse(400, "Bad request.\r\n");
        return a;
    }
    if (t.path == "/zovazeduro/tidewrack2.txt") {
        // Gives the host from the Host header without its port, or the local address when there is
        // none, followed by the game port.
        std::string host = hostonly(req.host);
        if (host.empty()) host = local;
        a.response = text(host + "\r\n" + std::to_string(gameport) + "\r\n");
    } else if (t.path == "/ssl/gamein2.php") {
        return login(t, from, now);
    } else if (t.path == "/zovazedurophp/ip.php") {
        a.response = lookup(req, from, now);
    } else if (t.path == "/signup.php" || (t.path == "/signup" && post)) {
        return signup(t, from, t.path == "/signup", now);
    } else if (t.path == "/password.php" || (t.path == "/password" && post)) {
        return change(t, from, t.path == "/password", now);
    } else if (t.path == "/signup") {
        a.response = html(signuppage(signup_, {}, false, {}));
    } else if (t.path == "/password") {
        a.response = html(passwordpage({}, false, {}));
    } else if (t.path == "/health") {
        // Answered by the loop itself: an answer means it turns.
        a.response = text("ok\r\n");
    } else if (t.path == "/") {
        a.response = page_ ? html(page_()) : text("Tidewrack 2 account service.\r\n");
    } else {
        a.response = httpresponse(404, "Not found.\r\n");
    }
    return a;
}

ServiceAnswer Service::login(const Target& t, const Client& from, double now) {
    ServiceAnswer a;
    const std::string user = value(t, "user");
    // Game log-in replies: "0" is refused, "1" is accepted, "2\r\nSECONDS" means wait, and
    // "3\r\nTEXT" is a message to show.
    if (tls_ && !from.secure) {
        ++refused_.plain;
        a.response = text("3\r\n" + plainhttp);
        return a;
    }
    // A name no account can have reaches no store and no table.
    if (!accountnameok(user) || value(t, "pass").size() > maxpassword) {
        ++refused_.badname;
        a.response = text("0");
        return a;
    }
    const std::string folded = foldname(user);
    const std::string key = addresskey(from.address, true);
    // The limits first: a refused log-in leaves nothing behind.
    if (double wait = locked(folded, key, now); wait > 0) {
        ++refused_.locked;
        a.response = text("2\r\n" + wholeseconds(wait));
        return a;
    }
    // Log-ins, sign-ups and password changes all draw from this one checks_ bucket per rate key,
    // with a burst as large as a minute's allowance.
    if (double wait = 0; !take(checks_, ratekey(from.address), loginsperminute_, loginsperminute_, now, wait)) {
        ++refused_.rate;
        a.response = text("2\r\n" + wholeseconds(wait));
        return a;
    }
    PasswordWork w;
    w.kind = PasswordWork::Kind::Login;
    w.account = user;
    w.password = value(t, "pass");
    w.address = from.address;
    return account(std::move(w), now);
}

ServiceAnswer Service::signup(const Target& t, const Client& from, bool page, double now) {
    ServiceAnswer a;
    const std::string user = value(t, "user"), pass = value(t, "pass"), code = value(t, "code");
    auto refuse = [&](const std::string& why) {
        ++refused_.signup;
        a.response = page ? html(signuppage(signup_, why, false, user)) : text("0\r\n" + why);
        return a;
    };
    // Each refusal before the rate check costs the address no token.
    if (signup_ == SignupMode::Closed) return refuse("Sign-ups are closed on this server. Ask its host for an account.");
    if (tls_ && !from.secure) {
        ++refused_.plain;
        return refuse(plainhttp);
    }
    if (!accountnameok(user)) {
        ++refused_.badname;
        return refuse(badname);
    }
    if (std::string p = newpasswordproblem(pass); !p.empty()) return refuse(p);
    if (page && value(t, "pass2") != pass) return refuse("The two passwords are not the same.");
    if (signup_ == SignupMode::Invite) {
        if (code.empty()) return refuse("This server makes accounts only with an invite code. Ask its host for one.");
        if (!codeok(code)) return refuse("That invite code is wrong or was used already.");
    }
    // Looking the name up counts as a password check of the address.
    if (double wait = 0; !take(checks_, ratekey(from.address), loginsperminute_, loginsperminute_, now, wait)) {
        ++refused_.rate;
        return refuse("Too many requests from your address. Please try again " + waittext(wait) + ".");
    }
    PasswordWork w;
    w.kind = PasswordWork::Kind::Signup;
    w.page = page;
    w.account = user;
    w.newpassword = pass;
    // The code is kept only in Invite mode, so a code sent in Open mode is ignored.
    w.code = signup_ == SignupMode::Invite ? code : std::string();
    w.address = from.address;
    return account(std::move(w), now);
}

ServiceAnswer Service::change(const Target& t, const Client& from, bool page, double now) {
    ServiceAnswer a;
    const std::string user = value(t, "user"), pass = value(t, "pass"), fresh = value(t, "new");
    // Unlike a sign-up, a refused change bumps only the specific counters below.
    auto refuse = [&](const std::string& why) {
        a.response = page ? html(passwordpage(why, false, user)) : text("0\r\n" + why);
        return a;
    };
    if (tls_ && !from.secure) {
        ++refused_.plain;
        return refuse(plainhttp);
    }
    if (!accountnameok(user) || pass.size() > maxpassword) {
        ++refused_.badname;
        // A badly shaped name or an over-long old password gets the same text as a wrong old
        // password.
        return refuse(wrongold);
    }
    if (std::string p = newpasswordproblem(fresh); !p.empty()) return refuse(p);
    if (page && value(t, "new2") != fresh) return refuse("The two new passwords are not the same.");
    const std::string folded = foldname(user);
    if (double wait = locked(folded, addresskey(from.address, true), now); wait > 0) {
        ++refused_.locked;
        return refuse("Too many failed log-ins for this account from your address. Please try again " +
                      waittext(wait) + ".");
    }
    if (double wait = 0; !take(checks_, ratekey(from.address), loginsperminute_, loginsperminute_, now, wait)) {
        ++refused_.rate;
        return refuse("Too many requests from your address. Please try again " + waittext(wait) + ".");
    }
    PasswordWork w;
    w.kind = PasswordWork::Kind::Change;
    w.page = page;
    w.account = user;
    w.password = pass;
    w.newpassword = fresh;
    w.address = from.address;
    return account(std::move(w), now);
}

ServiceAnswer Service::account(PasswordWork w, double now) {
    // Off the loop, the work returns with lookup set, for the caller to read the account.
    // Otherwise the account is read here, and a throwing read leaves no hash, which looked treats
    // as a store failure.
    if (accounts_.offloop) {
        w.lookup = true;
        ServiceAnswer a;
        a.work = std::move(w);
        return a;
    }
    std::optional<std::string> hash;
    try {
        hash = accounts_.hashof(w.account);
    } catch (const std::exception&) {
    }
    return looked(std::move(w), hash, now);
}

std::string Service::signuprefusal(const PasswordWork& w, const std::string& why) {
    ++refused_.signup;
    return w.page ? html(signuppage(signup_, why, false, w.account)) : text("0\r\n" + why);
}

std::string Service::changerefusal(const PasswordWork& w, const std::string& why) {
    return w.page ? html(passwordpage(why, false, w.account)) : text("0\r\n" + why);
}

// `hash` is nullopt when the read failed, "" when no such account exists, and otherwise the stored
// hash.
ServiceAnswer Service::looked(PasswordWork w, const std::optional<std::string>& hash, double now) {
    w.lookup = false;
    ServiceAnswer a;
    std::string refusal;
    switch (w.kind) {
    case PasswordWork::Kind::Login:
        if (!hash) refusal = text("3\r\nThe server can not check passwords just now. Please try again later.");
        break;
    case PasswordWork::Kind::Signup:
        if (!hash) refusal = signuprefusal(w, storefailed);
        else if (!hash->empty()) refusal = signuprefusal(w, "That account name is taken. Please choose another.");
        else if (double wait = 0;
                 !take(signups_, ratekey(w.address), signupsperhour / 60.0, signupsperhour, now, wait))
            refusal = signuprefusal(w, "Too many accounts were made from your address lately. Please try again " +
                                           waittext(wait) + ".");
        break;
    case PasswordWork::Kind::Change:
        if (!hash) refusal = changerefusal(w, storefailed);
        break;
    case PasswordWork::Kind::None: break;
    }
    if (!refusal.empty()) {
        // A refused work drops the passwords here, zeroed first.
        std::fill(w.password.begin(), w.password.end(), '\0');
        std::fill(w.newpassword.begin(), w.newpassword.end(), '\0');
        a.response = std::move(refusal);
        return a;
    }
    if (w.kind != PasswordWork::Kind::Signup) {
        // For log-ins and changes the work carries the hash to verify against; a sign-up gets a
        // fresh hash instead.
        w.known = !hash->empty();
        // An unknown name costs the same check as a known one.
        w.hash = w.known ? *hash : dummyhash_;
    }
    a.work = std::move(w);
    return a;
}

std::string Service::lookup(const HttpRequest& req, const Client& from, double now) {
    // The rate check comes before the cookie is read, so an address spends a lookup even with no
    // cookie at all.
    if (double wait = 0; !take(lookups_, ratekey(from.address), lookupsperminute, lookupsperminute, now, wait)) {
        ++refused_.lookups;
        return httpresponse(429, "none");
    }
    // Only the session that logged in holds the cookie: nothing is handed out by address.
    const std::string cookie = cookievalue(req.cookie, "twlogin");
    Entry* c = cookie.empty() ? nullptr : cookies_.find(cookie);
    if (!c || c->until < now) return text("none");
    // One live token a cookie: asking again replaces it.
    if (!c->token.empty()) tokens_.erase(c->token);
    std::string token = randomtext();
    c->token = token;
    tokens_.touch(token, Entry{c->account, now + tokenlife, {}});
    return text(token);
}

// Runs after the password work: w.ok says whether the password matched (log-in, change) or a hash
// was made (sign-up). The passwords are zeroed on every path.
std::string Service::finish(PasswordWork& w, double now) {
    const std::string folded = foldname(w.account);
    const std::string key = addresskey(w.address, true);
    std::string out;
    switch (w.kind) {
    case PasswordWork::Kind::Login:
        // An unknown account and a wrong password count as failures alike and get the same "0".
        if (!w.known || !w.ok) {
            failed(folded, key, now);
            out = text("0");
        } else {
            // Success clears only this account-and-address record; the address's and the account's
            // own counts stay until their windows end.
            pairfails_.erase(folded + '\n' + key);
            std::string cookie = randomtext();
            cookies_.touch(cookie, Entry{w.account, now + cookielife, {}});
            out = text("1", "Set-Cookie: twlogin=" + cookie + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=600\r\n");
        }
        break;
    case PasswordWork::Kind::Signup: {
        std::string why;
        try {
            if (!w.ok || w.newhash.empty() || w.storefailed) throw std::runtime_error("not made");
            // w.made set means the account was already created off the loop; otherwise it is
            // created here. A throw, or the bad state checked just above, ends up as storefailed.
            switch (w.made ? *w.made : accounts_.create(w.account, w.newhash, w.code)) {
            case NewAccount::Made: break;
            case NewAccount::Taken: why = "That account name is taken. Please choose another."; break;
            case NewAccount::BadCode: why = "That invite code is wrong or was used already."; break;
            }
        } catch (const std::exception&) {
            why = storefailed;
        }
        if (!why.empty()) ++refused_.signup;
        // From here on, w.ok means the account was made.
        w.ok = why.empty(); // for the log: made or not
        const std::string done = "The account " + w.account + " is ready. Log in from the game with this name and password.";
        if (w.page) out = html(signuppage(signup_, why.empty() ? done : why, why.empty(), w.account));
        else out = text(why.empty() ? "1" : "0\r\n" + why);
        break;
    }
    case PasswordWork::Kind::Change: {
        std::string why;
        if (!w.known || !w.ok) {
            failed(folded, key, now);
            why = wrongold;
        } else {
            try {
                if (w.storefailed) throw std::runtime_error("not stored");
                // w.stored set means the hash was already written off the loop.
                if (!w.stored) accounts_.sethash(w.account, w.newhash);
                // Sessions that logged in with the old password get no new tokens.
                std::vector<std::string> gone;
                // Every cookie whose account folds to the same name is gathered first and erased
                // after the walk. Tokens already handed out stay in tokens_ until they are used or
                // expire.
                cookies_.each([&](std::string_view k, const Entry& e) {
                    if (foldname(e.account) == folded) gone.emplace_back(k);
                });
                for (const std::string& k : gone) cookies_.erase(k);
            } catch (const std::exception&) {
                why = storefailed;
            }
        }
        w.ok = why.empty();
        if (w.page) out = html(passwordpage(why.empty() ? "The password of " + w.account + " is changed." : why,
                                            why.empty(), w.account));
        else out = text(why.empty() ? "1" : "0\r\n" + why);
        break;
    }
    case PasswordWork::Kind::None: break;
    }
    if (!w.password.empty()) std::fill(w.password.begin(), w.password.end(), '\0');
    if (!w.newpassword.empty()) std::fill(w.newpassword.begin(), w.newpassword.end(), '\0');
    return out;
}

// The answer given when the password work cannot be taken, shaped for its caller: code 3 for a
// game log-in, a page for the forms, otherwise code 0.
std::string Service::busy(const PasswordWork& w) {
    const std::string why = "The server is busy checking passwords. Please try again in a moment.";
    if (w.kind == PasswordWork::Kind::Login) return text("3\r\n" + why);
    if (w.page && w.kind == PasswordWork::Kind::Signup) return html(signuppage(signup_, why, false, w.account));
    if (w.page) return html(passwordpage(why, false, w.account));
    return text("0\r\n" + why);
}

// A token is good once only: it is erased whether it matched or not, expired or named for another
// account. Names are compared folded.
bool Service::usetoken(const std::string& token, const std::string& account, double now) {
    Entry* e = tokens_.find(token);
    if (!e) return false;
    const bool ok = e->until >= now && foldname(e->account) == foldname(account);
    tokens_.erase(token);
    return ok;
}

} // namespace tw::server
