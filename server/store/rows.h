#pragma once
// The row mapping both databases share: the columns of each table in the order they
// are read and written, turning a row into a record and a record into the values of a
// row, and the inventory text a plot row keeps. Only the SQL dialect and the way a
// value reaches the database differ between store_sqlite.cpp and store_pg.cpp.
//
// A row being read is anything with i64(column), dbl(column) and text(column); a row
// being written is a function called with each value in column order (int, int64_t,
// double or std::string).

#include "server/rules/accountname.h"
#include "server/store/store.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::server::rows {

// ----- the columns a load reads, in this order

/// players: what every player row holds (the PostgreSQL store reads escrows after them).
inline constexpr const char* playercolumns = "id, account, hash, nickname, perk1, perk2, fault, coins, score, stage, "
                                             "pafday, tseq, quests, eaten, eatday, friends, clan, collected, lands";
/// plots, the player first and the inventory text last.
inline constexpr const char* plotcolumns = "player, name, kind, prot, tiles, dirt, workers, maxworkers, freeworkers, "
                                           "extra, treescleared, energy, items";
inline constexpr const char* taskcolumns = "player, slot, job, plot, x, y, layer, endtick";
inline constexpr const char* storecolumns = "player, plot, x, y, item, price, stock, since";

// ----- rows into records

template <class Row>
PlayerRecord playerof(Row&& row) {
    PlayerRecord r;
    r.id = row.i64(0);
    r.account = row.text(1);
    r.hash = row.text(2);
    r.nickname = row.text(3);
    r.perk1 = int(row.i64(4));
    r.perk2 = int(row.i64(5));
    r.fault = int(row.i64(6));
    r.coins = row.dbl(7);
    r.score = row.dbl(8);
    r.stage = row.dbl(9);
    r.pafday = row.i64(10);
    r.tseq = int(row.i64(11));
    r.quests = row.text(12);
    r.eaten = row.text(13);
    r.eatday = row.i64(14);
    r.friends = row.text(15);
    r.clan = row.text(16);
    r.collected = row.text(17);
    r.lands = row.text(18);
    return r;
}

/// A plot row without its inventory text (column 12: additems).
template <class Row>
PlotRecord plotof(Row&& row) {
    PlotRecord t;
    t.name = row.text(1);
    t.kind = int(row.i64(2));
    t.protectedflag = int(row.i64(3));
    t.tiles = row.text(4);
    t.dirt = row.text(5);
    t.workers = row.dbl(6);
    t.maxworkers = row.dbl(7);
    t.freeworkers = row.dbl(8);
    t.extra = row.dbl(9);
    t.treescleared = row.dbl(10);
    t.energy = row.dbl(11);
    return t;
}

template <class Row>
TaskRecord taskof(Row&& row) {
    return {int(row.i64(1)), row.text(2), int(row.i64(3)), int(row.i64(4)), int(row.i64(5)), int(row.i64(6)), row.i64(7)};
}

template <class Row>
StoreRecord storeof(Row&& row) {
    return {int(row.i64(1)), int(row.i64(2)), int(row.i64(3)), row.text(4), row.i64(5), row.i64(6), row.i64(7)};
}

/// An account looked up by name: id, account, hash.
template <class Row>
PlayerRecord accountof(Row&& row) {
    PlayerRecord r;
    r.id = row.i64(0);
    r.account = row.text(1);
    r.hash = row.text(2);
    return r;
}

/// A player found by a folded name: id, account, nickname.
template <class Row>
PlayerRecord nameof(Row&& row) {
    PlayerRecord r;
    r.id = row.i64(0);
    r.account = row.text(1);
    r.nickname = row.text(2);
    return r;
}

/// sanctions: kind, until, reason, byname.
template <class Row>
SanctionRecord sanctionof(int64_t player, Row&& row) {
    return {player, row.text(0), row.i64(1), row.text(2), row.text(3)};
}

/// audit: id, at, who, whom, what, why.
template <class Row>
AuditRecord auditof(Row&& row) {
    return {row.i64(0), row.i64(1), row.text(2), row.text(3), row.text(4), row.text(5)};
}

/// modevents: id, at, origin, kind, player, text.
template <class Row>
ModEvent modeventof(Row&& row) {
    return {row.i64(0), row.i64(1), int(row.i64(2)), row.text(3), row.i64(4), row.text(5)};
}

/// The player of that id in a list sorted by id, nullptr when there is none.
PlayerRecord* byid(std::vector<PlayerRecord>& players, int64_t id);

// ----- the inventory text of a plot row: one "CODE TAB AMOUNT" line an item, in table order

/// An amount as the stores write it: every digit a double holds.
std::string amounttext(double amount);
/// Appends the items of plot `plot` (counted from 1) that `text` holds to `out`.
void additems(std::string_view text, int plot, std::vector<ItemRecord>& out);
/// The inventory text of every plot: [plot] for plots 1 to `plots` ([0] stays empty).
/// Items of plots that do not exist are left out.
std::vector<std::string> itemtexts(const std::vector<ItemRecord>& items, size_t plots);

// ----- records into the values of a row, in column order

/// UPDATE players SET nickname, perk1, perk2, fault, coins, score, stage, pafday, tseq,
/// quests, eaten, eatday, friends, clan, collected, lands, nickfold WHERE id.
template <class Put>
void playervalues(const PlayerRecord& r, Put&& put) {
    put(r.nickname), put(r.perk1), put(r.perk2), put(r.fault), put(r.coins), put(r.score), put(r.stage);
    put(r.pafday), put(r.tseq), put(r.quests), put(r.eaten), put(r.eatday), put(r.friends), put(r.clan);
    put(r.collected), put(r.lands), put(foldname(r.nickname)), put(r.id);
}

/// plots (player, idx, name, kind, prot, tiles, dirt, workers, maxworkers, freeworkers,
/// extra, treescleared, energy, items); `idx` counted from 1.
template <class Put>
void plotvalues(int64_t player, int64_t idx, const PlotRecord& t, const std::string& items, Put&& put) {
    put(player), put(idx), put(t.name), put(t.kind), put(t.protectedflag), put(t.tiles), put(t.dirt);
    put(t.workers), put(t.maxworkers), put(t.freeworkers), put(t.extra), put(t.treescleared), put(t.energy);
    put(items);
}

/// tasks (taskcolumns).
template <class Put>
void taskvalues(int64_t player, const TaskRecord& t, Put&& put) {
    put(player), put(t.slot), put(t.job), put(t.plot), put(t.x), put(t.y), put(t.layer), put(t.endtick);
}

/// stores (storecolumns).
template <class Put>
void storevalues(int64_t player, const StoreRecord& t, Put&& put) {
    put(player), put(t.plot), put(t.x), put(t.y), put(t.item), put(t.price), put(t.stock), put(t.since);
}

} // namespace tw::server::rows
