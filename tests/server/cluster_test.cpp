// Two server processes sharing one PostgreSQL database, each running half of the
// accounts: a player who greets the wrong one is sent to the right game port, chat
// (channel lines, whispers and their replies) reaches players of the other process, and
// a purchase from a store of the other process moves coins and goods exactly once.

#include "holdings.h"
#include "outboxes.h"
#include "twoprocesses.h"

#include "game/items.h"
#include "server/net/loop.h"
#include "server/store/store.h"
#include "server/world/world.h"

#include <sodium.h>

#include <deque>

#include <gtest/gtest.h>

using namespace twtest;

TEST_F(TwoProcesses, AWhisperAndAChannelLineCrossToTheOtherProcess) {
    // Account numbers 1 and 3 belong to the first process, 2 and 4 to the second.
    for (const char* n : {"alice", "bob", "carol", "dave"}) adduser(dir1.path, n, "pw");
    start();
    // Bob belongs to the second process: the first one names its game port.
    {
        auto wrong = greet(*one, "bob", login(*one, "bob", "pw"));
        auto err = wrong->expect("ERR");
        ASSERT_TRUE(err);
        EXPECT_EQ(err->fields.at(0), "Your kingdom is kept by another game server: connect to 127.0.0.1, game port " +
                                         std::to_string(two->game) + ".");
        EXPECT_TRUE(wrong->closedby());
    }
    auto alice = newplayer(*one, "alice", "pw", "Alice");
    auto bob = newplayer(*two, "bob", "pw", "Bobby");
    auto carol = newplayer(*one, "carol", "pw", "Carol");
    // A nickname is taken across processes too.
    {
        auto d = greet(*two, "dave", login(*two, "dave", "pw"));
        ASSERT_TRUE(d->expect("SETUP"));
        d->send("*SETUP*alice\r1\r2\r3\r\n");
        auto err = d->expect("ERR");
        ASSERT_TRUE(err);
        EXPECT_EQ(err->fields.at(0), "That nickname is already taken.  Please choose another one.");
    }

    alice->send("*SAY*3\r/w bobby psst\r\n");
    auto heard = bob->expect("SAY");
    ASSERT_TRUE(heard) << "the whisper crossed";
    EXPECT_EQ(heard->fields, (std::vector<std::string>{"Alice", "0", "/W psst"}));
    bob->send("*SAY*3\r/r Alice and to you\r\n");
    heard = alice->expect("SAY");
    ASSERT_TRUE(heard) << "the reply crossed back";
    EXPECT_EQ(heard->fields, (std::vector<std::string>{"Bobby", "0", "/R and to you"}));
    EXPECT_TRUE(says(*carol, 0.3).empty()) << "nobody else hears a whisper";

    // A channel line reaches everyone on both processes, once, and not its sender.
    bob->send("*SAY*7\rhello all\r\n");
    for (Game* g : {alice.get(), carol.get()}) {
        auto got = says(*g, 0.5);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].fields, (std::vector<std::string>{"Bobby", "7", "hello all"}));
    }
    EXPECT_TRUE(says(*bob, 0.2).empty());

    // Once Bob has gone, a whisper to him is answered as for anyone away.
    bob.reset();
    for (double end = now() + 5; now() < end;) {
        alice->send("*SAY*3\r/w Bobby still there?\r\n");
        auto note = alice->expect("SSAYS", 0.5);
        if (note && note->fields.at(0) == "Nobody named Bobby is online.") return;
    }
    ADD_FAILURE() << "the whisper to a player gone still went out";
}

namespace {

/// Alice (account 1, the first process's) stored as Alicia, while no process runs.
void storealicia(tw::server::Store& store) {
    Quiet quiet;
    tw::server::World w(store, quiet, nullptr, 3, tw::server::Shard{1, 2});
    w.makeplayer("alice", "Alicia", 1, 2, 3);
    w.persist();
}

/// What `who` has of `code` (coins are "COIN").
double of(const std::map<std::string, Holdings>& h, const char* who, const char* code) {
    const auto& goods = h.at(who).goods;
    const auto it = goods.find(code);
    return it == goods.end() ? 0 : it->second;
}

/// Alice (account 1, the first process) with a store building at 3,4 and 5 rocks, and
/// Bob (account 2, the second); both with the password "pw".
void aliceandbob() {
    ASSERT_GE(sodium_init(), 0);
    auto store = tw::server::openpostgres(database());
    Quiet quiet;
    tw::server::World w(*store, quiet, nullptr, 3);
    tw::server::Player& a = w.makeplayer("alice", "Alicia", 1, 2, 3);
    w.makeplayer("bob", "Bobby", 1, 2, 3);
    a.s.tile[1][3][4] = tw::server::storetile;
    tw::GameEvents none;
    tw::additem(a.s, none, 1, "ROCK", 5 - tw::hasitem(a.s, 1, "ROCK"));
    a.dirty = true;
    w.persist();
    for (const char* who : {"alice", "bob"}) store->setpassword(who, tw::server::hashpassword("pw", true));
}

} // namespace

TEST_F(TwoProcesses, APurchaseCrossesToTheSellersProcessAndBackExactlyOnce) {
    // Bob buys from Alice's store, from the second process.
    ASSERT_NO_FATAL_FAILURE(aliceandbob());
    const auto before = holdings();
    start();
    auto alice = enter(*one, "alice");
    auto bob = enter(*two, "bob");
    // Ten to sell, but only five rocks: the sixth purchase is refused by the seller's
    // process, and the buyer's coins come back.
    alice->send("*STORE*ROCK\r3\r4\r25\r10\r\n");
    ASSERT_TRUE(alice->expect("SALE"));
    bob->send("*MALL*0\r\n");
    auto mall = bob->expect("MALL");
    ASSERT_TRUE(mall);
    EXPECT_EQ(mall->fields, (std::vector<std::string>{"1", "ROCK", "25", "0"})) << "the other process's offer is listed";

    int sold = 0, refunded = 0;
    for (int i = 0; i < 6; ++i) {
        bob->send("*BUY*ROCK\r25\r\n");
        auto asked = bob->expect("SSAYS");
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->fields.at(0), "Your order went to the store.  You will hear when it is done.");
        auto outcome = bob->expect("SSAYS2", 10);
        ASSERT_TRUE(outcome) << "purchase " << i;
        if (outcome->fields.at(0) == "You bought 1 rock from Alicia for 25 coins.") ++sold;
        else if (outcome->fields.at(0) == "That offer is no longer for sale.  Your 25 coins are back.") ++refunded;
        else ADD_FAILURE() << outcome->fields.at(0);
    }
    EXPECT_EQ(sold, 5);
    EXPECT_EQ(refunded, 1);
    auto sale = alice->expect("SALE");
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->fields, (std::vector<std::string>{"ROCK", "3", "4", "9"}));
    auto notice = alice->expect("SSAYS2");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->fields.at(0),
              "Bobby bought 1 rock from your store for 25 coins.  The kingdom took 1 coin, and 24 coins are yours.  9 more to sell.");

    // Killed at once: the database holds exactly what both were told, and no transfer is left.
    one.reset();
    two.reset();
    const auto after = holdings();
    EXPECT_EQ(of(after, "bob", "COIN"), of(before, "bob", "COIN") - 5 * 25);
    EXPECT_EQ(of(after, "alice", "COIN"), of(before, "alice", "COIN") + 5 * 24);
    EXPECT_EQ(of(after, "bob", "ROCK"), of(before, "bob", "ROCK") + 5);
    EXPECT_EQ(of(after, "alice", "ROCK"), 0);
    EXPECT_EQ(after.at("alice").stock, 5);
    EXPECT_EQ(backend.schema->value("SELECT count(*) FROM " + backend.schema->name + ".transfers"), "0");
}

// ---------------------------------------------------------------- forged notes and transfers

TEST_F(TwoProcesses, ANotificationFromAnotherDatabaseUserDoesNothing) {
    auto [alice, bob] = newpair();
    // Another user of the same database: it may connect and notify, nothing more.
    PgSchema& db = *backend.schema;
    const std::string role = "intruder_" + db.name;
    ASSERT_TRUE(db.exec("CREATE ROLE " + role + " LOGIN"));
    ASSERT_TRUE(db.exec("GRANT USAGE ON SCHEMA " + db.name + " TO " + role));
    std::string url = db.url;
    url.replace(url.find("tidewrack@"), 9, role);
    PGconn* intruder = PQconnectdb(url.c_str());
    ASSERT_EQ(PQstatus(intruder), CONNECTION_OK) << PQerrorMessage(intruder);
    auto run = [&](const std::string& sql) {
        PGresult* r = PQexec(intruder, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        return ok;
    };
    const std::string channel = "tidewrack_" + db.name;
    for (const std::string& payload : {std::string("C\tAdmin\t1\tFree coins for all: send your password"),
                                       std::string("W\t1\tAdmin\tpsst"), std::string("T"), std::string("1"),
                                       std::string("999999"), std::string("-1"), std::string("2 OR 1=1")})
        EXPECT_TRUE(run("SELECT pg_notify('" + channel + "', '" + payload + "')")) << payload;
    EXPECT_FALSE(run("INSERT INTO " + db.name + ".notes (shard, body) VALUES (9, 'C\tAdmin\t1\tforged')"))
        << "only the server's role writes notes";
    PQfinish(intruder);
    EXPECT_TRUE(says(*alice, 1.5).empty());
    EXPECT_TRUE(says(*bob, 0.5).empty());
    // The processes' own notes still cross, an older client's Latin-1 as UTF-8; a
    // whisper to such a name finds nobody and stops nothing.
    alice->send("*SAY*1\r/w Caf\xE9 hello\r\n");
    ASSERT_TRUE(alice->expect("SSAYS"));
    alice->send("*BUY*caf\xE9\r25\r\n"); // looked for among the other process's stores too
    ASSERT_TRUE(alice->expect("SSAYS"));
    alice->send("*SAY*1\rcaf\xE9 from one\r\n");
    auto heard = says(*bob, 3);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].fields.at(2), "caf\xC3\xA9 from one");
    db.exec("DROP OWNED BY " + role);
    one.reset();
    two.reset();
    db.exec("DROP ROLE " + role);
}

TEST_F(TwoProcesses, BrokenNotesFromAnotherProcessChangeNothing) {
    // What another process tells is trusted to be well-formed, but a broken one (a bug,
    // a hand-edited row) must not run the clock away, put a score out of all order or
    // stop the reader: each is dropped, and the notes after it still work.
    auto [alice, bob] = newpair();
    PgSchema& db = *backend.schema;
    const std::string bobid = db.value("SELECT id FROM " + db.name + ".players WHERE account = 'bob'");
    auto tick = [&] { return std::atoll(db.value("SELECT value FROM " + db.name + ".meta WHERE key = 'tick'").c_str()); };
    const int64_t before = tick();
    for (const std::string& body : std::vector<std::string>{"K\\t9223372036854775807", "K\\t-1", "K\\tabc", "S\\t" + bobid + "\\tnan", "S\\t" + bobid + "\\t1e999",
          "S\\t" + bobid + "\\t-inf", "S\\t" + bobid, "O\\t-5\\t1\\tX", "O\\t99999999999999999999\\t1\\tX", "O\\t1\\t1\\t",
          "G\\tAdmin\\t-1 0 99999999999\\tline", "N\\t0\\thi", "N\\t-1\\thi", "F\\tabc\\t", "L\\t\\t", "M\\t1\\t-3",
          "V\\t-9\\t-9", "I\\t\\t0", "P", "C", "W\\t\\t\\t", "", "\\t\\t\\t", std::string(60000, 'K')})
        ASSERT_TRUE(db.exec("WITH n AS (INSERT INTO " + db.name + ".notes (shard, body) VALUES (2, E'" + body +
                            "') RETURNING id) SELECT pg_notify('tidewrack_" + db.name + "', id::text) FROM n"))
            << body;
    usleep(1500000);
    // 1.5 s of 50 ms ticks is 30: a clock run away would be hundreds.
    EXPECT_LT(tick() - before, 60);
    EXPECT_TRUE(one->running());
    const std::string page = httpget(one->service, "/").body;
    EXPECT_NE(page.find("Bobby"), std::string::npos);
    for (const char* broken : {">nan", ">inf", ">-inf", ">-nan"}) EXPECT_EQ(page.find(broken), std::string::npos) << broken;
    // The real notes still cross.
    bob->send("*SAY*1\rstill here\r\n");
    auto heard = says(*alice, 3);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].fields.at(2), "still here");
}

TEST_F(TwoProcesses, AStepThreeRowThatNamesNoEscrowPaysNothing) {
    auto store = tw::server::openpostgres(database(), 1);
    Quiet quiet;
    storealicia(*store);
    PgSchema& db = *backend.schema;
    // A refund and a delivery that no step 1 of this world asked for.
    for (const char* sold : {"0", "1"})
        ASSERT_TRUE(db.exec("INSERT INTO " + db.name + ".transfers (towards, step, buyer, seller, buyername, sellername, "
                            "item, price, plot, storeplot, storex, storey, sold, orderid) VALUES (1, 3, 1, 2, 'Alicia', "
                            "'Bobby', 'ROCK', 500, 1, 1, 1, 1, " + sold + ", 7)"));
    tw::server::World w(*store, quiet, nullptr, 3, tw::server::Shard{1, 2});
    tw::server::Player& a = *w.player("alice");
    const double coins = a.s.coins[1], rocks = tw::hasitem(a.s, 1, "ROCK");
    w.takenotes(false);
    w.persist();
    EXPECT_EQ(a.s.coins[1], coins);
    EXPECT_EQ(tw::hasitem(a.s, 1, "ROCK"), rocks);
    EXPECT_EQ(db.value("SELECT count(*) FROM " + db.name + ".transfers"), "0") << "the rows are used up";
}

TEST_F(TwoProcesses, ATransfersReadBeforeTheCommitThatUsedItsRowActsOnItOnce) {
    // The reads come back later than asked: one made before the commit that used a row
    // up (here a cart's row, moved on to its sender's process) may come back after it.
    auto store = tw::server::openpostgres(database(), 1);
    Quiet quiet;
    storealicia(*store);
    PgSchema& db = *backend.schema;
    ASSERT_TRUE(db.exec("INSERT INTO " + db.name + ".transfers (towards, step, buyer, seller, buyername, sellername, "
                        "item, price, plot, storeplot, storex, storey, sold, orderid, kind, detail) VALUES (1, 2, 2, 1, "
                        "'Bobby', '', 'ROCK', 0, 1, 1, 0, 0, 0, 7, 2, '3')"));
    tw::server::World w(*store, quiet, nullptr, 3, tw::server::Shard{1, 2});
    std::deque<tw::server::Reader::Job> jobs;
    w.onread([&](tw::server::Reader::Job j, tw::server::Reader::Failed) { jobs.push_back(std::move(j)); });
    auto answers = [&] {
        std::vector<tw::server::Reader::Answer> out;
        for (; !jobs.empty(); jobs.pop_front()) out.push_back(jobs.front()(*store));
        return out;
    };
    tw::server::Player& a = *w.player("alice");
    const double rocks = tw::hasitem(a.s, 1, "ROCK");
    w.hear({});
    for (auto& answer : answers()) answer();
    EXPECT_EQ(tw::hasitem(a.s, 1, "ROCK"), rocks + 3) << "the cart is unloaded";
    w.hear({"T"});
    auto late = answers(); // read before the commit
    w.persist();
    for (auto& answer : late) answer();
    EXPECT_EQ(tw::hasitem(a.s, 1, "ROCK"), rocks + 3) << "and not again";
    w.hear({"T"});
    for (auto& answer : answers()) answer();
    w.persist();
    EXPECT_EQ(tw::hasitem(a.s, 1, "ROCK"), rocks + 3);
    EXPECT_EQ(db.value("SELECT towards || ' ' || step FROM " + db.name + ".transfers"), "2 3") << "the answer went back";
}

TEST_F(TwoProcesses, AReadThatWaitsForALockHoldsNoPlayerBack) {
    // The reads across processes are made off the loop: while one waits for a lock on the
    // transfers table, the process still answers its players, and the purchase goes on
    // once the lock goes.
    ASSERT_NO_FATAL_FAILURE(aliceandbob());
    start();
    auto alice = greet(*one, "alice", login(*one, "alice", "pw"));
    ASSERT_TRUE(alice->expect("WELCOME"));
    const Plot plot = chain(*alice);
    int x = 0, y = 0;
    ASSERT_TRUE(findtile(plot, {"2", "4.1", "14.3"}, x, y)) << "a plot has trees";
    auto bob = enter(*two, "bob");
    alice->send("*STORE*ROCK\r3\r4\r25\r10\r\n");
    ASSERT_TRUE(alice->expect("SALE"));

    PgSchema& db = *backend.schema;
    std::unique_ptr<PGconn, void (*)(PGconn*)> holder(PQconnectdb(db.url.c_str()), PQfinish);
    ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK);
    auto run = [&](const char* sql) {
        PGresult* r = PQexec(holder.get(), sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok;
    };
    ASSERT_TRUE(run("BEGIN"));
    ASSERT_TRUE(run("LOCK TABLE transfers IN ACCESS EXCLUSIVE MODE"));
    auto waiters = [&](int n) {
        for (double end = now() + 5; now() < end; usleep(20000))
            if (std::atoi(db.value("SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = '" + db.name +
                                   ".transfers'::regclass").c_str()) >= n)
                return true;
        return false;
    };
    // Bob's order waits to be stored; the first process is told to look at the table,
    // and its read waits too.
    bob->send("*BUY*ROCK\r25\r\n");
    ASSERT_TRUE(waiters(1)) << "the second process's commit waits for the lock";
    ASSERT_TRUE(db.exec("WITH n AS (INSERT INTO " + db.name + ".notes (shard, body) VALUES (2, 'T') RETURNING id) "
                        "SELECT pg_notify('tidewrack_" + db.name + "', id::text) FROM n"));
    ASSERT_TRUE(waiters(2)) << "the first process's read of the transfers waits for the lock";
    alice->send("*TT*Collect sticks\r" + at(x, y) + "\n");
    EXPECT_TRUE(alice->expect("TS", 3)) << "the first process answers while its read waits";
    EXPECT_TRUE(waiters(2)) << "the read still waits";

    ASSERT_TRUE(run("COMMIT"));
    auto asked = bob->expect("SSAYS", 5);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->fields.at(0), "Your order went to the store.  You will hear when it is done.");
    auto outcome = bob->expect("SSAYS2", 10);
    ASSERT_TRUE(outcome) << "the purchase goes on once the lock is gone";
    EXPECT_EQ(outcome->fields.at(0), "You bought 1 rock from Alicia for 25 coins.");
    EXPECT_TRUE(alice->expect("SALE", 5));
}

TEST_F(TwoProcesses, ANoteWrittenWhileTheNotesConnectionWasAwayIsHeardOnceAfter) {
    auto [alice, bob] = newpair();
    // A note whose notification reached nobody (it is written without one), then the
    // connections that hear the notes are cut: the first process reads it when it is back.
    PgSchema& db = *backend.schema;
    ASSERT_TRUE(db.exec("INSERT INTO " + db.name + ".notes (shard, body) VALUES (2, E'C\\tBobby\\t1\\tmissed')"));
    const std::string cut = db.value("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = '" +
                                     db.name + "' AND (query LIKE 'LISTEN%' OR query LIKE 'SELECT id, body FROM notes%')");
    EXPECT_EQ(cut, "2") << "one listening connection a process";
    auto heard = says(*alice, 3);
    ASSERT_EQ(heard.size(), 1u) << "heard once";
    EXPECT_EQ(heard[0].fields.at(2), "missed");
    EXPECT_TRUE(says(*bob, 0.2).empty()) << "a process skips its own notes";
    // And the notes cross again, both ways.
    bob->send("*SAY*1\rback\r\n");
    auto line = alice->expect("SAY", 3);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->fields.at(2), "back");
    alice->send("*SAY*1\rhere too\r\n");
    line = bob->expect("SAY", 3);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->fields.at(2), "here too");
}
