// The turns' commits off the loop and the tick spread over its second: replies wait for
// the commit that stores their turn while the loop goes on, and a tick run a slice of
// players at a time ends where a whole tick does.

#include "harness.h"
#include "outboxes.h"

#include "server/world/world.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <sstream>

using namespace twtest;
using namespace tw::server;

namespace {

/// Keeps the world's database from taking writes for as long as it lives (SQLite: a
/// write transaction of its own; PostgreSQL: the task table locked).
class WriteLock {
public:
    WriteLock(const std::string& dir, PgSchema* pg) : pg_(pg) {
        if (pg_) {
            pg_->exec("BEGIN");
            ok_ = pg_->exec("LOCK TABLE " + pg_->name + ".tasks IN EXCLUSIVE MODE");
            return;
        }
        ok_ = sqlite3_open((dir + "/server.db").c_str(), &db_) == SQLITE_OK &&
              sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() {
        if (pg_) pg_->exec("COMMIT");
        if (db_) {
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db_);
        }
    }
    bool ok() const { return ok_; }

private:
    PgSchema* pg_;
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

/// The tasks stored at a spot, on either store.
int storedtasks(const std::string& dir, PgSchema* pg, int x, int y) {
    const std::string where = " WHERE x = " + std::to_string(x) + " AND y = " + std::to_string(y);
    if (pg) return std::atoi(pg->value("SELECT count(*) FROM " + pg->name + ".tasks" + where).c_str());
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open((dir + "/server.db").c_str(), &db) == SQLITE_OK)
        sqlite3_exec(
            db, ("SELECT count(*) FROM tasks" + where).c_str(),
            [](void* out, int, char** v, char**) { return *static_cast<int*>(out) = std::atoi(v[0]), 0; }, &n, nullptr);
    sqlite3_close(db);
    return n;
}

} // namespace

struct Commits : OnEachStore {};

TEST_P(Commits, ARepliesWaitsForItsCommitWhileTheLoopGoesOn) {
    adduser(dir.path, "alice", "alice secret");
    server = std::make_unique<Server>(dir.path, 1000);
    auto g = newplayer(*server, "alice", "alice secret", "Alicia");
    const Plot plot = chain(*g);
    int x = 0, y = 0;
    ASSERT_TRUE(findtile(plot, {"2", "4.1", "14.3"}, x, y)) << "a plot has trees";
    while (g->line(0.2)) {
    }
    ASSERT_EQ(storedtasks(dir.path, backend.schema.get(), x, y), 0);
    {
        WriteLock lock(dir.path, backend.schema.get());
        ASSERT_TRUE(lock.ok());
        g->send("*TT*Collect sticks\r" + at(x, y) + "\n");
        EXPECT_FALSE(g->expect("TS", 0.6)) << "a job was told of before it was stored";
        // The loop is not stuck in the commit: it answers meanwhile.
        const HttpAnswer m = httpget(server->service, "/metrics");
        EXPECT_EQ(m.status, 200);
        EXPECT_NE(m.body.find("tidewrack_commit_seconds_max "), std::string::npos);
    }
    auto ts = g->expect("TS", 5);
    ASSERT_TRUE(ts) << "the reply comes once the commit is done";
    EXPECT_EQ(ts->fields.at(1), std::to_string(x));
    EXPECT_EQ(storedtasks(dir.path, backend.schema.get(), x, y), 1);
    EXPECT_TRUE(server->running());
}

TEST_P(Commits, AReadThatWaitsForTheDatabaseHoldsOnlyItsOwnSession) {
    PgSchema* pg = backend.schema.get();
    // In WAL mode no lock of another SQLite connection keeps a read waiting.
    if (!pg) GTEST_SKIP() << "a read waits for a lock only on PostgreSQL";
    adduser(dir.path, "alice", "alice secret");
    adduser(dir.path, "bob", "bob secret");
    server = std::make_unique<Server>(dir.path, 1000);
    auto a = newplayer(*server, "alice", "alice secret", "Alicia");
    chain(*a);
    auto b = newplayer(*server, "bob", "bob secret", "Bobby");
    const Plot plot = chain(*b);
    int x = 0, y = 0;
    ASSERT_TRUE(findtile(plot, {"2", "4.1", "14.3"}, x, y)) << "a plot has trees";
    while (a->line(0.2) || b->line(0.01)) {
    }
    a->seen.clear();
    {
        // The kept messages locked against every read, in a transaction the test holds.
        struct Locked {
            PgSchema& pg;
            ~Locked() { pg.exec("COMMIT"); }
        } locked{*pg};
        pg->exec("BEGIN");
        ASSERT_TRUE(pg->exec("LOCK TABLE " + pg->name + ".messages IN ACCESS EXCLUSIVE MODE"));
        a->send("*MSGS*\n*ITEMS*\n");
        b->send("*TT*Collect sticks\r" + at(x, y) + "\n");
        EXPECT_TRUE(b->expect("TS", 5)) << "another player is answered while the page's read waits";
        EXPECT_FALSE(a->expect("MSGS", 0.5)) << "a page of kept messages before they could be read";
        EXPECT_TRUE(a->seen.empty()) << "what the session sent after the page waits behind it: " << a->seen.at(0).tag;
    }
    ASSERT_TRUE(a->expect("MSGS", 5)) << "the page comes once the lock goes";
    EXPECT_TRUE(a->expect("ITEMS", 5)) << "then the message held behind it";
    EXPECT_TRUE(server->running());
}

// A log-in's account is read off the loop: while the database keeps that read waiting,
// a player already in is answered, and the log-in goes through once the lock is gone.
TEST_P(Commits, ALogInWaitingForTheDatabaseHoldsUpNobodyElse) {
    PgSchema* pg = backend.schema.get();
    if (!pg) GTEST_SKIP() << "SQLite keeps no reader waiting";
    adduser(dir.path, "alice", "alice secret");
    adduser(dir.path, "bob", "bob secret");
    server = std::make_unique<Server>(dir.path, 1000);
    auto g = newplayer(*server, "alice", "alice secret", "Alicia");
    chain(*g);
    while (g->line(0.2)) {
    }
    struct Unlock {
        PgSchema* pg;
        ~Unlock() { pg->exec("COMMIT"); }
    } unlock{pg};
    ASSERT_TRUE(pg->exec("BEGIN"));
    ASSERT_TRUE(pg->exec("LOCK TABLE " + pg->name + ".players IN ACCESS EXCLUSIVE MODE"));
    auto bob = std::async(std::launch::async, [&] { return login(*server, "bob", "bob secret"); });
    bool waits = false;
    for (double end = now() + 5; !waits && now() < end; usleep(20000))
        waits = pg->value("SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = '" + pg->name +
                          ".players'::regclass") != "0";
    ASSERT_TRUE(waits) << "the log-in reads the account";
    // A job the player cannot take is refused without a change to store.
    g->send("*TT*No such job\r" + at(1, 1) + "\n");
    auto said = g->expect("SSAYS", 3);
    ASSERT_TRUE(said) << "the loop answers while the log-in waits";
    EXPECT_EQ(said->fields.at(0), "There is no such job.");
    EXPECT_EQ(bob.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the log-in still waits";
    pg->exec("COMMIT");
    const std::string token = bob.get();
    ASSERT_EQ(token.size(), 32u) << "the log-in goes through";
    auto b = greet(*server, "bob", token);
    EXPECT_TRUE(b->expect("SETUP"));
    EXPECT_TRUE(server->running());
}

TW_ON_BOTH_STORES(Commits);

namespace {

/// Everything a store holds of its players that the clock changes, as text.
std::string stored(Store& s) {
    std::ostringstream o;
    for (const PlayerRecord& r : s.loadall()) {
        o << r.id << " coins " << r.coins << " score " << r.score << "\n";
        for (const PlotRecord& p : r.plots) o << " plot " << p.tiles << " / " << p.dirt << " " << p.freeworkers << "\n";
        for (const ItemRecord& i : r.items) o << " item " << i.plot << " " << i.code << " " << i.amount << "\n";
        for (const TaskRecord& t : r.tasks) o << " task " << t.slot << " " << t.job << " ends " << t.endtick << "\n";
    }
    return o.str();
}

/// Every message each session heard, as text.
std::string heard(const Recorder& r) {
    std::ostringstream o;
    for (const auto& [id, messages] : r.got)
        for (const tw::wire::Message& m : messages) {
            o << id << " " << m.tag;
            for (const std::string& f : m.fields) o << "|" << f;
            o << "\n";
        }
    return o.str();
}

} // namespace

TEST(SpreadTick, PlayersRunASliceAtATimeEndAsWithAWholeTick) {
    constexpr int players = 7;
    TempDir da, db;
    auto sa = opensqlite(da.path), sb = opensqlite(db.path);
    Recorder oa, ob;
    auto good = [](const std::string& t, const std::string&) { return t == "good"; };
    World whole(*sa, oa, good, 7), sliced(*sb, ob, good, 7);
    for (World* w : {&whole, &sliced})
        for (int i = 1; i <= players; ++i) {
            const std::string name = "p" + std::to_string(i);
            Player& p = w->makeplayer(name, name + "x", 1, 2, 3);
            w->opensession(SessionId(i));
            w->receive(SessionId(i), tw::wire::parseline("*T2IN*2.7c\r" + name + "\r0\r0\r0\rgood\r"));
            for (const char* tag : {"*TRAVEL*Homestead\r", "*ITEMS*", "*TASKS*", "*QUESTS*", "*MSGS*"})
                w->receive(SessionId(i), tw::wire::parseline(tag));
            // A job for every player, so that tasks end during the run.
            for (int x = 1; x <= 10; ++x)
                for (int y = 1; y <= 10; ++y)
                    if (const int t = p.s.tile[1][x][y].tenths; t == 20 || t == 41 || t == 143) {
                        w->receive(SessionId(i), tw::wire::parseline("*TT*Collect sticks\r" + at(x, y)));
                        x = y = 11;
                    }
        }
    for (int tick = 1; tick <= 2 * 300 + 70; ++tick) {
        whole.tick();
        sliced.starttick();
        for (double upto : {0.2, 0.5, 0.9}) {
            sliced.tickplayers(upto);
            EXPECT_TRUE(sliced.ticking());
            if (tick == 30 && upto == 0.5) {
                // Stored half-way through a tick, the tasks end when they do stored between two.
                whole.persist();
                sliced.persist();
                EXPECT_EQ(stored(*sb), stored(*sa));
            }
        }
        sliced.tickplayers(1);
        EXPECT_FALSE(sliced.ticking());
    }
    whole.persist();
    sliced.persist();
    EXPECT_EQ(stored(*sb), stored(*sa));
    EXPECT_EQ(heard(ob), heard(oa));
}
