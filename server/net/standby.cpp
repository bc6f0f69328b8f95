// A standby process: started for a part of the world that another process runs, it
// opens no port and loads nothing until the part's lease (Store::lease) is its own,
// and takes over the moment the other process's connection to the database goes.

#include "server/net/server.h"

#include "server/log.h"

#include <signal.h>

#include <ctime>

namespace tw::server {

namespace {

/// True when SIGINT or SIGTERM arrives within `seconds` (SIGHUP means nothing yet).
bool stopasked(const sigset_t& mask, double seconds) {
    timespec wait{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    for (siginfo_t si; sigtimedwait(&mask, &si, &wait) > 0; wait = {0, 0})
        if (si.si_signo != SIGHUP) return true;
    return false;
}

} // namespace

bool Server::standby(Store& store, const sigset_t& mask) {
    if (store.lease(0)) return true;
    const std::string part = o_.shard.count > 1 ? "part " + std::to_string(o_.shard.index) + " of the world"
                                                : "the world";
    logline(Level::notice, "standing by: another process runs " + part + " on this database; this one takes over "
                           "when it stops");
    thelog().flush(true);
    for (;;) {
        if (stopasked(mask, 0)) return false;
        try {
            if (store.lease(0.5)) break;
        } catch (const ConnectionLost& e) {
            logline(Level::warning, std::string("standing by without the database: ") + e.what());
            thelog().flush(true);
            while (!store.reconnect())
                if (stopasked(mask, 0.5)) return false;
            // The process that runs the part takes its lease again first, if it still can.
            if (stopasked(mask, standbygrace)) return false;
        }
    }
    logline(Level::notice, "taking over " + part);
    return true;
}

} // namespace tw::server
