// Signals and the end of a run: SIGINT and SIGTERM stop the loop, SIGHUP reads the TLS
// certificate again; a turn that cannot be stored stops the server without a word of it
// going out; the last words to every player before the sockets close.

#include "server/net/server.h"

#include "server/log.h"
#include "server/net/sockets.h"
#include "wire/toclient.h"

#include <openssl/ssl.h>

#include <sys/signalfd.h>
#include <unistd.h>

namespace tw::server {

sigset_t Server::stopsignals() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    return mask;
}

void Server::signals() {
    signalfd_siginfo si;
    while (read(sfd_, &si, sizeof si) == ssize_t(sizeof si)) {
        if (si.ssi_signo != SIGHUP) running_ = false;
        else if (tls_) {
            // A renewed certificate: new connections get it, open ones keep theirs.
            std::string why;
            if (tls_->reload(why)) logline(Level::notice, "TLS certificate and key read again");
            else logline(Level::error, "TLS certificate not read again, the old one stays: " + why);
        }
    }
}

void Server::stopunsaved(const std::string& why) {
    logline(Level::critical, "stopping: " + why + " (nothing unsaved went out; every player was told)");
    // What waits for a commit describes changes the store does not hold: it never goes out.
    for (auto& [id, c] : conns_) {
        c.out.resize(c.ready);
        c.holds.clear();
    }
    heldby_.clear();
    writer_.reset(); // after the batch in its hands, which failed
    farewell(wire::says("The server can not save the game right now and has to stop.  Nothing you were told "
                        "before is lost.  Please connect again later.") + wire::endsession());
}

void Server::farewell(const std::string& words) {
    for (auto& [id, c] : conns_) {
        if (c.dead) continue;
        if (c.kind == Conn::Kind::Http) {
            kill(c);
            continue;
        }
        send(id, words);
        if (c.ws && !c.closing) c.out += wsclose(1001); // going away
        c.closing = true;
    }
    // Last words rest on what was stored before (stop() and stopunsaved() see to it).
    for (auto& [id, c] : conns_) {
        c.ready = c.out.size();
        c.holds.clear();
    }
    heldby_.clear();
    // A short while for the last words to leave; a client that does not read them
    // does not hold the server up.
    for (double end = monotonic() + 2; monotonic() < end;) {
        bool waiting = false;
        for (auto& [id, c] : conns_)
            if (!c.dead && c.outpos < c.ready) {
                flush(c);
                waiting = waiting || (!c.dead && c.outpos < c.ready);
            }
        if (!waiting) break;
        usleep(10000);
    }
}

int Server::stop(int status) {
    if (status == 0) {
        try {
            // The batch in the writer's hands, then the last one.
            settle();
            submit();
            settle();
            release(submitted_ + 1);
            // Stored first: then the players hear why the session ends.
            writeout();
            farewell(wire::endsession("The server is shutting down for maintenance."));
        } catch (const std::exception& e) {
            logline(Level::critical, std::string("final save failed: ") + e.what());
            status = 1;
        }
        logline(Level::notice, "tidewrack-server stopped");
    }
    for (auto& [id, c] : conns_) {
        if (c.ssl) SSL_free(c.ssl);
        close(c.fd);
    }
    if (spare_ >= 0) close(spare_);
    hasher_.reset();
    listener_.reset();
    reader_.reset();
    writer_.reset();
    thelog().flush(true);
    return status;
}

} // namespace tw::server
