// The PostgreSQL store's SQL (pgsql.h).

#include "server/store/pgsql.h"

namespace tw::server::pgsql {

// Every statement here is IF NOT EXISTS, so running the whole text again leaves an existing
// database as it is, and each later ALTER adds its column with a NOT NULL DEFAULT that fills the
// rows already there. The unique index on lower(account) refuses a second account that differs
// only in case as the database lowers it. presence is keyed by player, so the online upsert moves
// a player to one shard instead of adding a row. The (towards, id) and (player, id) indexes match
// the transfers and msgs lookups, which filter on the first column and order by the second.
const char* const schema = R"(
CREATE TABLE IF NOT EXISTS players (
  id BIGSERIAL PRIMARY KEY,
  account TEXT NOT NULL,
  hash TEXT NOT NULL,
  nickname TEXT NOT NULL DEFAULT '',
  perk1 INTEGER NOT NULL DEFAULT 0, perk2 INTEGER NOT NULL DEFAULT 0, fault INTEGER NOT NULL DEFAULT 0,
  coins DOUBLE PRECISION NOT NULL DEFAULT 0, score DOUBLE PRECISION NOT NULL DEFAULT 0,
  stage DOUBLE PRECISION NOT NULL DEFAULT 0,
  pafday BIGINT NOT NULL DEFAULT -1, tseq INTEGER NOT NULL DEFAULT 0,
  quests TEXT NOT NULL DEFAULT '', eaten TEXT NOT NULL DEFAULT '', eatday BIGINT NOT NULL DEFAULT -1,
  friends TEXT NOT NULL DEFAULT '', clan TEXT NOT NULL DEFAULT ''
);
ALTER TABLE players ADD COLUMN IF NOT EXISTS lands TEXT NOT NULL DEFAULT '';
CREATE UNIQUE INDEX IF NOT EXISTS players_account ON players (lower(account));
CREATE INDEX IF NOT EXISTS players_nickname ON players (lower(nickname));
CREATE TABLE IF NOT EXISTS plots (
  player BIGINT NOT NULL, idx INTEGER NOT NULL, name TEXT NOT NULL, kind INTEGER NOT NULL, prot INTEGER NOT NULL,
  tiles TEXT NOT NULL, dirt TEXT NOT NULL, items TEXT NOT NULL,
  workers DOUBLE PRECISION, maxworkers DOUBLE PRECISION, freeworkers DOUBLE PRECISION, extra DOUBLE PRECISION,
  treescleared DOUBLE PRECISION, energy DOUBLE PRECISION,
  PRIMARY KEY (player, idx)
);
CREATE TABLE IF NOT EXISTS tasks (
  player BIGINT NOT NULL, slot INTEGER NOT NULL, job TEXT NOT NULL, plot INTEGER NOT NULL,
  x INTEGER NOT NULL, y INTEGER NOT NULL, layer INTEGER NOT NULL, endtick BIGINT NOT NULL,
  PRIMARY KEY (player, slot)
);
CREATE TABLE IF NOT EXISTS stores (
  player BIGINT NOT NULL, plot INTEGER NOT NULL, x INTEGER NOT NULL, y INTEGER NOT NULL, item TEXT NOT NULL,
  price BIGINT NOT NULL, stock BIGINT NOT NULL, since BIGINT NOT NULL,
  PRIMARY KEY (player, plot, x, y)
);
CREATE TABLE IF NOT EXISTS messages (
  id BIGSERIAL PRIMARY KEY, player BIGINT NOT NULL, text TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS messages_player ON messages (player, id);
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS worldvalues (key TEXT PRIMARY KEY, value TEXT NOT NULL);
ALTER TABLE players ADD COLUMN IF NOT EXISTS collected TEXT NOT NULL DEFAULT '';
CREATE TABLE IF NOT EXISTS shards (shard INTEGER PRIMARY KEY, host TEXT NOT NULL, gameport INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS presence (
  player BIGINT PRIMARY KEY, nickname TEXT NOT NULL, shard INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS presence_nickname ON presence (lower(nickname));
CREATE TABLE IF NOT EXISTS transfers (
  id BIGSERIAL PRIMARY KEY, towards INTEGER NOT NULL, step INTEGER NOT NULL,
  buyer BIGINT NOT NULL, seller BIGINT NOT NULL, buyername TEXT NOT NULL, sellername TEXT NOT NULL DEFAULT '',
  item TEXT NOT NULL, price BIGINT NOT NULL, plot INTEGER NOT NULL,
  storeplot INTEGER NOT NULL, storex INTEGER NOT NULL, storey INTEGER NOT NULL,
  sold INTEGER NOT NULL DEFAULT 0, fee BIGINT NOT NULL DEFAULT 0, paid BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS transfers_towards ON transfers (towards, id);
)";

// Names folded by the server's one rule (server/accountname.h), never the database's:
// the account's and the nickname's, each unique. Filled in for rows from before.
const char* const foldedschema = R"(
ALTER TABLE players ADD COLUMN IF NOT EXISTS folded TEXT;
ALTER TABLE players ADD COLUMN IF NOT EXISTS nickfold TEXT NOT NULL DEFAULT '';
)";
// Notes between processes are rows that only the server's own role can write; a
// notification carries nothing but a row's id, so one sent by anybody else who can
// connect reads nothing. A purchase's step 3 names the escrow its step 1 took.
const char* const notesschema = R"(
CREATE TABLE IF NOT EXISTS notes (
  id BIGSERIAL PRIMARY KEY, shard INTEGER NOT NULL, body TEXT NOT NULL, made TIMESTAMPTZ NOT NULL DEFAULT now()
);
REVOKE ALL ON notes FROM PUBLIC;
ALTER TABLE transfers ADD COLUMN IF NOT EXISTS orderid BIGINT NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN IF NOT EXISTS escrows TEXT NOT NULL DEFAULT '';
CREATE TABLE IF NOT EXISTS weeks (
  week BIGINT PRIMARY KEY, standings TEXT NOT NULL, made TIMESTAMPTZ NOT NULL DEFAULT now()
);
REVOKE ALL ON weeks FROM PUBLIC;
)";
// Attacks and carts between processes ride the transfers table; the names of settled
// plots are given out by the database, one player each.
const char* const landsschema = R"(
ALTER TABLE transfers ADD COLUMN IF NOT EXISTS kind INTEGER NOT NULL DEFAULT 0;
ALTER TABLE transfers ADD COLUMN IF NOT EXISTS detail TEXT NOT NULL DEFAULT '';
CREATE TABLE IF NOT EXISTS landnames (folded TEXT PRIMARY KEY, player BIGINT NOT NULL);
REVOKE ALL ON landnames FROM PUBLIC;
)";
// Unique over the folded account name that the account and byaccount lookups match with =, so each
// finds at most one player. foldedschema adds folded without NOT NULL, and PostgreSQL counts NULLs
// as distinct in a unique index, so rows not yet given a folded name never clash. Building the
// index fails if two rows already share a folded value.
const char* const foldedindex = "CREATE UNIQUE INDEX IF NOT EXISTS players_folded ON players (folded)";
// A partial unique index: only rows whose nickfold is not empty count, so every player still on
// the column's empty default can coexist, while claimnick giving a second player the same folded
// nickname is refused by the database. bynickname repeats the nickfold <> '' condition, matching
// the index's predicate, so the lookup can use it and an empty name finds nobody.
const char* const nickfoldindex =
    "CREATE UNIQUE INDEX IF NOT EXISTS players_nickfold ON players (nickfold) WHERE nickfold <> ''";
/// Moderation's tables (server/moderation.h).
const char* const moderationschema = R"(
CREATE TABLE IF NOT EXISTS roles (player BIGINT PRIMARY KEY, role TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sanctions (
  player BIGINT NOT NULL, kind TEXT NOT NULL, until BIGINT NOT NULL, reason TEXT NOT NULL, byname TEXT NOT NULL,
  PRIMARY KEY (player, kind)
);
CREATE TABLE IF NOT EXISTS audit (
  id BIGSERIAL PRIMARY KEY, at BIGINT NOT NULL, who TEXT NOT NULL, whom TEXT NOT NULL, what TEXT NOT NULL,
  why TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS modevents (
  id BIGSERIAL PRIMARY KEY, at BIGINT NOT NULL, origin INTEGER NOT NULL, kind TEXT NOT NULL,
  player BIGINT NOT NULL, text TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS reports (id BIGSERIAL PRIMARY KEY, at BIGINT NOT NULL, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ignores (player BIGINT PRIMARY KEY, names TEXT NOT NULL);
REVOKE ALL ON roles, sanctions, audit, modevents, reports, ignores FROM PUBLIC;
)";

namespace {

// Each entry pairs a name with one parameterised statement. A player's part is (player - 1) %
// $count + 1: with 3 parts, players 4, 5 and 6 fall to parts 1, 2 and 3, so remoteoffers,
// remoteoffer and remotelands skip the caller's own players and droplandclaims touches only them.
// A transfer goes from step 2 (asktransfer) to 3 (answertransfer, only WHERE step = 2) and is
// deleted only at 3, so repeating either changes nothing. note inserts the row and notifies its id
// in one statement, and a notification is delivered only at commit, so its row is there when read.
const Prepared statementlist[] = {
    {"player", "UPDATE players SET nickname=$1, perk1=$2, perk2=$3, fault=$4, coins=$5, score=$6, stage=$7, "
               "pafday=$8, tseq=$9, quests=$10, eaten=$11, eatday=$12, friends=$13, clan=$14, collected=$15, lands=$16, "
               "nickfold=$17, escrows=$19 WHERE id=$18"},
    {"account", "SELECT id, account, hash FROM players WHERE folded = $1"},
    {"claimnick", "UPDATE players SET nickfold = $2 WHERE id = $1"},
    {"delplots", "DELETE FROM plots WHERE player = $1"},
    {"deltasks", "DELETE FROM tasks WHERE player = $1"},
    {"plot", "INSERT INTO plots (player, idx, name, kind, prot, tiles, dirt, workers, maxworkers, freeworkers, extra, "
             "treescleared, energy, items) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14)"},
    {"delstores", "DELETE FROM stores WHERE player = $1"},
    {"store", "INSERT INTO stores (player, plot, x, y, item, price, stock, since) VALUES ($1,$2,$3,$4,$5,$6,$7,$8) "
              "ON CONFLICT (player, plot, x, y) DO UPDATE SET item = excluded.item, price = excluded.price, "
              "stock = excluded.stock, since = excluded.since"},
    {"task", "INSERT INTO tasks (player, slot, job, plot, x, y, layer, endtick) VALUES ($1,$2,$3,$4,$5,$6,$7,$8)"},
    {"addmsg", "INSERT INTO messages (player, text) VALUES ($1, $2)"},
    {"msgs", "SELECT id, text FROM messages WHERE player = $1 AND id > $2 ORDER BY id LIMIT $3"},
    {"dropmsg", "DELETE FROM messages WHERE player = $1 AND id <= $2"},
    {"trimmsg", "DELETE FROM messages WHERE player = $1 AND id NOT IN "
                "(SELECT id FROM messages WHERE player = $1 ORDER BY id DESC LIMIT $2)"},
    // The world's clock is the latest tick any process stored: each writes its own row.
    {"gettick", "SELECT coalesce(max(value), 0) FROM meta WHERE key = 'tick' OR key LIKE 'tick.%'"},
    {"settick", "INSERT INTO meta (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value"},
    {"getvalue", "SELECT value FROM worldvalues WHERE key = $1"},
    {"setvalue", "INSERT INTO worldvalues (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = "
                 "excluded.value"},
    {"note", "WITH n AS (INSERT INTO notes (shard, body) VALUES ($2, $3) RETURNING id) "
             "SELECT pg_notify($1, id::text) FROM n"},
    {"readnotes", "SELECT id, body FROM notes WHERE id = ANY($1::bigint[]) AND shard <> $2 ORDER BY id"},
    {"oldnotes", "DELETE FROM notes WHERE shard = $1 AND made < now() - interval '10 minutes'"},
    {"online", "INSERT INTO presence (player, nickname, shard) VALUES ($1, $2, $3) "
               "ON CONFLICT (player) DO UPDATE SET nickname = excluded.nickname, shard = excluded.shard"},
    {"offline", "DELETE FROM presence WHERE player = $1 AND shard = $2"},
    {"asktransfer", "INSERT INTO transfers (towards, step, buyer, seller, buyername, item, price, plot, storeplot, "
                    "storex, storey, orderid, kind, detail) VALUES ($1, 2, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)"},
    {"answertransfer", "UPDATE transfers SET towards = $2, step = 3, sold = $3, fee = $4, paid = $5, sellername = $6, detail = $7 "
                       "WHERE id = $1 AND step = 2"},
    {"closetransfer", "DELETE FROM transfers WHERE id = $1 AND step = 3"},
    {"transfers", "SELECT id, step, buyer, seller, item, price, plot, storeplot, storex, storey, sold, fee, paid, "
                  "buyername, sellername, orderid, kind, detail FROM transfers WHERE towards = $1 ORDER BY id"},
    {"remoteoffers", "SELECT player, plot, x, y, item, price, stock, since FROM stores WHERE stock > 0 "
                     "AND (player - 1) % $1 + 1 <> $2 ORDER BY since"},
    {"remoteoffer", "SELECT player, plot, x, y, item, price, stock, since FROM stores WHERE upper(item) = upper($1) AND price = $2 "
                    "AND stock > 0 AND player <> $3 AND (player - 1) % $4 + 1 <> $5 ORDER BY since LIMIT 1"},
    {"address", "SELECT host, gameport FROM shards WHERE shard = $1"},
    {"turnweek", "INSERT INTO weeks (week, standings) VALUES ($1, $2) ON CONFLICT (week) DO NOTHING"},
    {"lastturn", "SELECT week, standings FROM weeks ORDER BY week DESC LIMIT 1"},
    {"present", "SELECT player, shard FROM presence"},
    {"remotelands", "SELECT p.id, p.nickname, pl.name, pl.prot FROM players p JOIN plots pl ON pl.player = p.id "
                    "WHERE p.nickname <> '' AND (p.id - 1) % $1 + 1 <> $2 ORDER BY p.id, pl.idx"},
    // Inserted, or the owner it already has: the outer SELECT sees the table as it was.
    {"claimland", "WITH made AS (INSERT INTO landnames (folded, player) VALUES ($1, $2) ON CONFLICT (folded) DO NOTHING "
                  "RETURNING player) SELECT player FROM made UNION ALL SELECT player FROM landnames WHERE folded = $1"},
    // Settled names are ASCII letters and digits, folded as the server folds them.
    {"droplandclaims", "DELETE FROM landnames l WHERE (l.player - 1) % $1 + 1 = $2 AND NOT EXISTS (SELECT 1 FROM plots p "
                       "WHERE p.player = l.player AND translate(p.name, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', "
                       "'abcdefghijklmnopqrstuvwxyz') = l.folded)"},
};

/// Moderation's statements. Names come folded (server/accountname.h) and are found by
/// the folded columns.
const Prepared moderationlist[] = {
    {"getrole", "SELECT role FROM roles WHERE player = $1"},
    {"setrole", "INSERT INTO roles (player, role) VALUES ($1, $2) ON CONFLICT (player) DO UPDATE SET role = excluded.role"},
    {"droprole", "DELETE FROM roles WHERE player = $1"},
    {"getsanctions", "SELECT kind, until, reason, byname FROM sanctions WHERE player = $1 ORDER BY kind"},
    {"setsanction", "INSERT INTO sanctions (player, kind, until, reason, byname) VALUES ($1, $2, $3, $4, $5) "
                    "ON CONFLICT (player, kind) DO UPDATE SET until = excluded.until, reason = excluded.reason, "
                    "byname = excluded.byname"},
    {"liftsanction", "DELETE FROM sanctions WHERE player = $1 AND kind = $2"},
    {"addaudit", "INSERT INTO audit (at, who, whom, what, why) VALUES ($1, $2, $3, $4, $5)"},
    {"auditlog", "SELECT id, at, who, whom, what, why FROM (SELECT * FROM audit ORDER BY id DESC LIMIT $1) a ORDER BY id"},
    {"addevent", "INSERT INTO modevents (at, origin, kind, player, text) VALUES ($1, $2, $3, $4, $5)"},
    {"trimevents", "DELETE FROM modevents WHERE at < $1"},
    {"events", "SELECT id, at, origin, kind, player, text FROM modevents WHERE id > $1 ORDER BY id"},
    {"lastevent", "SELECT coalesce(max(id), 0) FROM modevents"},
    {"addreport", "INSERT INTO reports (at, text) VALUES ($1, $2)"},
    {"trimreports", "DELETE FROM reports WHERE id NOT IN (SELECT id FROM reports ORDER BY id DESC LIMIT $1)"},
    {"takereports", "DELETE FROM reports RETURNING id, text"},
    {"getignores", "SELECT names FROM ignores WHERE player = $1"},
    {"setignores", "INSERT INTO ignores (player, names) VALUES ($1, $2) ON CONFLICT (player) DO UPDATE SET "
                   "names = excluded.names"},
    {"bynickname", "SELECT id, account, nickname FROM players WHERE nickfold = $1 AND nickfold <> ''"},
    {"byaccount", "SELECT id, account, nickname FROM players WHERE folded = $1"},
};

} // namespace

// Both views are spans over static arrays, so they stay valid for the whole run. The names are the
// ones passed to PgLink::rows and write, such as note, readnotes, transfers and claimland, and
// each statement's $n placeholders must line up with the order of the parameters its caller
// builds, as in player, where escrows ($19) follows id ($18).
std::span<const Prepared> statements() { return statementlist; }
// auditlog takes the newest $1 rows and returns them oldest first; takereports deletes every
// report and returns it in the same statement, so each report is handed out once; trimevents drops
// the events older than the time given.
std::span<const Prepared> moderationstatements() { return moderationlist; }

} // namespace tw::server::pgsql
