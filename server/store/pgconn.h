#pragma once
// The PostgreSQL store's connection: the address with the server's own defaults, and
// telling a connection that is gone from a statement the database refused.

#include <libpq-fe.h>

#include <string>

namespace tw::server::pgconn {

/// The address with what it leaves out filled in: of several hosts, the one that is a
/// writable primary (target_session_attrs=read-write), a bounded time to connect to
/// each, and keep-alives that notice a host that went silent.
std::string withdefaults(const std::string& url);

/// True when a failed statement says that the connection is no use any more: it broke,
/// the server is shutting down or starting, or it no longer takes writes (a primary
/// demoted, a standby). `r` may be null.
bool lost(PGconn* conn, const PGresult* r);

/// True for an SQLSTATE that says the same as lost().
bool loststate(const std::string& state);

/// The SQLSTATE of a failed result, "" for none.
std::string stateof(const PGresult* r);

} // namespace tw::server::pgconn
