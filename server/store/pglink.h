#pragma once
// The PostgreSQL store's one connection as the parts built on it see it: the cluster
// (cluster_pg.cpp) runs its statements through the store (store_pg.cpp), inside the
// turn's transaction when there is one.

#include "server/store/cluster.h"

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tw::server {

/// The rows a statement returned.
class PgRows {
public:
    explicit PgRows(PGresult* r) : r_(r, PQclear) {}
    int count() const { return PQntuples(r_.get()); }
    int64_t i64(int row, int col) const { return std::strtoll(PQgetvalue(r_.get(), row, col), nullptr, 10); }
    double dbl(int row, int col) const { return std::strtod(PQgetvalue(r_.get(), row, col), nullptr); }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_.get(), row, col), size_t(PQgetlength(r_.get(), row, col)));
    }

private:
    std::unique_ptr<PGresult, void (*)(PGresult*)> r_;
};

class PgLink {
public:
    virtual ~PgLink() = default;
    /// A prepared statement (pgsql.h) run now; inside a turn's transaction what was
    /// queued before is read first, and the transaction goes on.
    virtual PgRows rows(const char* name, const std::vector<std::string>& params) = 0;
    /// A prepared statement without rows: queued inside a turn's transaction, run now outside one.
    virtual void write(const char* name, const std::vector<std::string>& params) = 0;
    /// One statement of SQL with parameters, run now.
    virtual PgRows sql(const std::string& text, const std::vector<std::string>& params = {}) = 0;
    virtual PGconn* connection() = 0;
    /// Throws for a call of the connection that failed.
    [[noreturn]] virtual void fail(const char* what) = 0;
};

/// The cluster over the store's connection, told when that connection is a new one.
class LinkedCluster : public Cluster {
public:
    /// The store connected again after losing its connection `away` seconds ago: the
    /// cluster listens again if it listened, and its next notes() also reads the notes
    /// the others wrote meanwhile (their notifications reached nobody here).
    virtual void reconnected(double away) = 0;
};

/// The cluster of the processes sharing the database, talking through `link`: this is
/// process `shard`, and the processes of this world pass notes on `channel`.
std::unique_ptr<LinkedCluster> pgcluster(PgLink& link, int shard, const std::string& channel);

} // namespace tw::server
