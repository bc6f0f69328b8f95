#pragma once
// The PostgreSQL store's SQL: its tables (made when missing, in this order under one
// lock) and its prepared statements. store_pg.cpp runs them.

#include <span>

namespace tw::server::pgsql {

/// The tables of the world, the cluster's tables among them.
extern const char* const schema;
/// The folded name columns (server/rules/accountname.h), then their unique indexes.
extern const char* const foldedschema;
extern const char* const foldedindex;
extern const char* const nickfoldindex;
/// Notes between processes, escrows of purchases across them.
extern const char* const notesschema;
/// Attacks and carts across processes, the names of settled plots.
extern const char* const landsschema;
/// Moderation's tables (server/rules/moderation.h).
extern const char* const moderationschema;

/// A statement prepared on every connection, run by its name.
struct Prepared {
    const char* name;
    const char* sql;
};
std::span<const Prepared> statements();
std::span<const Prepared> moderationstatements();

} // namespace tw::server::pgsql
