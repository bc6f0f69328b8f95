// The account service's side of the loop: HTTP requests handed to the Service, the
// accounts they need read and written on the reader's connection, password work sent to
// the hashing thread, and the answers written back. Nothing here waits for the database.

#include "server/net/server.h"

#include "server/log.h"
#include "server/net/sockets.h"

#include <sodium.h>
#include <unistd.h>

#include <stdexcept>

namespace tw::server {

void Server::startservice() {
    if (!o_.trustproxy.empty()) {
        sockaddr_storage a{};
        if (!parseaddress(o_.trustproxy, a)) throw std::runtime_error("--trust-proxy needs an address: " + o_.trustproxy);
        trustproxy_ = addresstext(a);
    }
    // The accounts are read and written off the loop, on the reader's connection
    // (lookup() and store() below); the world learns of an account in the answers.
    Accounts accounts;
    accounts.offloop = true;
    service_ = std::make_unique<Service>(std::move(accounts),
                                         [](void* p, size_t n) { randombytes_buf(p, n); },
                                         hashpassword("no such account", o_.quickhash), o_.loginsperminute,
                                         o_.caploopback);
    service_->setsignup(o_.signup);
    if (!o_.cert.empty() || !o_.key.empty()) {
        if (o_.cert.empty() || o_.key.empty()) throw std::runtime_error("--cert and --key go together");
        tls_ = std::make_unique<Tls>(o_.cert, o_.key);
        service_->settls(true);
    }
    startweb();
    service_->setpage([this] {
        std::string page = world_->standingspage();
        // The game in a browser, on the page a newcomer finds first.
        if (size_t h1 = page.find("</h1>\n"); !web_.empty() && h1 != std::string::npos)
            page.insert(h1 + 6, "<p><a href=\"/play/\">Play in your browser</a></p>\n");
        return page;
    });
    hasher_ = std::make_unique<Hasher>(efd_, o_.quickhash);
}

void Server::httpbytes(Conn& c, std::string_view bytes) {
    if (c.answered) return;
    HttpState st = c.http.feed(bytes);
    if (st == HttpState::NeedMore) return;
    c.answered = true;
    if (st != HttpState::Done) {
        send(c.id, httpresponse(st == HttpState::TooLarge ? 431 : 400, "Bad request.\r\n"));
        c.closing = true;
        return;
    }
    const HttpRequest& req = c.http.request();
    Client from{playeraddress(c.remote, req.forwarded), c.secure};
    if (const WebTarget t = webtarget(req.target); t.kind != WebTarget::Kind::None) return play(c, req, from, t);
    if (req.target == "/metrics") {
        // Loopback itself (not a player forwarded by a proxy there), or the token.
        const bool local = addresskey(from.address, false).empty() && from.address == c.remote && req.forwarded.empty();
        const bool token = !o_.metricstoken.empty() && req.authorization == "Bearer " + o_.metricstoken;
        // Tells nothing of the world: it does not wait for a commit (and shows one that hangs).
        urgent(c, local || token ? httpresponse(200, metrics(), {}, "text/plain; version=0.0.4; charset=utf-8")
                                 : httpresponse(403, "Forbidden.\r\n"));
        c.closing = true;
        return;
    }
    proceed(c.id, service_->handle(req, from, c.local, gameport_, monotonic()));
}

void Server::proceed(uint64_t conn, ServiceAnswer a) {
    Conn* c = find(conn);
    if (!c || c->dead) {
        std::fill(a.work.password.begin(), a.work.password.end(), '\0');
        std::fill(a.work.newpassword.begin(), a.work.newpassword.end(), '\0');
        return;
    }
    if (!a.pending()) {
        if (c->http.request().method == "HEAD") a.response.resize(a.response.find("\r\n\r\n") + 4);
        send(c->id, a.response);
        c->closing = true;
        return;
    }
    const std::string answer = service_->busy(a.work), address = a.work.address;
    // The account is read off the loop first; at most as many wait for it as for the hashing.
    if (a.work.lookup && reader_->pending() < size_t(maxpendinglogins)) return lookup(conn, std::move(a.work));
    if (a.work.lookup || !hasher_->push(Hasher::Job{conn, std::move(a.work)})) {
        logline(Level::warning, "password work refused: too many waiting",
                "password work from " + address + " refused: too many waiting");
        send(c->id, answer);
        c->closing = true;
    }
}

void Server::lookup(uint64_t conn, PasswordWork w) {
    auto work = std::make_shared<PasswordWork>(std::move(w));
    const std::string account = work->account;
    world_->lookup(account, [this, conn, work](std::optional<std::string> hash) {
        proceed(conn, service_->looked(std::move(*work), hash, monotonic()));
    });
}

void Server::store(uint64_t conn, PasswordWork w) {
    // A statement of its own on the reader's connection; the answer goes on with the work.
    auto work = std::make_shared<PasswordWork>(std::move(w));
    const std::string account = work->account, hash = work->newhash, code = work->code;
    const bool signup = work->kind == PasswordWork::Kind::Signup;
    reader_->ask(
        [this, conn, work, account, hash, code, signup](Store& s) -> Reader::Answer {
            if (signup) {
                const NewAccount made = s.createaccount(account, hash, code);
                return [this, conn, work, made] {
                    work->made = made;
                    finished(conn, *work);
                };
            }
            s.setpassword(account, hash);
            std::optional<PlayerRecord> r = s.account(account);
            return [this, conn, work, r = std::move(r)] {
                if (r) world_->joinaccount(*r);
                work->stored = true;
                finished(conn, *work);
            };
        },
        [this, conn, work](const std::string& why) {
            logline(Level::warning, "an account could not be stored", "an account could not be stored: " + why);
            work->storefailed = true;
            finished(conn, *work);
        });
}

void Server::hashed() {
    uint64_t n;
    [[maybe_unused]] ssize_t r = read(efd_, &n, sizeof n);
    for (Hasher::Job& j : hasher_->done()) {
        if (j.work.stores()) store(j.conn, std::move(j.work));
        else finished(j.conn, j.work);
    }
}

void Server::finished(uint64_t conn, PasswordWork& w) {
    std::string answer = service_->finish(w, monotonic());
    const char* what = w.kind == PasswordWork::Kind::Login    ? "log-in"
                       : w.kind == PasswordWork::Kind::Signup ? "sign-up"
                                                              : "password change";
    const bool good = answer.find("\r\n\r\n1") != std::string::npos || (w.page && w.ok);
    if (o_.verbose || !good || w.kind != PasswordWork::Kind::Login)
        logline(good ? Level::info : Level::notice, good ? "" : std::string(what) + " refused",
                std::string(what) + " " + (good ? "accepted" : "refused") + " for " + w.account +
                (w.kind != PasswordWork::Kind::Signup && !w.known ? " (no such account)" : "") + " from " +
                w.address);
    if (Conn* c = find(conn); c && !c->dead) {
        send(c->id, answer);
        c->closing = true;
    }
}

} // namespace tw::server
