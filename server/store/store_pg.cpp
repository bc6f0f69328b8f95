// The PostgreSQL store: the same tables as the SQLite one, for a server that outgrows
// one machine or runs as several processes (server/store/cluster.h, whose part runs in
// cluster_pg.cpp over this store's connection).
//
// One connection. The writes of a loop turn (begin() to commit()) go out in libpq's
// pipeline mode: every statement is sent without waiting for its answer, and the
// answers are read at commit, so a turn costs one round trip to the database however
// many players it saves. A statement that fails makes the commit throw, and the turn is
// rolled back.
//
// When the connection is lost every call throws ConnectionLost, and nothing of that
// turn goes out; reconnect() finds the writable primary among the address's hosts and
// takes up the notes and the part's lease again. A commit whose answer never came may
// or may not have landed: each transaction marks itself in the meta table, and when
// the one in doubt did land, the same batch written again is not written twice.

#include "server/rules/accountname.h"
#include "server/store/cluster.h"
#include "server/store/pgconn.h"
#include "server/store/pglink.h"
#include "server/store/pgsql.h"
#include "server/store/rows.h"
#include "server/store/store.h"
#include "server/rules/moderation.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

namespace tw::server {

namespace {

using namespace pgsql;

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

std::string num(double v) { return rows::amounttext(v); }
std::string num(int64_t v) { return std::to_string(v); }
std::string num(int v) { return std::to_string(v); }

/// The values of a row (rows.h) as the text parameters libpq sends.
struct Params {
    std::vector<std::string> values;
    void operator()(const std::string& v) { values.push_back(v); }
    void operator()(double v) { values.push_back(num(v)); }
    void operator()(int64_t v) { values.push_back(num(v)); }
    void operator()(int v) { values.push_back(num(v)); }
};

/// "SELECT columns FROM rest".
std::string selectfrom(const char* columns, const char* rest) {
    return std::string("SELECT ") + columns + " FROM " + rest;
}

class PgStore final : public Store, private PgLink {
public:
    PgStore(const std::string& url, int shard, bool claim)
        : url_(pgconn::withdefaults(url)), tickkey_(shard > 1 ? "tick." + std::to_string(shard) : "tick"),
          markkey_("commit." + std::to_string(std::max(shard, 1))), shard_(std::max(shard, 1)), claim_(claim) {
        conn_ = PQconnectdb(url_.c_str());
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            throw std::runtime_error("cannot connect to the database: " + trimmed(why));
        }
        // Transactions are marked from a number no earlier run of this part used.
        serial_ = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
        try {
            // Quiet: "relation already exists, skipping" is not worth a line in the log.
            exec("SET client_min_messages = warning");
            // Two processes starting at once would race to make the same tables.
            exec("BEGIN");
            exec("SELECT pg_advisory_xact_lock(7271)");
            exec(schema);
            exec(foldedschema);
            foldnames();
            exec(foldedindex);
            exec(notesschema);
            exec(landsschema);
            // A world from before may hold two players of one nickname: it still
            // starts, and the server's own check keeps new ones apart.
            exec("SAVEPOINT nicknames");
            if (Result r(PQexec(conn_, nickfoldindex)); PQresultStatus(r.get()) != PGRES_COMMAND_OK)
                exec("ROLLBACK TO SAVEPOINT nicknames");
            exec("RELEASE SAVEPOINT nicknames");
            exec(moderationschema);
            exec("COMMIT");
            // The processes of one world pass notes on a channel of its own: a
            // database may hold several worlds in schemas of their own.
            Result sc = query("SELECT current_schema()");
            const std::string schema = PQntuples(sc.get()) ? text(sc, 0, 0) : std::string();
            cluster_ = pgcluster(*this, shard_, schema.empty() || schema == "public" ? "tidewrack" : "tidewrack_" + schema);
            prepare();
        } catch (...) {
            PQfinish(conn_);
            conn_ = nullptr;
            throw;
        }
    }
    ~PgStore() override {
        if (conn_) PQfinish(conn_);
    }

    // ----------------------------------------------------------- Store

    void begin() override {
        if (landed_) {
            // The batch in doubt is stored: this is it again, and it is not written twice.
            landed_ = false;
            skipping_ = true;
            return;
        }
        // The server's store writes only while it holds its part's lease.
        if (claim_ && !holding_ && !lease(0))
            throw std::runtime_error("another server process runs part " + num(shard_) + " of this world on the database");
        if (PQenterPipelineMode(conn_) != 1) fail("begin");
        pipelined_ = true;
        intx_ = true;
        send("BEGIN");
        run("settick", {markkey_, num(++serial_)});
    }

    void commit() override {
        if (skipping_) {
            skipping_ = false;
            return;
        }
        send("COMMIT");
        // From here the transaction may land although its answer never comes.
        doubt_ = serial_;
        if (PQpipelineSync(conn_) != 1) fail("commit");
        std::string error = drain();
        PQexitPipelineMode(conn_);
        pipelined_ = false;
        intx_ = false;
        if (!error.empty()) {
            lost(nullptr, errstate_);
            doubt_ = 0;
            // The transaction failed part-way: nothing of it is kept.
            Result r(PQexec(conn_, "ROLLBACK"));
            throw std::runtime_error("database: " + error);
        }
        doubt_ = 0;
    }

    bool reconnect() override {
        PGconn* fresh = PQconnectdb(url_.c_str());
        if (!fresh || PQstatus(fresh) != CONNECTION_OK) {
            PQfinish(fresh);
            return false;
        }
        PQfinish(conn_);
        conn_ = fresh;
        pipelined_ = intx_ = skipping_ = holding_ = false;
        queued_ = 0;
        const double away =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - lostat_).count();
        try {
            prepare();
            cluster_->reconnected(lostat_ == std::chrono::steady_clock::time_point{} ? 0 : away);
            if (leased_ && !lease(0)) return false; // the old connection's session may linger a moment
            if (doubt_ != 0) {
                Result m = query("SELECT value FROM meta WHERE key = $1", {markkey_});
                landed_ = PQntuples(m.get()) > 0 && i64(m, 0, 0) == doubt_;
                doubt_ = 0;
            }
        } catch (const ConnectionLost&) {
            return false;
        }
        lostat_ = {};
        return true;
    }

    bool lease(double seconds) override {
        if (!claim_ || holding_) return true;
        const std::vector<std::string> part{num(shard_)};
        const auto v = pointers(part);
        Result r;
        if (seconds <= 0) {
            r.reset(PQexecParams(conn_, "SELECT pg_try_advisory_lock(hashtext(current_schema()), $1)", 1, nullptr,
                                 v.data(), nullptr, nullptr, 0));
            check(r.get(), "lease");
            holding_ = text(r, 0, 0) == "t";
        } else {
            // Waits in the database, so the lease is taken the moment it is free.
            exec(("SET lock_timeout = " + std::to_string(std::max(1, int(seconds * 1000)))).c_str());
            r.reset(PQexecParams(conn_, "SELECT pg_advisory_lock(hashtext(current_schema()), $1)", 1, nullptr,
                                 v.data(), nullptr, nullptr, 0));
            const bool timedout = pgconn::stateof(r.get()) == "55P03";
            if (!timedout) check(r.get(), "lease");
            exec("SET lock_timeout = 0");
            holding_ = !timedout;
        }
        leased_ = leased_ || holding_; // and taken again after a lost connection
        return holding_;
    }

    std::vector<PlayerRecord> loadall() override {
        // One snapshot for the three tables: another process may write meanwhile.
        exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        try {
            std::vector<PlayerRecord> out = readall();
            exec("COMMIT");
            return out;
        } catch (...) {
            lost();
            Result r(PQexec(conn_, "ROLLBACK"));
            throw;
        }
    }

    std::vector<PlayerRecord> readall() {
        std::vector<PlayerRecord> out;
        // The coins held for other processes' purchases come after the columns both stores have.
        const std::string players = std::string(rows::playercolumns) + ", escrows";
        Result p = query(selectfrom(players.c_str(), "players ORDER BY id").c_str());
        const int count = PQntuples(p.get());
        out.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            Row row{p, i};
            out.push_back(rows::playerof(row));
            out.back().escrows = row.text(19);
        }
        Result pl = query(selectfrom(rows::plotcolumns, "plots ORDER BY player, idx").c_str());
        for (int i = 0, n = PQntuples(pl.get()); i < n; ++i) {
            Row row{pl, i};
            PlayerRecord* r = rows::byid(out, row.i64(0));
            if (!r) continue;
            rows::additems(row.text(12), int(r->plots.size()) + 1, r->items);
            r->plots.push_back(rows::plotof(row));
        }
        Result ts = query(selectfrom(rows::taskcolumns, "tasks ORDER BY player, slot").c_str());
        for (int i = 0, n = PQntuples(ts.get()); i < n; ++i) {
            Row row{ts, i};
            if (PlayerRecord* r = rows::byid(out, row.i64(0))) r->tasks.push_back(rows::taskof(row));
        }
        Result st = query(selectfrom(rows::storecolumns, "stores ORDER BY player, since").c_str());
        for (int i = 0, n = PQntuples(st.get()); i < n; ++i) {
            Row row{st, i};
            if (PlayerRecord* r = rows::byid(out, row.i64(0))) r->stores.push_back(rows::storeof(row));
        }
        return out;
    }

    int64_t setpassword(const std::string& account, const std::string& hash) override {
        // One statement: a new account, or the new hash on the one of that name.
        Result r = query("INSERT INTO players (account, hash, folded) VALUES ($1, $2, $3) "
                         "ON CONFLICT (folded) DO UPDATE SET hash = excluded.hash RETURNING id",
                         {account, hash, foldname(account)});
        return PQntuples(r.get()) > 0 ? i64(r, 0, 0) : 0;
    }

    std::optional<PlayerRecord> account(const std::string& name) override {
        // A NUL would end the parameter early: such a name is no account's.
        if (name.find('\0') != std::string::npos) return std::nullopt;
        Result r = prepared("account", {foldname(name)});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return rows::accountof(Row{r, 0});
    }

    void saveplayer(const PlayerRecord& r) override {
        const std::string id = num(r.id);
        Params player;
        rows::playervalues(r, player);
        player.values.push_back(r.escrows);
        run("player", player.values);
        run("delplots", {id});
        run("deltasks", {id});
        const std::vector<std::string> items = rows::itemtexts(r.items, r.plots.size());
        for (size_t i = 0; i < r.plots.size(); ++i) {
            Params plot;
            rows::plotvalues(r.id, int64_t(i + 1), r.plots[i], items[i + 1], plot);
            run("plot", plot.values);
        }
        for (const TaskRecord& t : r.tasks) {
            Params task;
            rows::taskvalues(r.id, t, task);
            run("task", task.values);
        }
        run("delstores", {id});
        for (const StoreRecord& t : r.stores) {
            Params store;
            rows::storevalues(r.id, t, store);
            run("store", store.values);
        }
    }

    void addmessage(int64_t player, const std::string& text) override { run("addmsg", {num(player), text}); }
    std::vector<std::pair<int64_t, std::string>> messages(int64_t player, int64_t after, int limit) override {
        Result r = prepared("msgs", {num(player), num(after), num(limit)});
        std::vector<std::pair<int64_t, std::string>> out;
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i) out.emplace_back(i64(r, i, 0), text(r, i, 1));
        return out;
    }
    void dropmessages(int64_t player, int64_t upto) override { run("dropmsg", {num(player), num(upto)}); }
    void trimmessages(int64_t player, int keep) override { run("trimmsg", {num(player), num(keep)}); }

    int64_t worldtick() override {
        Result r = prepared("gettick", {});
        return PQntuples(r.get()) > 0 ? i64(r, 0, 0) : 0;
    }
    void setworldtick(int64_t tick) override { run("settick", {tickkey_, num(tick)}); }

    std::string value(const std::string& key) override {
        Result r = prepared("getvalue", {key});
        return PQntuples(r.get()) > 0 ? text(r, 0, 0) : std::string();
    }
    void setvalue(const std::string& key, const std::string& value) override { run("setvalue", {key, value}); }

    // ----------------------------------------------------------- accounts made by players

    NewAccount createaccount(const std::string& name, const std::string& hash, const std::string& code) override {
        exec("CREATE TABLE IF NOT EXISTS invites (code TEXT PRIMARY KEY, made TIMESTAMPTZ NOT NULL DEFAULT now())");
        exec("BEGIN");
        try {
            NewAccount out = NewAccount::Made;
            if (!code.empty() && PQntuples(query("DELETE FROM invites WHERE code = $1 RETURNING code", {code}).get()) == 0)
                out = NewAccount::BadCode;
            if (out == NewAccount::Made &&
                PQntuples(query("INSERT INTO players (account, hash, folded) VALUES ($1, $2, $3) "
                                "ON CONFLICT DO NOTHING RETURNING id",
                                {name, hash, foldname(name)}).get()) == 0)
                out = NewAccount::Taken;
            exec(out == NewAccount::Made ? "COMMIT" : "ROLLBACK");
            return out;
        } catch (...) {
            Result r(PQexec(conn_, "ROLLBACK"));
            throw;
        }
    }

    void addinvites(const std::vector<std::string>& codes) override {
        exec("CREATE TABLE IF NOT EXISTS invites (code TEXT PRIMARY KEY, made TIMESTAMPTZ NOT NULL DEFAULT now())");
        exec("BEGIN");
        try {
            for (const std::string& c : codes) query("INSERT INTO invites (code) VALUES ($1)", {c});
            exec("COMMIT");
        } catch (...) {
            Result r(PQexec(conn_, "ROLLBACK"));
            throw;
        }
    }

    Cluster* cluster() override { return cluster_.get(); }

    // ----------------------------------------------------------- moderation

    std::string role(int64_t player) override {
        Result r = prepared("getrole", {num(player)});
        return PQntuples(r.get()) > 0 ? text(r, 0, 0) : std::string();
    }
    void setrole(int64_t player, const std::string& role) override {
        if (role.empty() || role == "player") run("droprole", {num(player)});
        else run("setrole", {num(player), role});
    }
    std::vector<SanctionRecord> sanctions(int64_t player) override {
        Result r = prepared("getsanctions", {num(player)});
        std::vector<SanctionRecord> out;
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i)
            out.push_back(rows::sanctionof(player, Row{r, i}));
        return out;
    }
    void setsanction(const SanctionRecord& s) override {
        run("setsanction", {num(s.player), s.kind, num(s.until), s.reason, s.by});
    }
    void liftsanction(int64_t player, const std::string& kind) override { run("liftsanction", {num(player), kind}); }
    void addaudit(const AuditRecord& a) override { run("addaudit", {num(a.at), a.who, a.whom, a.what, a.why}); }
    std::vector<AuditRecord> auditlog(int limit) override {
        Result r = prepared("auditlog", {num(limit)});
        std::vector<AuditRecord> out;
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i)
            out.push_back(rows::auditof(Row{r, i}));
        return out;
    }
    void addmodevent(const ModEvent& e) override {
        run("addevent", {num(e.at), num(e.origin), e.kind, num(e.player), e.text});
        run("trimevents", {num(e.at - 3600)});
    }
    std::vector<ModEvent> modevents(int64_t after) override {
        Result r = prepared("events", {num(after)});
        std::vector<ModEvent> out;
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i)
            out.push_back(rows::modeventof(Row{r, i}));
        return out;
    }
    int64_t lastmodevent() override {
        Result r = prepared("lastevent", {});
        return PQntuples(r.get()) > 0 ? i64(r, 0, 0) : 0;
    }
    void addreport(int64_t at, const std::string& text) override {
        run("addreport", {num(at), text});
        run("trimreports", {num(int64_t(maxwaitingreports))});
    }
    std::vector<std::string> takereports() override {
        Result r = prepared("takereports", {});
        std::vector<std::pair<int64_t, std::string>> rows;
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i) rows.emplace_back(i64(r, i, 0), text(r, i, 1));
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (auto& [id, t] : rows) out.push_back(std::move(t));
        return out;
    }
    std::string ignores(int64_t player) override {
        Result r = prepared("getignores", {num(player)});
        return PQntuples(r.get()) > 0 ? text(r, 0, 0) : std::string();
    }
    void setignores(int64_t player, const std::string& names) override { run("setignores", {num(player), names}); }
    std::optional<PlayerRecord> findname(const std::string& folded, bool bynickname) override {
        Result r = prepared(bynickname ? "bynickname" : "byaccount", {folded});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return rows::nameof(Row{r, 0});
    }

    bool claimnickname(int64_t player, const std::string& nickname) override {
        if (pipelined_ || nickname.find('\0') != std::string::npos) return false;
        const std::vector<std::string> params{num(player), foldname(nickname)};
        const auto v = pointers(params);
        Result r(PQexecPrepared(conn_, "claimnick", 2, v.data(), nullptr, nullptr, 0));
        if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK) return true;
        lost(r.get());
        const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
        if (state && std::strcmp(state, "23505") == 0) return false; // another player has it
        check(r.get(), "claimnick");
        return false;
    }

private:
    // ----------------------------------------------------------- PgLink, for the cluster

    PgRows rows(const char* name, const std::vector<std::string>& params) override {
        return PgRows(prepared(name, params).release());
    }
    void write(const char* name, const std::vector<std::string>& params) override { run(name, params); }
    PgRows sql(const std::string& text, const std::vector<std::string>& params) override {
        return PgRows(query(text.c_str(), params).release());
    }
    PGconn* connection() override { return conn_; }

    /// Rows from before the folded columns: filled in by the server's own folding.
    void foldnames() {
        Result r = query("SELECT id, account, nickname FROM players WHERE folded IS NULL");
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i)
            query("UPDATE players SET folded = $2, nickfold = $3 WHERE id = $1",
                  {text(r, i, 0), foldname(text(r, i, 1)), foldname(text(r, i, 2))});
    }
    static std::string trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }
    /// Statements on every new connection.
    void prepare() {
        // Quiet: "relation already exists, skipping" is not worth a line in the log.
        exec("SET client_min_messages = warning");
        for (const Prepared& p : statements()) {
            Result r(PQprepare(conn_, p.name, p.sql, 0, nullptr));
            check(r.get(), p.name);
        }
        for (const Prepared& p : moderationstatements()) {
            Result r(PQprepare(conn_, p.name, p.sql, 0, nullptr));
            check(r.get(), p.name);
        }
    }
    /// Throws ConnectionLost when the connection is gone (or `r`, or the SQLSTATE
    /// `state`, says it is no use), and nothing otherwise.
    void lost(const PGresult* r = nullptr, const std::string& state = "") {
        if (!pgconn::lost(conn_, r) && !pgconn::loststate(state)) return;
        pipelined_ = false;
        intx_ = false;
        if (lostat_ == std::chrono::steady_clock::time_point{}) lostat_ = std::chrono::steady_clock::now();
        const std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
        throw ConnectionLost("database connection lost: " + trimmed(why));
    }
    [[noreturn]] void fail(const char* what) override {
        lost();
        throw std::runtime_error(std::string("database: ") + what + ": " + trimmed(PQerrorMessage(conn_)));
    }
    void check(PGresult* r, const char* what) {
        const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return;
        lost(r);
        std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
        // Outside a turn's transaction, one statement failed alone: its request fails.
        if (!intx_) throw StatementRefused(std::string("database: ") + what + ": " + trimmed(why));
        throw std::runtime_error(std::string("database: ") + what + ": " + trimmed(why));
    }
    void exec(const char* sql) {
        Result r(PQexec(conn_, sql));
        check(r.get(), "statement");
    }
    static std::vector<const char*> pointers(const std::vector<std::string>& params) {
        std::vector<const char*> v;
        v.reserve(params.size());
        for (const std::string& p : params) v.push_back(p.c_str());
        return v;
    }
    /// A statement that may return rows, run now. Inside a turn's transaction, what was
    /// queued before is read first, and the transaction goes on.
    Result query(const char* sql, const std::vector<std::string>& params = {}) {
        const bool was = pipelined_;
        if (was) settle();
        auto v = pointers(params);
        Result r(PQexecParams(conn_, sql, int(v.size()), nullptr, v.data(), nullptr, nullptr, 0));
        check(r.get(), "query");
        if (was) repipe();
        return r;
    }
    Result prepared(const char* name, const std::vector<std::string>& params) {
        const bool was = pipelined_;
        if (was) settle();
        auto v = pointers(params);
        Result r(PQexecPrepared(conn_, name, int(v.size()), v.data(), nullptr, nullptr, 0));
        check(r.get(), name);
        if (was) repipe();
        return r;
    }
    /// A statement without rows: queued inside a turn's transaction, run now outside one.
    void run(const char* name, const std::vector<std::string>& params) {
        if (skipping_) return;
        if (!pipelined_) {
            prepared(name, params);
            return;
        }
        auto v = pointers(params);
        if (PQsendQueryPrepared(conn_, name, int(v.size()), v.data(), nullptr, nullptr, 0) != 1) fail(name);
        ++queued_;
    }
    void send(const char* sql) {
        if (PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) fail(sql);
        ++queued_;
    }
    /// Reads the answers of everything queued, up to the pipeline's sync point. The
    /// first error, "" for none (its SQLSTATE in errstate_).
    std::string drain() {
        std::string error;
        errstate_.clear();
        for (;;) {
            PGresult* raw = PQgetResult(conn_);
            if (!raw) {
                // The end of one statement's answers; a broken connection ends them all.
                if (PQstatus(conn_) == CONNECTION_BAD) return error.empty() ? "connection lost" : error;
                continue;
            }
            Result r(raw);
            const ExecStatusType s = PQresultStatus(raw);
            if (s == PGRES_PIPELINE_SYNC) break;
            if ((s == PGRES_FATAL_ERROR || s == PGRES_NONFATAL_ERROR) && error.empty()) {
                error = trimmed(PQresultErrorMessage(raw));
                errstate_ = pgconn::stateof(raw);
            }
            if (s == PGRES_PIPELINE_ABORTED && error.empty()) error = "a statement of the transaction failed";
        }
        queued_ = 0;
        return error;
    }
    /// Inside a turn's transaction, before a query that needs an answer now: reads the
    /// answers of what was queued and leaves pipeline mode, still in the transaction.
    void settle() {
        if (PQpipelineSync(conn_) != 1) fail("sync");
        std::string error = drain();
        PQexitPipelineMode(conn_);
        pipelined_ = false;
        if (!error.empty()) {
            lost(nullptr, errstate_);
            Result r(PQexec(conn_, "ROLLBACK"));
            throw std::runtime_error("database: " + error);
        }
    }
    void repipe() {
        if (PQenterPipelineMode(conn_) != 1) fail("pipeline");
        pipelined_ = true;
    }
    /// One row of a result, as rows.h reads rows.
    struct Row {
        const Result& result;
        int row;
        int64_t i64(int col) const { return PgStore::i64(result, row, col); }
        double dbl(int col) const { return PgStore::dbl(result, row, col); }
        std::string text(int col) const { return PgStore::text(result, row, col); }
    };
    static int64_t i64(const Result& r, int row, int col) {
        return std::strtoll(PQgetvalue(r.get(), row, col), nullptr, 10);
    }
    static double dbl(const Result& r, int row, int col) { return std::strtod(PQgetvalue(r.get(), row, col), nullptr); }
    static std::string text(const Result& r, int row, int col) {
        return std::string(PQgetvalue(r.get(), row, col), size_t(PQgetlength(r.get(), row, col)));
    }

    PGconn* conn_ = nullptr;
    std::string url_;     ///< as given, with pgconn's defaults
    std::string tickkey_;
    std::string markkey_; ///< the meta row each transaction marks with its serial
    std::string errstate_; ///< the SQLSTATE of the error drain() found
    bool pipelined_ = false;
    bool intx_ = false; ///< between begin() and commit()
    int shard_ = 1;            ///< this process's part of the world
    bool claim_ = false;       ///< the server's own store, which runs the part only while it holds the lease
    bool leased_ = false;      ///< took the lease once: a new connection takes it again
    bool holding_ = false;     ///< holds the lease on this connection
    int64_t serial_ = 0;       ///< the mark of the newest transaction
    int64_t doubt_ = 0;        ///< the mark of a commit whose answer never came, 0 for none
    bool landed_ = false;      ///< that commit did land: the next transaction is it again
    bool skipping_ = false;    ///< inside such a transaction: nothing is written
    std::chrono::steady_clock::time_point lostat_{}; ///< when the connection was lost
    std::unique_ptr<LinkedCluster> cluster_; ///< the other processes, through this connection
    int queued_ = 0;
};

} // namespace

bool ispostgres(const std::string& database) {
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> openpostgres(const std::string& url, int shard, bool claim) {
    return std::make_unique<PgStore>(url, shard, claim);
}

std::unique_ptr<Store> openstore(const std::string& database, const std::string& dir, int shard, bool claim) {
    if (database.empty()) return opensqlite(dir);
    if (!ispostgres(database)) throw std::runtime_error("--database takes a postgresql:// address");
    return openpostgres(database, shard, claim);
}

} // namespace tw::server
