#pragma once
// Where the online world is kept between runs. One interface, so another database
// can stand beside SQLite later. The world calls it inside one transaction per turn
// of the event loop, and sends nothing to a client before that transaction is
// committed: what a client was told is on disk.

#include "server/rules/accountname.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw::server {

class Cluster;

/// A statement the database refused outside a turn's transaction (a read for one
/// request): that request fails, and the server goes on. Everything else a store
/// throws (a failed commit, a lost connection) stops the server.
struct StatementRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The connection to the database broke (the server went away, or the one reached is no
/// longer a writable primary): thrown by any call of a store that has a connection
/// (PostgreSQL). Nothing of the transaction that was open is kept. The caller stops
/// taking changes and calls reconnect() until it succeeds, then writes its batch again.
struct ConnectionLost : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PlotRecord {
    std::string name;
    int kind = 0, protectedflag = 0;
    std::string tiles, dirt; ///< the 10 by 10 codes as tenths, blank-separated, x major
    double workers = 0, maxworkers = 0, freeworkers = 0, extra = 0, treescleared = 0, energy = 0;
};

struct ItemRecord {
    int plot = 0;
    std::string code;
    double amount = 0;
};

struct TaskRecord {
    int slot = 0;
    std::string job;
    int plot = 0, x = 0, y = 0, layer = 0;
    int64_t endtick = 0; ///< the world tick at which the task finishes
};

/// One store building set up to sell (plot counted from 1).
struct StoreRecord {
    int plot = 0, x = 0, y = 0;
    std::string item;
    int64_t price = 0, stock = 0;
    int64_t since = 0; ///< the order stores were set up in, across all players
};

/// Everything of one account and its player.
struct PlayerRecord {
    int64_t id = 0;
    std::string account;
    std::string hash;     ///< argon2id string
    std::string nickname; ///< "" until chosen
    int perk1 = 0, perk2 = 0, fault = 0;
    double coins = 0, score = 0;
    double stage = 0;
    int64_t pafday = -1;  ///< the server day of the last perks change
    int tseq = 0;         ///< the last T number sent
    std::string quests;   ///< the current quest names, LF-separated
    std::string eaten;    ///< food eaten today: "CODE=n" lines
    int64_t eatday = -1;
    std::string friends;  ///< the ids of the players this one added as friends, blank-separated
    std::string clan;     ///< the clan's name, "" for none
    std::string collected; ///< what the player collected in all, for achievements: "CODE=n" lines
    std::string lands;    ///< protection of each plot and carts on the road (server/lands.h: landstext)
    std::string escrows;  ///< coins held for purchases from other processes: "ORDER=PRICE" lines
    std::vector<PlotRecord> plots;
    std::vector<ItemRecord> items; ///< in table order
    std::vector<TaskRecord> tasks;
    std::vector<StoreRecord> stores;
};

/// A ban or a mute of one player (server/moderation.h).
struct SanctionRecord {
    int64_t player = 0;
    std::string kind;   ///< "ban" or "mute"
    int64_t until = 0;  ///< UTC seconds; 0 for good
    std::string reason, by;
};

/// One moderator action, as the audit table keeps it.
struct AuditRecord {
    int64_t id = 0;
    int64_t at = 0;     ///< UTC seconds
    std::string who, whom, what, why;
};

/// Moderation news for the server processes: written by one (or by a shell command),
/// read by every process a little later.
struct ModEvent {
    int64_t id = 0;
    int64_t at = 0;      ///< UTC seconds
    int origin = 0;      ///< the shard of the process that wrote it; 0 for a shell command
    std::string kind;    ///< what the readers do: server/world_moderation.cpp
    int64_t player = 0;
    std::string text;
};

class Store {
public:
    virtual ~Store() = default;

    virtual void begin() = 0;
    virtual void commit() = 0;

    /// After ConnectionLost: one attempt, bounded by a few seconds, to connect again (to
    /// whichever host of the address is a writable primary now), with the cluster's
    /// notes listened to and the part's lease held again when they were before. True once
    /// connected; false when it could not (try again a little later). A store without a
    /// connection never loses it.
    virtual bool reconnect() { return false; }
    /// Tries for up to `seconds` to take the lease on this process's part of the world
    /// (openstore's `shard`, with `claim`): true once this process holds it, false while
    /// another process does. A waiting standby process calls it again and again; it
    /// takes over the moment the other's connection goes (a process killed a moment ago
    /// may still have its last transaction on the way: the database finishes it first).
    /// A store of one process alone (SQLite) always holds it.
    virtual bool lease(double seconds) {
        (void)seconds;
        return true;
    }

    /// Every player, at start.
    virtual std::vector<PlayerRecord> loadall() = 0;
    /// Creates an account (id chosen by the store) or sets a new password hash on
    /// the existing one of that name (letter case ignored). Its own transaction.
    virtual int64_t setpassword(const std::string& account, const std::string& hash) = 0;
    /// The account of that name (letter case ignored) as it is on disk now: id, name
    /// and password hash only. Another process (adduser) may have changed it.
    virtual std::optional<PlayerRecord> account(const std::string& name) = 0;
    /// Writes a player whole (plots, items, tasks and the player's values; never the
    /// password hash, which only setpassword writes).
    virtual void saveplayer(const PlayerRecord& p) = 0;
    /// Holds a nickname for a player at once, in a statement of its own (outside a turn's
    /// transaction): false when another player has that nickname (letter case ignored
    /// as server/accountname.h folds it). The database decides, so two processes can
    /// never both give one nickname. Only the folded name is held here: the nickname
    /// itself is written with the player's plot in the turn's commit, so a copy or a
    /// crash never finds a set-up player without a plot.
    virtual bool claimnickname(int64_t player, const std::string& nickname) = 0;

    /// Messages kept while a player was away, oldest first: those after id `after`.
    virtual void addmessage(int64_t player, const std::string& text) = 0;
    virtual std::vector<std::pair<int64_t, std::string>> messages(int64_t player, int64_t after, int limit) = 0;
    std::vector<std::pair<int64_t, std::string>> messages(int64_t player, int limit) { return messages(player, 0, limit); }
    virtual void dropmessages(int64_t player, int64_t upto) = 0;
    /// Keeps only the newest `keep` messages of a player.
    virtual void trimmessages(int64_t player, int keep) = 0;

    virtual int64_t worldtick() = 0;
    virtual void setworldtick(int64_t tick) = 0;

    /// The other server processes sharing this database; nullptr when none can.
    virtual Cluster* cluster() { return nullptr; }
    /// Values of the whole world kept by name (the week of the standings, last week's
    /// standings); "" for a name never set.
    virtual std::string value(const std::string& key) = 0;
    virtual void setvalue(const std::string& key, const std::string& value) = 0;

    // ----- accounts made by the players themselves (the service's sign-up)
    /// Makes an account of that name with that hash, unless the name (letter case
    /// ignored) is taken; with a `code`, only when that invite code exists unused, and
    /// then it is used up. All or nothing, in a transaction of its own.
    /// (The defaults are for stores in tests that make no accounts.)
    virtual NewAccount createaccount(const std::string& name, const std::string& hash, const std::string& code) {
        (void)name, (void)hash, (void)code;
        throw std::logic_error("this store makes no accounts");
    }
    /// Keeps new one-use invite codes.
    virtual void addinvites(const std::vector<std::string>& codes) {
        (void)codes;
        throw std::logic_error("this store keeps no invite codes");
    }

    // ----- moderation (server/moderation.h, server/world_moderation.cpp) -----
    // The writes belong to the transaction that is open (a loop turn's), or run on
    // their own outside one (the shell commands). Stores without moderation tables
    // (the fuzzers' and tests' own) keep nothing.

    /// "moderator", "admin", or "" for a plain player.
    virtual std::string role(int64_t /*player*/) { return ""; }
    /// Sets a role; "" or "player" makes a plain player again.
    virtual void setrole(int64_t /*player*/, const std::string& /*role*/) {}
    /// The player's ban and mute as stored (ones that ran out too).
    virtual std::vector<SanctionRecord> sanctions(int64_t /*player*/) { return {}; }
    virtual void setsanction(const SanctionRecord& /*s*/) {}
    virtual void liftsanction(int64_t /*player*/, const std::string& /*kind*/) {}
    virtual void addaudit(const AuditRecord& /*a*/) {}
    /// The newest `limit` entries of the audit table, oldest first.
    virtual std::vector<AuditRecord> auditlog(int /*limit*/) { return {}; }
    /// Writes an event (and drops the ones older than an hour).
    virtual void addmodevent(const ModEvent& /*e*/) {}
    /// The events after id `after`, oldest first.
    virtual std::vector<ModEvent> modevents(int64_t /*after*/) { return {}; }
    /// The newest event's id, 0 when there is none.
    virtual int64_t lastmodevent() { return 0; }
    /// Keeps a report for the next moderator (only the newest maxwaitingreports stay).
    virtual void addreport(int64_t /*at*/, const std::string& /*text*/) {}
    /// Takes the reports that wait, oldest first: they are gone from the store.
    virtual std::vector<std::string> takereports() { return {}; }
    /// The folded nicknames a player ignores, LF-separated.
    virtual std::string ignores(int64_t /*player*/) { return ""; }
    virtual void setignores(int64_t /*player*/, const std::string& /*text*/) {}
    /// The player whose nickname (`bynickname`) or account name folds to `folded` (ASCII
    /// lower case): id, account and nickname only.
    virtual std::optional<PlayerRecord> findname(const std::string& /*folded*/, bool /*bynickname*/) {
        return std::nullopt;
    }
};

/// The SQLite store in folder `dir` (created when missing), in WAL mode. Throws
/// std::runtime_error when the database cannot be opened.
std::unique_ptr<Store> opensqlite(const std::string& dir);

/// The PostgreSQL store at `url` ("postgresql://..." or "postgres://...", as libpq
/// reads it), with its tables made when missing. `shard` is this process's part of
/// the accounts (0 or 1 when it runs them all): each keeps a clock of its own. Throws
/// std::runtime_error when the database cannot be reached. `claim`: for the server
/// itself, which runs its part of the world only while it holds the part's lease
/// (Store::lease). The address may name several hosts ("postgresql://a:5432,b:5432/db"):
/// the store connects to the one that is a writable primary, then and after a lost
/// connection (target_session_attrs=read-write unless the address says otherwise).
std::unique_ptr<Store> openpostgres(const std::string& url, int shard = 0, bool claim = false);

/// True for an address openpostgres takes.
bool ispostgres(const std::string& database);

/// PostgreSQL when `database` is a postgresql:// address, else SQLite in `dir`.
std::unique_ptr<Store> openstore(const std::string& database, const std::string& dir, int shard = 0,
                                 bool claim = false);

} // namespace tw::server
