// The SQLite store: one database file, server.db, in the data folder, in WAL mode
// with synchronous=NORMAL. A committed transaction survives the server being killed
// (kill -9); a power cut may lose the last moments, never leave the file broken.
//
// Commits only append to the write-ahead log. Copying the log back into the database
// (a checkpoint, which waits for the disk) runs on a thread of its own with its own
// connection, once a second, so the event loop never waits for it.

#include "server/rules/accountname.h"
#include "server/store/store.h"

#include "server/store/files.h"
#include "server/store/rows.h"
#include "server/rules/moderation.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>

namespace tw::server {

namespace {

// Wraps one prepared statement for reuse. Binds chain, and step() resets the statement when it
// finishes or fails, so the next caller starts from the first row. A caller that stops stepping
// before SQLITE_DONE leaves it mid-query, which is why several readers below drain the remaining
// rows.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // Passing -1 as the length makes SQLite read the SQL up to its terminating NUL; a prepare
        // failure throws, so no Statement exists with an unprepared handle.
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
    }
    // Because this destructor finalises the handle and copying is deleted, each handle is
    // finalised exactly once.
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, int64_t v) { return check(sqlite3_bind_int64(st_, i, v)); }
    // Plain ints go through the 64-bit bind too, so both widths land in SQLite's one integer type.
    Statement& bind(int i, int v) { return check(sqlite3_bind_int64(st_, i, v)); }
    Statement& bind(int i, double v) { return check(sqlite3_bind_double(st_, i, v)); }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be destroyed before
        // step(). The explicit size keeps any embedded NUL bytes.
        return check(sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    }
    /// True while rows come.
    bool step() {
        int r = sqlite3_step(st_);
        if (r == SQLITE_ROW) return true;
        // Any result other than a row or done is an error. The message is taken before the reset
        // so the reset cannot replace it. The bindings stay as they were, and the next use rebinds
        // them.
        if (r != SQLITE_DONE) {
            std::string why = sqlite3_errmsg(db_);
            sqlite3_reset(st_);
            throw std::runtime_error("database: " + why);
        }
        // On completion the statement is reset and its bindings cleared, so an unbound parameter
        // in the next use reads as NULL rather than a stale value.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        return false;
    }
    // Steps to completion and discards any rows; used for writes and to leave the statement reset.
    void run() {
        while (step()) {
        }
    }
    int64_t i64(int c) { return sqlite3_column_int64(st_, c); }
    int i32(int c) { return int(sqlite3_column_int64(st_, c)); }
    double dbl(int c) { return sqlite3_column_double(st_, c); }
    std::string text(int c) {
        const unsigned char* t = sqlite3_column_text(st_, c);
        // A NULL column gives a null pointer, which becomes an empty string. The byte count is
        // read after the text call, so it is the length of that text.
        return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st_, c))) : std::string();
    }

private:
    // Turns a failed bind into an exception and returns *this so binds can chain, as in bind(1,
    // a).bind(2, b).run().
    Statement& check(int r) {
        if (r != SQLITE_OK) throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
        return *this;
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

/// Binds the values of a row (rows.h) to a statement's parameters, from the first on.
struct Binder {
    // Taken by reference: every value a row function passes is bound into the caller's statement.
    Statement& st;
    // Starts at 0 and is incremented before each bind, because SQLite numbers parameters from 1.
    // The third value passed goes to parameter 3.
    int next = 0;
    template <class V>
    void operator()(const V& v) {
        // The overload is chosen by the value's type; a type with no bind overload does not
        // compile.
        st.bind(++next, v);
    }
};

/// "SELECT columns FROM rest".
std::string selectfrom(const char* columns, const char* rest) {
    // Example: selectfrom("id, name", "players ORDER BY id") gives "SELECT id, name FROM players
    // ORDER BY id".
    return std::string("SELECT ") + columns + " FROM " + rest;
}

// Each statement uses IF NOT EXISTS, so running the whole text on every open leaves an existing
// file's tables alone. The columns folded, nickfold and collected are absent here and are added by
// the constructor's migrations. The messages index on (player, id) serves the per-player range
// queries, and AUTOINCREMENT keeps message ids from being reused after deletes.
const char* const schema = R"(
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL UNIQUE COLLATE NOCASE,
  hash TEXT NOT NULL,
  nickname TEXT NOT NULL DEFAULT '',
  perk1 INTEGER NOT NULL DEFAULT 0, perk2 INTEGER NOT NULL DEFAULT 0, fault INTEGER NOT NULL DEFAULT 0,
  coins REAL NOT NULL DEFAULT 0, score REAL NOT NULL DEFAULT 0, stage REAL NOT NULL DEFAULT 0,
  pafday INTEGER NOT NULL DEFAULT -1, tseq INTEGER NOT NULL DEFAULT 0,
  quests TEXT NOT NULL DEFAULT '', eaten TEXT NOT NULL DEFAULT '', eatday INTEGER NOT NULL DEFAULT -1,
  friends TEXT NOT NULL DEFAULT '', clan TEXT NOT NULL DEFAULT '', lands TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS plots (
  player INTEGER NOT NULL, idx INTEGER NOT NULL, name TEXT NOT NULL, kind INTEGER NOT NULL, prot INTEGER NOT NULL,
  tiles TEXT NOT NULL, dirt TEXT NOT NULL, items TEXT NOT NULL,
  workers REAL, maxworkers REAL, freeworkers REAL, extra REAL, treescleared REAL, energy REAL,
  PRIMARY KEY (player, idx)
);
CREATE TABLE IF NOT EXISTS tasks (
  player INTEGER NOT NULL, slot INTEGER NOT NULL, job TEXT NOT NULL, plot INTEGER NOT NULL,
  x INTEGER NOT NULL, y INTEGER NOT NULL, layer INTEGER NOT NULL, endtick INTEGER NOT NULL,
  PRIMARY KEY (player, slot)
);
CREATE TABLE IF NOT EXISTS stores (
  player INTEGER NOT NULL, plot INTEGER NOT NULL, x INTEGER NOT NULL, y INTEGER NOT NULL, item TEXT NOT NULL,
  price INTEGER NOT NULL, stock INTEGER NOT NULL, since INTEGER NOT NULL,
  PRIMARY KEY (player, plot, x, y)
);
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT, player INTEGER NOT NULL, text TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS messages_player ON messages (player, id);
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS worldvalues (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)";

/// Moderation's tables (server/moderation.h).
const char* const moderationschema = R"(
CREATE TABLE IF NOT EXISTS roles (player INTEGER PRIMARY KEY, role TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sanctions (
  player INTEGER NOT NULL, kind TEXT NOT NULL, until INTEGER NOT NULL, reason TEXT NOT NULL, byname TEXT NOT NULL,
  PRIMARY KEY (player, kind)
);
CREATE TABLE IF NOT EXISTS audit (
  id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, who TEXT NOT NULL, whom TEXT NOT NULL,
  what TEXT NOT NULL, why TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS modevents (
  id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, origin INTEGER NOT NULL, kind TEXT NOT NULL,
  player INTEGER NOT NULL, text TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS reports (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ignores (player INTEGER PRIMARY KEY, names TEXT NOT NULL);
)";

/// The open database with its schema in place; built before the statements that use it.
struct Database {
    // Owned by this object and closed in the destructor, or in the constructor's catch when setup
    // throws.
    sqlite3* db = nullptr;
    explicit Database(const std::string& dir) {
        const std::string path = dir + "/server.db";
        // Only the server's account may read the world (it holds the password hashes).
        // SQLite gives its -wal and -shm files the database file's mode.
        makeprivatefolder(dir);
        makeprivatefile(path);
        for (const char* extra : {"-wal", "-shm"}) keepprivate(path + extra);
        // NOMUTEX puts the connection in multi-thread mode: it must not be used by two threads at
        // once. The checkpoint thread therefore opens its own connection.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 returns a handle even on most failures, and that handle must still
            // be closed; it is null only when SQLite could not allocate one.
            std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + path + ": " + why);
        }
        // A constructor that throws does not run its destructor, so this catch closes the handle
        // itself before rethrowing.
        try {
            // Another connection's write lock is waited on for up to 5000 ms before a statement
            // fails with SQLITE_BUSY.
            sqlite3_busy_timeout(db, 5000);
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=NORMAL");
            // Turns off automatic checkpoints on commit, so copying the log back is left to the
            // Checkpointer thread (or to the close).
            exec("PRAGMA wal_autocheckpoint=0");
            exec(schema);
            exec(moderationschema);
            // A database from before friends, clans, achievements and lands gets their columns.
            for (const char* column : {"friends", "clan", "collected", "lands"})
                if (sqlite3_exec(db, (std::string("SELECT ") + column + " FROM players LIMIT 0").c_str(), nullptr,
                                 nullptr, nullptr) != SQLITE_OK)
                    exec((std::string("ALTER TABLE players ADD COLUMN ") + column + " TEXT NOT NULL DEFAULT ''").c_str());
            // Runs last, after every column it reads or writes exists.
            foldnames();
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Names folded by the server's one rule (server/accountname.h), never SQLite's:
    /// the account's and the nickname's, each unique. Filled in for rows from before.
    void foldnames() {
        // A SELECT with LIMIT 0 fails to prepare when the column is missing, which makes it a
        // cheap existence test. folded is added without a default, so existing rows start as NULL
        // and are picked up below.
        if (sqlite3_exec(db, "SELECT folded FROM players LIMIT 0", nullptr, nullptr, nullptr) != SQLITE_OK) {
            exec("ALTER TABLE players ADD COLUMN folded TEXT");
            exec("ALTER TABLE players ADD COLUMN nickfold TEXT NOT NULL DEFAULT ''");
        }
        // IMMEDIATE takes the write lock at once, so the backfill and index creation are all
        // applied or none are.
        exec("BEGIN IMMEDIATE");
        try {
            {
                Statement rows(db, "SELECT id, account, nickname FROM players WHERE folded IS NULL");
                Statement set(db, "UPDATE players SET folded = ?, nickfold = ? WHERE id = ?");
                std::vector<std::tuple<int64_t, std::string, std::string>> todo;
                while (rows.step()) todo.emplace_back(rows.i64(0), rows.text(1), rows.text(2));
                for (auto& [id, account, nick] : todo) set.bind(1, foldname(account)).bind(2, foldname(nick)).bind(3, id).run();
            }
            // If two existing accounts fold to the same text, this creation fails. The transaction
            // then rolls back and the database does not open.
            exec("CREATE UNIQUE INDEX IF NOT EXISTS players_folded ON players (folded)");
            // A world from before may hold two players of one nickname: it still
            // starts, and the server's own check keeps new ones apart.
            sqlite3_exec(db, "CREATE UNIQUE INDEX IF NOT EXISTS players_nickfold ON players (nickfold) WHERE nickfold <> ''",
                         nullptr, nullptr, nullptr);
            // Commits only when the backfill and the account index both succeeded.
            exec("COMMIT");
        } catch (...) {
            // The rollback's own result is ignored, so the exception that got here is the one
            // rethrown.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // sqlite3_exec runs every statement in the text in turn, which is how a whole schema string is
    // applied in one call. The error text it allocates must be freed with sqlite3_free.
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "unknown error";
            sqlite3_free(err);
            throw std::runtime_error("database: " + why);
        }
    }
};

/// The checkpoints, off the event loop. PASSIVE: it copies what it can without
/// holding up a writer.
class Checkpointer {
public:
    // Opened without SQLITE_OPEN_CREATE. The Database member is constructed first and has already
    // made the file and switched it to WAL.
    explicit Checkpointer(const std::string& dir) {
        const std::string path = dir + "/server.db";
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return; // the loop's connection then checkpoints as it closes; nothing is lost
        }
        // A checkpoint waits at most a second for a lock before giving up until the next round.
        sqlite3_busy_timeout(db_, 1000);
        // Started last, so the thread only ever sees a fully set-up db_.
        thread_ = std::thread([this] { run(); });
    }
    // Sets stop_ under the lock so run() cannot miss the wake-up between its check and its wait.
    // The join comes before the close, so the thread never uses a closed handle. When the open
    // failed, there is no thread to join and db_ is null.
    ~Checkpointer() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        sqlite3_close(db_);
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

private:
    // wait_for with a predicate returns false after a one-second timeout and true once stop_ is
    // set, so the body runs about once a second until shutdown.
    void run() {
        std::unique_lock lock(m_);
        while (!cv_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_; })) {
            // The lock is released during the checkpoint so the destructor can set stop_ without
            // waiting for the disk.
            lock.unlock();
            // A null schema name checkpoints every attached database. The result is ignored: a
            // checkpoint that is blocked or fails is simply tried again a second later.
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }
    sqlite3* db_ = nullptr;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

// Implements Store over one connection whose statements are members. They are declared after base_
// and db_, so they are prepared once the schema exists and finalised before base_ closes. Writes
// from begin() to commit() go through the same connection. written_ remembers what each player's
// rows on disk look like, so saveplayer can write only the differences.
class SqliteStore final : public Store {
public:
    // Member order, not this list, sets the construction order: base_, then written_, then
    // checkpoints_. The database is therefore ready before the checkpoint connection opens.
    explicit SqliteStore(const std::string& dir) : base_(dir), checkpoints_(std::make_unique<Checkpointer>(dir)) {}
    ~SqliteStore() override {
        // Statements are finalised by their own destructors before base_ closes.
    }

    // IMMEDIATE takes the write lock at the start of a turn, so a busy database shows up here
    // rather than partway through the writes.
    void begin() override { exec("BEGIN IMMEDIATE"); }
    void commit() override {
        try {
            exec("COMMIT");
        } catch (...) {
            // After a failed commit, the rows saveplayer recorded as written may not be on disk.
            // Clearing written_ makes each player's next save delete and rewrite all of their
            // rows.
            written_.clear();
            throw;
        }
    }

    // Players come first, in id order. Each plot, task and store row is then attached to its
    // player through rows::byid, and rows for an id not among the players are skipped. Every
    // attached row is also recorded in written_, so the first save after a load writes only what
    // changed. itemsknown stays false, so that first save rebuilds the inventory texts.
    std::vector<PlayerRecord> loadall() override {
        std::vector<PlayerRecord> out;
        Statement p(db_, selectfrom(rows::playercolumns, "players ORDER BY id").c_str());
        while (p.step()) out.push_back(rows::playerof(p));
        // Rows of the other tables, matched to their players by id (both in id order).
        Statement pl(db_, selectfrom(rows::plotcolumns, "plots ORDER BY player, idx").c_str());
        while (pl.step()) {
            PlayerRecord* r = rows::byid(out, pl.i64(0));
            if (!r) continue;
            PlotRecord t = rows::plotof(pl);
            // The plot's stored inventory text is read from column 12 and kept as is, so the
            // comparison in saveplayer can reuse it.
            const std::string items = pl.text(12);
            // Plots are numbered from 1 in index order: the third plot row of a player gets 2 + 1
            // = 3.
            rows::additems(items, int(r->plots.size()) + 1, r->items);
            r->plots.push_back(t);
            // t is moved only after its copy has gone into r->plots.
            written_[r->id].plots.emplace_back(std::move(t), items);
        }
        Statement ts(db_, selectfrom(rows::taskcolumns, "tasks ORDER BY player, slot").c_str());
        while (ts.step()) {
            PlayerRecord* r = rows::byid(out, ts.i64(0));
            if (!r) continue;
            r->tasks.push_back(rows::taskof(ts));
            written_[r->id].tasks.push_back(r->tasks.back());
        }
        Statement st(db_, selectfrom(rows::storecolumns, "stores ORDER BY player, since").c_str());
        while (st.step()) {
            PlayerRecord* r = rows::byid(out, st.i64(0));
            if (!r) continue;
            r->stores.push_back(rows::storeof(st));
            written_[r->id].stores.push_back(r->stores.back());
        }
        return out;
    }

    // Sets the hash of the account whose folded name matches. When no row changed, it creates the
    // account instead. Both steps and the id lookup run in one transaction, so the returned id is
    // the row just written.
    int64_t setpassword(const std::string& account, const std::string& hash) override {
        exec("BEGIN IMMEDIATE");
        try {
            Statement up(db_, "UPDATE players SET hash = ? WHERE folded = ?");
            up.bind(1, hash).bind(2, foldname(account)).run();
            // sqlite3_changes counts the rows changed by the most recent statement, here the
            // UPDATE, so 0 means no such account yet.
            if (sqlite3_changes(db_) == 0) {
                Statement in(db_, "INSERT INTO players (account, hash, folded) VALUES (?, ?, ?)");
                in.bind(1, account).bind(2, hash).bind(3, foldname(account)).run();
            }
            Statement id(db_, "SELECT id FROM players WHERE folded = ?");
            id.bind(1, foldname(account));
            int64_t out = id.step() ? id.i64(0) : 0;
            // Steps to the end so the statement finishes and is reset before the COMMIT.
            while (id.step()) {
            }
            exec("COMMIT");
            return out;
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
    }

    // folded is unique, so at most one row matches. The loop still steps to SQLITE_DONE so
    // account_ is reset for the next call.
    std::optional<PlayerRecord> account(const std::string& name) override {
        return alone([&] {
            account_.bind(1, foldname(name));
            std::optional<PlayerRecord> out;
            while (account_.step()) out = rows::accountof(account_);
            return out;
        });
    }

    // The player row is updated first. The plot, task and store rows are then brought in line with
    // r by comparing against written_[r.id]. Call it inside a begin()/commit() pair: the deletes
    // and inserts here are only consistent as a whole.
    void saveplayer(const PlayerRecord& r) override {
        rows::playervalues(r, Binder{player_});
        player_.run();
        // Only the rows that differ from what this player's last save (or the load)
        // left in the database are written: a job taken is one task row and one plot
        // row, not the player's every row again.
        auto known = written_.find(r.id);
        // operator[] creates an empty entry for an unknown player. known was taken first, so it
        // still tells whether there was one.
        Written& was = written_[r.id];
        // Nothing is known of this player's rows on disk, so all of them are deleted. The empty
        // was then makes every plot and task below count as new.
        if (known == written_.end()) {
            delplots_.bind(1, r.id).run();
            deltasks_.bind(1, r.id).run();
            delstores_.bind(1, r.id).run();
        }
        try {
            // The inventory as text only when it changed: most saves leave it be.
            const bool sameitems = was.itemsknown && r.plots.size() == was.plots.size() &&
                                   r.items.size() == was.items.size() &&
                                   std::equal(r.items.begin(), r.items.end(), was.items.begin(), sameitem);
            // Entry i + 1 holds plot i's text, matching the plot numbers that start at 1.
            std::vector<std::string> items =
                sameitems ? std::vector<std::string>(r.plots.size() + 1) : rows::itemtexts(r.items, r.plots.size());
            for (size_t i = 0; sameitems && i < r.plots.size(); ++i)
                items[i + 1] = was.plots[i].second;
            // idx starts at 1, so idx > new count removes exactly the extra plots: with 5 stored
            // and 3 now, rows 4 and 5 go.
            if (was.plots.size() > r.plots.size()) {
                delplotsfrom_.bind(1, r.id).bind(2, int64_t(r.plots.size())).run();
                was.plots.resize(r.plots.size());
            }
            // A plot is written only when its fields or its inventory text differ from what was
            // written last. INSERT OR REPLACE overwrites the row with the same (player, idx).
            for (size_t i = 0; i < r.plots.size(); ++i) {
                const PlotRecord& t = r.plots[i];
                if (i < was.plots.size() && sameplot(was.plots[i].first, t) && was.plots[i].second == items[i + 1])
                    continue;
                rows::plotvalues(r.id, int64_t(i + 1), t, items[i + 1], Binder{plot_});
                plot_.run();
                // Keeps was in step with the database, so the next save compares against this
                // write.
                if (i < was.plots.size()) was.plots[i] = {t, std::move(items[i + 1])};
                else was.plots.emplace_back(t, std::move(items[i + 1]));
            }
            // Both lists by slot: one walk finds the rows that came, changed or went.
            std::vector<TaskRecord> tasks = r.tasks;
            // Sorting by slot and dropping repeated slots means each slot is written at most once,
            // matching the table's (player, slot) key.
            std::sort(tasks.begin(), tasks.end(), [](const TaskRecord& a, const TaskRecord& b) { return a.slot < b.slot; });
            tasks.erase(std::unique(tasks.begin(), tasks.end(),
                                    [](const TaskRecord& a, const TaskRecord& b) { return a.slot == b.slot; }),
                        tasks.end());
            // Merge walk over two slot-ordered lists. Example: stored slots 1, 3, 4 and new slots
            // 3 (changed) and 5. For 3, slot 1 is deleted, then 3 is rewritten and w moves to 4.
            // For 5, slot 4 is deleted, then 5 is inserted.
            auto w = was.tasks.begin();
            for (const TaskRecord& t : tasks) {
                for (; w != was.tasks.end() && w->slot < t.slot; ++w) deltask_.bind(1, r.id).bind(2, w->slot).run();
                if (w != was.tasks.end() && w->slot == t.slot && sametask(*w, t)) {
                    ++w;
                    continue;
                }
                // For a changed task in the same slot, the old entry is stepped past without a
                // delete, since the INSERT OR REPLACE overwrites it.
                if (w != was.tasks.end() && w->slot == t.slot) ++w;
                rows::taskvalues(r.id, t, Binder{task_});
                task_.run();
            }
            // Stored slots beyond the last new one are deleted here.
            for (; w != was.tasks.end(); ++w) deltask_.bind(1, r.id).bind(2, w->slot).run();
            was.tasks = std::move(tasks);
            // Items are remembered only when the texts were rebuilt from them, so was.items always
            // matches the texts kept in was.plots.
            if (!sameitems) {
                was.items = r.items;
                was.itemsknown = true;
            }
            // A player runs a handful of stores: when one changed, all are written again.
            if (!std::equal(was.stores.begin(), was.stores.end(), r.stores.begin(), r.stores.end(), samestore)) {
                // For an unknown player, the stores were already deleted above.
                if (known != written_.end()) delstores_.bind(1, r.id).run();
                for (const StoreRecord& t : r.stores) {
                    rows::storevalues(r.id, t, Binder{storerow_});
                    storerow_.run();
                }
                was.stores = r.stores;
            }
        } catch (...) {
            // What the database holds for this player is not known now: the next save
            // writes every row again.
            written_.erase(r.id);
            throw;
        }
    }

    // The update fails with a constraint error only through the players_nickfold unique index,
    // whose creation at open may have failed when old rows clashed. The statement is rebound on
    // every call, so the bindings left behind by a failed step do no harm.
    bool claimnickname(int64_t player, const std::string& nickname) override {
        claimnick_.bind(1, foldname(nickname)).bind(2, player);
        try {
            claimnick_.run();
            return true;
        } catch (const std::runtime_error&) {
            // sqlite3_errcode gives the primary code SQLITE_CONSTRAINT here, because extended
            // result codes are not switched on for this connection.
            if (sqlite3_errcode(db_) == SQLITE_CONSTRAINT) return false; // another player has it
            throw StatementRefused(std::string("database: ") + sqlite3_errmsg(db_));
        }
    }

    void addmessage(int64_t player, const std::string& text) override {
        addmsg_.bind(1, player).bind(2, text).run();
    }
    // Returns at most limit messages with ids above after, oldest first. Passing the last id
    // received fetches the next page.
    std::vector<std::pair<int64_t, std::string>> messages(int64_t player, int64_t after, int limit) override {
        return alone([&] {
            std::vector<std::pair<int64_t, std::string>> out;
            msgs_.bind(1, player).bind(2, after).bind(3, limit);
            while (msgs_.step()) out.emplace_back(msgs_.i64(0), msgs_.text(1));
            return out;
        });
    }
    // upto is inclusive: every message of the player with an id up to and including it is removed.
    void dropmessages(int64_t player, int64_t upto) override { dropmsg_.bind(1, player).bind(2, upto).run(); }
    // Keeps the keep newest messages by id. With ids 5, 7, 9 and keep 2, only 5 is deleted. player
    // is bound twice, once for the outer query and once for the inner one.
    void trimmessages(int64_t player, int keep) override {
        trimmsg_.bind(1, player).bind(2, player).bind(3, keep).run();
    }

    // Prepared on each call rather than kept as a member. With no tick stored yet, it returns 0.
    int64_t worldtick() override {
        Statement s(db_, "SELECT value FROM meta WHERE key = 'tick'");
        int64_t v = s.step() ? s.i64(0) : 0;
        while (s.step()) {
        }
        return v;
    }
    void setworldtick(int64_t tick) override { tick_.bind(1, tick).run(); }

    // An absent key and a key stored with an empty value both return an empty string.
    std::string value(const std::string& key) override {
        value_.bind(1, key);
        std::string v;
        while (value_.step()) v = value_.text(0);
        return v;
    }
    void setvalue(const std::string& key, const std::string& value) override {
        setvalue_.bind(1, key).bind(2, value).run();
    }

    // ----------------------------------------------------------- accounts made by players

    NewAccount createaccount(const std::string& name, const std::string& hash, const std::string& code) override {
        // The invites table is created on first use, outside the transaction below.
        invitetable();
        exec("BEGIN IMMEDIATE");
        try {
            NewAccount out = NewAccount::Made;
            // A non-empty code is consumed by deleting its row. No row deleted means the code does
            // not exist (or was already used).
            if (!code.empty()) {
                Statement use(db_, "DELETE FROM invites WHERE code = ?");
                use.bind(1, code).run();
                if (sqlite3_changes(db_) == 0) out = NewAccount::BadCode;
            }
            if (out == NewAccount::Made) {
                // DO NOTHING turns a clash on account or folded into zero changes rather than an
                // error, which is reported as Taken.
                Statement in(db_, "INSERT INTO players (account, hash, folded) VALUES (?, ?, ?) ON CONFLICT DO NOTHING");
                in.bind(1, name).bind(2, hash).bind(3, foldname(name)).run();
                if (sqlite3_changes(db_) == 0) out = NewAccount::Taken;
            }
            // Rolling back on BadCode or Taken also restores an invite consumed above, so a
            // refused sign-up does not use up its code.
            exec(out == NewAccount::Made ? "COMMIT" : "ROLLBACK");
            return out;
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
    }

    // All codes go in one transaction: a code that already exists breaks the primary key, and the
    // whole batch rolls back. made is the current Unix time in seconds.
    void addinvites(const std::vector<std::string>& codes) override {
        invitetable();
        exec("BEGIN IMMEDIATE");
        try {
            for (const std::string& c : codes) {
                Statement in(db_, "INSERT INTO invites (code, made) VALUES (?, strftime('%s', 'now'))");
                in.bind(1, c).run();
            }
            exec("COMMIT");
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
    }

    // ----------------------------------------------------------- moderation

    std::string role(int64_t player) override {
        // A player with no row gets an empty role.
        getrole_.bind(1, player);
        std::string r;
        while (getrole_.step()) r = getrole_.text(0);
        return r;
    }
    void setrole(int64_t player, const std::string& role) override {
        // An empty role and "player" both delete the row, so role() reports neither as stored.
        if (role.empty() || role == "player") droprole_.bind(1, player).run();
        else setrole_.bind(1, player).bind(2, role).run();
    }
    // One row per kind, sorted by kind. The player is filled in from the argument.
    std::vector<SanctionRecord> sanctions(int64_t player) override {
        std::vector<SanctionRecord> out;
        getsanctions_.bind(1, player);
        while (getsanctions_.step())
            out.push_back(rows::sanctionof(player, getsanctions_));
        return out;
    }
    void setsanction(const SanctionRecord& s) override {
        // The key (player, kind) allows one sanction per kind: setting it again replaces its end,
        // reason and author.
        setsanction_.bind(1, s.player).bind(2, s.kind).bind(3, s.until).bind(4, s.reason).bind(5, s.by).run();
    }
    void liftsanction(int64_t player, const std::string& kind) override { liftsanction_.bind(1, player).bind(2, kind).run(); }
    void addaudit(const AuditRecord& a) override {
        addaudit_.bind(1, a.at).bind(2, a.who).bind(3, a.whom).bind(4, a.what).bind(5, a.why).run();
    }
    // Reads the newest limit entries by descending id, then reverses them so the result runs
    // oldest to newest.
    std::vector<AuditRecord> auditlog(int limit) override {
        std::vector<AuditRecord> out;
        auditlog_.bind(1, limit);
        while (auditlog_.step())
            out.push_back(rows::auditof(auditlog_));
        std::reverse(out.begin(), out.end());
        return out;
    }
    void addmodevent(const ModEvent& e) override {
        addevent_.bind(1, e.at).bind(2, e.origin).bind(3, e.kind).bind(4, e.player).bind(5, e.text).run();
        // Each insert also drops the events whose at is below e.at - 3600.
        trimevents_.bind(1, e.at - 3600).run();
    }
    // Events with ids above after, in id order; passing lastmodevent()'s result returns only later
    // events.
    std::vector<ModEvent> modevents(int64_t after) override {
        std::vector<ModEvent> out;
        events_.bind(1, after);
        while (events_.step())
            out.push_back(rows::modeventof(events_));
        return out;
    }
    // coalesce makes the query return 0 on an empty table, and the loop steps through to reset the
    // statement.
    int64_t lastmodevent() override {
        int64_t v = 0;
        while (lastevent_.step()) v = lastevent_.i64(0);
        return v;
    }
    void addreport(int64_t at, const std::string& text) override {
        addreport_.bind(1, at).bind(2, text).run();
        // Keeps only the newest maxwaitingreports reports, by id.
        trimreports_.bind(1, int64_t(maxwaitingreports)).run();
    }
    // Returns every waiting report, oldest first, and then deletes up to the last id read, so only
    // the reports returned are removed.
    std::vector<std::string> takereports() override {
        std::vector<std::string> out;
        int64_t last = 0;
        while (reports_.step()) {
            last = reports_.i64(0);
            out.push_back(reports_.text(1));
        }
        if (!out.empty()) dropreports_.bind(1, last).run();
        return out;
    }
    std::string ignores(int64_t player) override {
        getignores_.bind(1, player);
        std::string r;
        while (getignores_.step()) r = getignores_.text(0);
        return r;
    }
    void setignores(int64_t player, const std::string& text) override {
        setignores_.bind(1, player).bind(2, text).run();
    }
    // folded must already be folded. The nickname query skips empty folds, so a player without a
    // nickname is never found by nickname. Only the first row is kept; the rest are stepped
    // through so the statement resets.
    std::optional<PlayerRecord> findname(const std::string& folded, bool bynickname) override {
        Statement& st = bynickname ? bynickname_ : byaccount_;
        st.bind(1, folded);
        std::optional<PlayerRecord> out;
        while (st.step())
            if (!out) out = rows::nameof(st);
        return out;
    }

private:
    // IF NOT EXISTS makes this cheap to repeat on every call that needs the table.
    void invitetable() { exec("CREATE TABLE IF NOT EXISTS invites (code TEXT PRIMARY KEY, made INTEGER NOT NULL)"); }

    void exec(const char* sql) { base_.exec(sql); }
    /// A read for one request, outside a turn's transaction (the database busy longer
    /// than the wait, say): when it fails, that request fails and the server goes on.
    template <class F>
    std::invoke_result_t<F> alone(F f) {
        // Inside a transaction, an error passes through unchanged, so the turn's own handling sees
        // it. Outside one, a runtime_error is rethrown as StatementRefused. One that is already a
        // StatementRefused passes on without being wrapped again.
        if (!sqlite3_get_autocommit(db_)) return f();
        try {
            return f();
        } catch (const StatementRefused&) {
            throw;
        } catch (const std::runtime_error& e) {
            throw StatementRefused(e.what());
        }
    }

    /// The plot and task rows of a player as they stand in the database.
    struct Written {
        std::vector<std::pair<PlotRecord, std::string>> plots; ///< with the plot's inventory text
        std::vector<TaskRecord> tasks;                         ///< by slot
        std::vector<ItemRecord> items;                         ///< as the texts above were made from
        bool itemsknown = false;                               ///< false after the load: the texts came from disk
        std::vector<StoreRecord> stores;
    };
    // Field by field, every stored field included: any difference makes saveplayer rewrite all of
    // the player's stores.
    static bool samestore(const StoreRecord& a, const StoreRecord& b) {
        return a.plot == b.plot && a.x == b.x && a.y == b.y && a.item == b.item && a.price == b.price &&
               a.stock == b.stock && a.since == b.since;
    }
    static bool sameitem(const ItemRecord& a, const ItemRecord& b) {
        return a.plot == b.plot && a.code == b.code && a.amount == b.amount;
    }
    // The doubles are compared with ==, so any change in value, however small, causes the plot row
    // to be written.
    static bool sameplot(const PlotRecord& a, const PlotRecord& b) {
        return a.name == b.name && a.kind == b.kind && a.protectedflag == b.protectedflag && a.tiles == b.tiles &&
               a.dirt == b.dirt && a.workers == b.workers && a.maxworkers == b.maxworkers &&
               a.freeworkers == b.freeworkers && a.extra == b.extra && a.treescleared == b.treescleared &&
               a.energy == b.energy;
    }
    static bool sametask(const TaskRecord& a, const TaskRecord& b) {
        return a.slot == b.slot && a.job == b.job && a.plot == b.plot && a.x == b.x && a.y == b.y &&
               a.layer == b.layer && a.endtick == b.endtick;
    }

    // Declared first, so it is built before and destroyed after every member that uses its
    // connection.
    Database base_;
    std::unordered_map<int64_t, Written> written_; ///< by player id, once loaded or saved
    std::unique_ptr<Checkpointer> checkpoints_; ///< has a connection of its own; stops before base_ closes
    // Copied from base_ after base_ is built; the statements below are declared later and prepare
    // against it.
    sqlite3* db_ = base_.db;
    // The 18 parameters are bound by rows::playervalues in this order, with the id last for the
    // WHERE.
    Statement player_{db_, "UPDATE players SET nickname=?, perk1=?, perk2=?, fault=?, coins=?, score=?, "
                           "stage=?, pafday=?, tseq=?, quests=?, eaten=?, eatday=?, friends=?, clan=?, collected=?, lands=?, "
                           "nickfold=? WHERE id=?"};
    Statement account_{db_, "SELECT id, account, hash FROM players WHERE folded = ?"};
    Statement claimnick_{db_, "UPDATE players SET nickfold = ? WHERE id = ?"};
    Statement delplots_{db_, "DELETE FROM plots WHERE player = ?"};
    Statement deltasks_{db_, "DELETE FROM tasks WHERE player = ?"};
    // idx counts from 1, so binding the new plot count removes every plot past it.
    Statement delplotsfrom_{db_, "DELETE FROM plots WHERE player = ? AND idx > ?"};
    Statement deltask_{db_, "DELETE FROM tasks WHERE player = ? AND slot = ?"};
    // items is last here, and rows::plotvalues binds in this column order.
    Statement plot_{db_, "INSERT OR REPLACE INTO plots (player, idx, name, kind, prot, tiles, dirt, workers, maxworkers, "
                         "freeworkers, extra, treescleared, energy, items) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"};
    Statement task_{db_, "INSERT OR REPLACE INTO tasks (player, slot, job, plot, x, y, layer, endtick) VALUES (?,?,?,?,?,?,?,?)"};
    Statement delstores_{db_, "DELETE FROM stores WHERE player = ?"};
    Statement storerow_{db_, "INSERT OR REPLACE INTO stores (player, plot, x, y, item, price, stock, since) "
                             "VALUES (?,?,?,?,?,?,?,?)"};
    Statement addmsg_{db_, "INSERT INTO messages (player, text) VALUES (?, ?)"};
    Statement msgs_{db_, "SELECT id, text FROM messages WHERE player = ? AND id > ? ORDER BY id LIMIT ?"};
    Statement dropmsg_{db_, "DELETE FROM messages WHERE player = ? AND id <= ?"};
    Statement trimmsg_{db_, "DELETE FROM messages WHERE player = ? AND id NOT IN "
                            "(SELECT id FROM messages WHERE player = ? ORDER BY id DESC LIMIT ?)"};
    // An upsert keeps at most one tick row: the first save inserts it, and later saves overwrite
    // its value.
    Statement tick_{db_, "INSERT INTO meta (key, value) VALUES ('tick', ?) ON CONFLICT(key) DO UPDATE SET value = "
                         "excluded.value"};
    Statement value_{db_, "SELECT value FROM worldvalues WHERE key = ?"};
    Statement setvalue_{db_, "INSERT INTO worldvalues (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET "
                             "value = excluded.value"};
    // Moderation. Names are looked up by their folded columns.
    Statement getrole_{db_, "SELECT role FROM roles WHERE player = ?"};
    Statement setrole_{db_, "INSERT INTO roles (player, role) VALUES (?, ?) ON CONFLICT(player) DO UPDATE SET role = excluded.role"};
    Statement droprole_{db_, "DELETE FROM roles WHERE player = ?"};
    Statement getsanctions_{db_, "SELECT kind, until, reason, byname FROM sanctions WHERE player = ? ORDER BY kind"};
    Statement setsanction_{db_, "INSERT INTO sanctions (player, kind, until, reason, byname) VALUES (?,?,?,?,?) "
                                "ON CONFLICT(player, kind) DO UPDATE SET until = excluded.until, reason = excluded.reason, "
                                "byname = excluded.byname"};
    Statement liftsanction_{db_, "DELETE FROM sanctions WHERE player = ? AND kind = ?"};
    Statement addaudit_{db_, "INSERT INTO audit (at, who, whom, what, why) VALUES (?,?,?,?,?)"};
    // Newest first; auditlog() reverses the order after reading.
    Statement auditlog_{db_, "SELECT id, at, who, whom, what, why FROM audit ORDER BY id DESC LIMIT ?"};
    Statement addevent_{db_, "INSERT INTO modevents (at, origin, kind, player, text) VALUES (?,?,?,?,?)"};
    Statement trimevents_{db_, "DELETE FROM modevents WHERE at < ?"};
    Statement events_{db_, "SELECT id, at, origin, kind, player, text FROM modevents WHERE id > ? ORDER BY id"};
    Statement lastevent_{db_, "SELECT coalesce(max(id), 0) FROM modevents"};
    Statement addreport_{db_, "INSERT INTO reports (at, text) VALUES (?, ?)"};
    // Deletes every report except the newest ones by id; the bound value is the count to keep.
    Statement trimreports_{db_, "DELETE FROM reports WHERE id NOT IN (SELECT id FROM reports ORDER BY id DESC LIMIT ?)"};
    Statement reports_{db_, "SELECT id, text FROM reports ORDER BY id"};
    Statement dropreports_{db_, "DELETE FROM reports WHERE id <= ?"};
    Statement getignores_{db_, "SELECT names FROM ignores WHERE player = ?"};
    Statement setignores_{db_, "INSERT INTO ignores (player, names) VALUES (?, ?) ON CONFLICT(player) DO UPDATE SET "
                               "names = excluded.names"};
    // The nickfold <> '' condition matches the partial unique index created at open.
    Statement bynickname_{db_, "SELECT id, account, nickname FROM players WHERE nickfold = ? AND nickfold <> ''"};
    Statement byaccount_{db_, "SELECT id, account, nickname FROM players WHERE folded = ?"};
};

} // namespace

// Opens or creates server.db in dir. It throws runtime_error when the file cannot be opened or its
// schema or migrations fail.
std::unique_ptr<Store> opensqlite(const std::string& dir) { return std::make_unique<SqliteStore>(dir); }

} // namespace tw::server
