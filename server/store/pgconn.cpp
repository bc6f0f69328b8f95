// The PostgreSQL store's connection (pgconn.h).

#include "server/store/pgconn.h"

#include <cstring>

namespace tw::server::pgconn {

namespace {

/// True when the query part of `url` sets `key`.
bool sets(const std::string& url, const std::string& key) {
    const size_t q = url.find('?');
    if (q == std::string::npos) return false;
    for (size_t at = q; at != std::string::npos; at = url.find('&', at + 1))
        if (url.compare(at + 1, key.size() + 1, key + "=") == 0) return true;
    return false;
}

} // namespace

std::string withdefaults(const std::string& url) {
    // Seconds: connect_timeout is for each host of the list; the keep-alives find a dead
    // peer of an idle connection in about 11 s, tcp_user_timeout one that stops
    // acknowledging what was sent.
    static const char* const defaults[][2] = {
        {"target_session_attrs", "read-write"}, {"connect_timeout", "4"}, {"keepalives", "1"},
        {"keepalives_idle", "5"}, {"keepalives_interval", "2"}, {"keepalives_count", "3"},
        {"tcp_user_timeout", "10000"},
    };
    std::string out = url;
    for (const auto& [key, value] : defaults)
        if (!sets(out, key)) out += std::string(out.find('?') == std::string::npos ? "?" : "&") + key + "=" + value;
    return out;
}

std::string stateof(const PGresult* r) {
    const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
}

bool lost(PGconn* conn, const PGresult* r) {
    return !conn || PQstatus(conn) == CONNECTION_BAD || loststate(stateof(r));
}

bool loststate(const std::string& s) {
    // 08: connection exceptions; 57P01..03: shut down by an administrator, after a crash,
    // not yet taking connections; 25006: a read-only transaction (no longer the primary).
    return s.rfind("08", 0) == 0 || s == "57P01" || s == "57P02" || s == "57P03" || s == "25006";
}

} // namespace tw::server::pgconn
