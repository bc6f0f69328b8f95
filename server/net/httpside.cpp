// The account service's side of the loop: HTTP requests handed to the Service, password
// work sent to the hashing thread and its answers written back, and the accounts the
// service works on.

#include "server/net/server.h"

#include "server/log.h"
#include "server/net/sockets.h"

#include <sodium.h>
#include <unistd.h>

#include <stdexcept>

namespace tw::server {

namespace {

/// The accounts as the service sees them. Making an account and setting its password
/// are not game-session work, so they go to the store through this one interface
/// (set up here, at the start), and the world is told when a hash changes.
Accounts storeaccounts(Store& store, World& world) {
    Accounts accounts;
    accounts.hashof = [&world](const std::string& a) { return world.hashof(a); };
    accounts.create = [&store](const std::string& name, const std::string& hash, const std::string& code) {
        return store.createaccount(name, hash, code);
    };
    accounts.sethash = [&store, &world](const std::string& name, const std::string& hash) {
        store.setpassword(name, hash);
        world.hashof(name);
    };
    return accounts;
}

} // namespace

void Server::startservice() {
    if (!o_.trustproxy.empty()) {
        sockaddr_storage a{};
        if (!parseaddress(o_.trustproxy, a)) throw std::runtime_error("--trust-proxy needs an address: " + o_.trustproxy);
        trustproxy_ = addresstext(a);
    }
    service_ = std::make_unique<Service>(storeaccounts(*store_, *world_),
                                         [](void* p, size_t n) { randombytes_buf(p, n); },
                                         hashpassword("no such account", o_.quickhash), o_.loginsperminute,
                                         o_.caploopback);
    service_->setsignup(o_.signup);
    if (!o_.cert.empty() || !o_.key.empty()) {
        if (o_.cert.empty() || o_.key.empty()) throw std::runtime_error("--cert and --key go together");
        tls_ = std::make_unique<Tls>(o_.cert, o_.key);
        service_->settls(true);
    }
    service_->setpage([this] { return world_->standingspage(); });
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
    ServiceAnswer a = service_->handle(req, from, c.local, gameport_, monotonic());
    if (!a.pending()) {
        if (req.method == "HEAD") a.response.resize(a.response.find("\r\n\r\n") + 4);
        send(c.id, a.response);
        c.closing = true;
        return;
    }
    std::string answer = service_->busy(a.work);
    if (!hasher_->push(Hasher::Job{c.id, std::move(a.work)})) {
        logline(Level::warning, "password work refused: too many waiting",
                "password work from " + from.address + " refused: too many waiting");
        send(c.id, answer);
        c.closing = true;
    }
}

void Server::hashed() {
    uint64_t n;
    [[maybe_unused]] ssize_t r = read(efd_, &n, sizeof n);
    for (Hasher::Job& j : hasher_->done()) {
        PasswordWork& w = j.work;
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
        if (Conn* c = find(j.conn); c && !c->dead) {
            send(c->id, answer);
            c->closing = true;
        }
    }
}

} // namespace tw::server
