// Reading and writing clients, plain and over TLS: the bytes of game connections become
// lines for the world (with the message-rate limit), HTTP bytes go to httpside.cpp, and
// what the turn said is written once it is stored. Closing ends here too.

#include "server/net/server.h"

#include "server/log.h"
#include "server/net/sockets.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tw::server {

// Queues output behind the current turn: the bytes are framed for a WebSocket, added to out, then
// held until batch submitted_ + 1 is released. The limit counts everything not yet written, held
// or ready. Going past 1 MiB drops the connection rather than buffering more.
void Server::send(SessionId id, const std::string& bytes) {
    Conn* c = find(id);
    // Nothing follows a WebSocket's close frame.
    if (!c || c->dead || (c->ws && c->closing)) return;
    c->out += c->ws ? wsframe(WsBinary, bytes) : bytes;
    if (c->out.size() - c->outpos > maxoutput) return drop(*c, "more than 1 MiB of output waiting");
    hold(*c);
}

void Server::sendnow(SessionId id, const std::string& bytes) {
    Conn* c = find(id);
    if (!c || c->dead || (c->ws && c->closing)) return;
    // Checked before adding, and against the unframed size. The bytes go through urgent into the
    // ready part, so they need no commit.
    if (c->out.size() - c->outpos + bytes.size() > maxoutput) return drop(*c, "more than 1 MiB of output waiting");
    // Ahead of what waits for this turn's commit, behind what may already go.
    urgent(*c, bytes);
}

void Server::end(SessionId id) {
    Conn* c = find(id);
    // wsdone means the close exchange is already over. Otherwise closing makes flush kill the
    // connection once out is empty, no hold is left and no file is open.
    if (!c || c->wsdone) return;
    // A browser hears the end as a close frame after the last words.
    if (c->ws && !c->closing) c->out += wsclose(1000);
    c->closing = true;
    // Closed once this turn is stored, as its words go.
    hold(*c);
}

// Records that out, up to its present size, may go once batch submitted_ + 1 is released. Sends in
// the same turn share one entry: its end moves forward, and the id is listed under heldby_ once
// per batch. Example: with submitted_ = 7, sends of 10 and 20 bytes to an empty out leave the
// single hold (8, 30).
void Server::hold(Conn& c) {
    const uint64_t batch = submitted_ + 1;
    if (!c.holds.empty() && c.holds.back().first == batch) {
        c.holds.back().second = c.out.size();
        return;
    }
    c.holds.emplace_back(batch, c.out.size());
    heldby_[batch].push_back(c.id);
}

// Takes batches from the lowest key up to upto. Each connection's ready moves to the end of its
// last hold within that range, and the id joins pending_ to be flushed. Dead or gone connections
// are skipped, and their entries go when the batch is erased.
void Server::release(uint64_t upto) {
    while (!heldby_.empty() && heldby_.begin()->first <= upto) {
        for (uint64_t id : heldby_.begin()->second) {
            Conn* c = find(id);
            if (!c || c->dead) continue;
            while (!c->holds.empty() && c->holds.front().first <= upto) {
                c->ready = c->holds.front().second;
                c->holds.pop_front();
            }
            pending_.insert(id);
        }
        heldby_.erase(heldby_.begin());
    }
}

void Server::urgent(Conn& c, const std::string& bytes) {
    if (c.ws && c.closing) return;
    put(c, c.ws ? wsframe(WsBinary, bytes) : bytes);
}

// Inserts at ready, the line between what may be written and what waits for a commit. Urgent bytes
// thus go after ready output but ahead of held output, and each hold end shifts to keep pointing
// at the same byte. Example: with 50 bytes in out, ready at 20 and a hold ending at 50, putting 5
// bytes gives ready 25 and the hold 55.
void Server::put(Conn& c, const std::string& bytes) {
    if (c.dead) return;
    c.out.insert(c.ready, bytes);
    c.ready += bytes.size();
    for (auto& h : c.holds) h.second += bytes.size();
    pending_.insert(c.id);
}

// Removes the written prefix and moves ready and every hold end back by outpos, so all offsets
// stay measured from the start of out.
void Server::compact(Conn& c) {
    if (c.outpos == 0) return;
    c.out.erase(0, c.outpos);
    c.ready -= c.outpos;
    for (auto& h : c.holds) h.second -= c.outpos;
    c.outpos = 0;
}

void Server::log(const std::string& line) { logline(line); }

void Server::drop(Conn& c, const std::string& why, uint16_t wscode) {
    if (c.dead) return;
    const std::string kind = c.ws ? "web game" : c.kind == Conn::Kind::Game ? "game" : "service";
    logline(Level::notice, "dropped (" + kind + "): " + why, "dropped " + c.remote + " (" + kind + "): " + why);
    // A WebSocket still open is finished with a close frame carrying wscode rather than cut off.
    // logline gets the text without the remote address and the one with it.
    if (c.ws && !c.wsdone) return wsfinish(c, wscode);
    kill(c);
}

// Only marks the connection and queues it: reap frees it later, so a Conn reference held by the
// caller stays usable for the rest of this event.
void Server::kill(Conn& c) {
    if (c.dead) return;
    c.dead = true;
    dead_.push_back(c.id);
}

void Server::readable(Conn& c) {
    if (c.kind == Conn::Kind::Http && tls_ && !c.sniffed) {
        // One port for both: a TLS handshake record begins with 22, plain HTTP with a letter.
        unsigned char first = 0;
        // Peeks instead of reading, so the TLS session still sees the whole first record.
        ssize_t r = recv(c.fd, &first, 1, MSG_PEEK);
        if (r == 0) return kill(c);
        if (r < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            return kill(c);
        }
        c.sniffed = true;
        if (tlsstart(first)) {
            c.ssl = tls_->accept(c.fd);
            if (!c.ssl) return drop(c, "no TLS session could be made");
            c.secure = true;
        }
    }
    if (c.ssl) return readtls(c);
    char buf[65536];
    // A few reads per wake-up, so one busy client cannot hold the loop.
    for (int n = 0; n < 4 && !c.dead; ++n) {
        ssize_t r = recv(c.fd, buf, sizeof buf, 0);
        if (r > 0) {
            incoming(c, std::string_view(buf, size_t(r)));
            // A read shorter than the buffer means the socket is drained for now.
            if (size_t(r) < sizeof buf) return;
            continue;
        }
        if (r == 0) return kill(c);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        return kill(c);
    }
}

// Returns true only once the handshake is complete. WANT_READ waits for the next readable event,
// while WANT_WRITE asks for EPOLLOUT so the handshake can go on when the socket can take more.
bool Server::handshake(Conn& c) {
    if (c.handshaken) return true;
    ERR_clear_error();
    const int r = SSL_do_handshake(c.ssl);
    if (r == 1) {
        c.handshaken = true;
        return true;
    }
    const int e = SSL_get_error(c.ssl, r);
    if (e == SSL_ERROR_WANT_READ) return false;
    if (e == SSL_ERROR_WANT_WRITE) {
        wantwrite(c, true);
        return false;
    }
    ERR_clear_error();
    drop(c, "the TLS handshake failed");
    return false;
}

void Server::readtls(Conn& c) {
    if (!handshake(c)) return;
    char buf[16384];
    for (int n = 0; n < 4 && !c.dead; ++n) {
        ERR_clear_error();
        const int r = SSL_read(c.ssl, buf, sizeof buf);
        if (r > 0) {
            incoming(c, std::string_view(buf, size_t(r)));
            continue;
        }
        const int e = SSL_get_error(c.ssl, r);
        if (e == SSL_ERROR_WANT_READ) return;
        if (e == SSL_ERROR_WANT_WRITE) return wantwrite(c, true);
        ERR_clear_error();
        return kill(c);
    }
}

void Server::wantwrite(Conn& c, bool on) {
    // Calls epoll_ctl only when the wish changes, not once per flush.
    if (c.wantwrite == on) return;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | (on ? uint32_t(EPOLLOUT) : 0u);
    ev.data.u64 = c.id;
    epoll_ctl(ep_, EPOLL_CTL_MOD, c.fd, &ev);
    c.wantwrite = on;
}

void Server::flushtls(Conn& c) {
    if (!handshake(c) || c.dead) return;
    do {
        while (c.outpos < c.ready) {
            ERR_clear_error();
            // At most 16 KiB per SSL_write. On WANT_READ or WANT_WRITE, outpos stays where it is,
            // so the same bytes are tried again on the next writable event.
            const int w = SSL_write(c.ssl, c.out.data() + c.outpos, int(std::min<size_t>(c.ready - c.outpos, 16384)));
            if (w > 0) {
                c.outpos += size_t(w);
                continue;
            }
            const int e = SSL_get_error(c.ssl, w);
            if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return wantwrite(c, true);
            ERR_clear_error();
            return kill(c);
        }
    } while (refill(c));
    if (c.dead) return;
    compact(c);
    wantwrite(c, false);
    if (c.closing && c.out.empty() && c.holds.empty() && c.file < 0) {
        // Sends one close_notify without waiting for the peer's, then kills the connection.
        SSL_shutdown(c.ssl); // one close_notify, not waited for
        ERR_clear_error();
        kill(c);
    }
}

void Server::incoming(Conn& c, std::string_view bytes) {
    if (c.ws) wsbytes(c, bytes);
    else if (c.kind == Conn::Kind::Game) gamebytes(c, bytes);
    else httpbytes(c, bytes);
}

void Server::gamebytes(Conn& c, std::string_view bytes) {
    // The 1009 code is only used when the connection is a WebSocket, as its close frame.
    if (!c.lines.feed(bytes)) return drop(c, "a message longer than 64 KiB", 1009);
    while (!c.dead && !c.wsdone) {
        std::optional<std::string> line = c.lines.next();
        if (!line) break;
        // Only whole messages keep a connection alive, and only so many a second.
        const double t = monotonic();
        c.lastin = t;
        // A token bucket: tokens grow at maxmessagerate a second since the last line, capped at
        // maxburst, and each line costs one. Example: after 0.5 s of quiet, the bucket gains half
        // of maxmessagerate, up to the cap. A junk line still costs a token and is counted, but
        // never reaches the world.
        c.tokens = std::min(maxburst, c.tokens + (t - c.tokenstamp) * maxmessagerate);
        c.tokenstamp = t;
        if (c.tokens < 1) return drop(c, "more than " + std::to_string(int(maxmessagerate)) + " messages a second");
        c.tokens -= 1;
        wire::Message m = wire::parseline(*line);
        count(m.tag);
        if (!m.junk) world_->receive(c.id, m);
    }
    // The reader can break on bytes that never made a whole line; that is also a drop.
    if (c.lines.broken()) drop(c, "a message longer than 64 KiB", 1009);
}

void Server::flush(Conn& c) {
    if (c.ssl) return flushtls(c);
    // Only what is stored goes: the rest waits for its commit (release). A file goes a
    // chunk at a time, each read once the one before is written.
    do {
        while (c.outpos < c.ready) {
            // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE.
            ssize_t w = ::send(c.fd, c.out.data() + c.outpos, c.ready - c.outpos, MSG_NOSIGNAL);
            if (w > 0) {
                c.outpos += size_t(w);
                continue;
            }
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                wantwrite(c, true);
                // Compacts only when more than 64 KiB has been written, so a slow reader does not
                // cause an erase on every partial send.
                if (c.outpos > 65536) compact(c);
                return;
            }
            if (w < 0 && errno == EINTR) continue;
            return kill(c);
        }
    } while (refill(c));
    if (c.dead) return;
    compact(c);
    wantwrite(c, false);
    if (c.closing && c.out.empty() && c.holds.empty() && c.file < 0) kill(c);
}

void Server::reap() {
    // Each dead connection's world session ends first. It then leaves the epoll set before its
    // socket is closed, its TLS session and file are freed, and its count for its address is given
    // back. It is taken out of pending_ so no later flush looks for it.
    for (uint64_t id : dead_) {
        auto it = conns_.find(id);
        if (it == conns_.end()) continue;
        if (it->second.kind == Conn::Kind::Game) world_->closesession(id);
        epoll_ctl(ep_, EPOLL_CTL_DEL, it->second.fd, nullptr);
        if (it->second.ssl) SSL_free(it->second.ssl);
        closefile(it->second);
        close(it->second.fd);
        limits_.closed(it->second.addrkey);
        pending_.erase(id);
        conns_.erase(it);
    }
    dead_.clear();
}

} // namespace tw::server
