// The storage interface on each store: what is saved comes back exactly, accounts are
// found whatever the letter case, messages keep their order and bound, and a server
// whose database goes away stops without telling a player what it did not store.

#include "harness.h"

#include "server/store/store.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tw::server;
using namespace twtest;

namespace {

// The fixture's open() gives a new store on the same database and directory each time, so a test
// can drop one store and open another to see only what was persisted.
struct StoreTest : OnEachStore {
    std::unique_ptr<Store> open() { return openstore(database(), dir.path); }
};

// Every field gets a value other than its default, with awkward numbers: a tiny item amount, a
// negative one, a large one with a binary fraction, and a task end tick beyond 32 bits.
PlayerRecord sample(int64_t id, const std::string& account) {
    PlayerRecord r;
    r.id = id;
    r.account = account;
    r.nickname = "Nick" + account;
    r.perk1 = 3;
    r.perk2 = 7;
    r.fault = 2;
    r.coins = 1234.5;
    r.score = 0.1 + 0.2; // not a short decimal: the exact double must come back
    r.stage = 4;
    r.pafday = 12;
    r.tseq = 19;
    r.quests = "Deliver firewood\nDeliver rocks\n";
    r.eaten = "R.FISH=3\nBREAD=1\n";
    r.eatday = 11;
    r.friends = "2 9";
    r.clan = "Otters";
    r.collected = "COIN=150\nFUR=10.5\n";
    r.plots = {{"Homestead", 1, 0, "0 1 2", "-30 -40", 4, 6, 1, 0.5, 3, 149.25},
               {"Second", 2, 1, "15 15", "-10", 0, 2, 0, 0, 0, 0}};
    // The plot-1 COIN item comes after the plot-2 item, so the read-back check can show that items
    // are regrouped by plot.
    r.items = {{1, "S.AXE", 1}, {1, "ROCK", 1e-7}, {2, "LUMBER", 123456789.125}, {1, "COIN", -3}};
    r.tasks = {{1, "Dig for rocks", 1, 3, 4, 1, 1000000000000LL}, {4, "Collect sticks", 2, 10, 10, 1, 77}};
    return r;
}

} // namespace

TEST_P(StoreTest, APlayerComesBackAsSavedAndAccountsIgnoreLetterCase) {
    auto store = open();
    // setpassword returns the account's id; a name not yet known gets a new account.
    const int64_t a = store->setpassword("Alice", "hash-1");
    const int64_t b = store->setpassword("bob", "hash-2");
    EXPECT_NE(a, b);
    EXPECT_EQ(store->setpassword("ALICE", "hash-3"), a) << "a new password, not a new account";
    auto found = store->account("aLiCe");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, a);
    EXPECT_EQ(found->account, "Alice");
    EXPECT_EQ(found->hash, "hash-3");
    // An account that was never set is not found.
    EXPECT_FALSE(store->account("carol"));

    // sample sets no hash, yet hash-3 is expected after loading, so saving a player must leave the
    // hash from setpassword in place.
    const PlayerRecord want = sample(a, "Alice");
    store->begin();
    store->saveplayer(sample(b, "bob"));
    store->saveplayer(want);
    store->setworldtick(4242);
    store->commit();
    // Saved again with fewer plots and tasks: the old rows go.
    PlayerRecord smaller = sample(b, "bob");
    smaller.plots.resize(1);
    smaller.items = {{1, "ROCK", 2}};
    smaller.tasks.clear();
    store->begin();
    store->saveplayer(smaller);
    store->commit();
    // Closing the store before reopening makes every check below read the database rather than
    // what the first store held in memory.
    store.reset();

    store = open();
    EXPECT_EQ(store->worldtick(), 4242);
    const auto all = store->loadall();
    ASSERT_EQ(all.size(), 2u);
    // No order of loadall's results is assumed; each record is picked by id.
    const PlayerRecord& got = all[0].id == a ? all[0] : all[1];
    const PlayerRecord& other = all[0].id == a ? all[1] : all[0];
    EXPECT_EQ(got.hash, "hash-3");
    EXPECT_EQ(got.nickname, want.nickname);
    EXPECT_EQ(std::tie(got.perk1, got.perk2, got.fault, got.pafday, got.tseq, got.eatday),
              std::tie(want.perk1, want.perk2, want.fault, want.pafday, want.tseq, want.eatday));
    // Doubles are compared exactly, so a store that rounds score (0.1 + 0.2) or coins fails here.
    EXPECT_EQ(std::tie(got.coins, got.score, got.stage), std::tie(want.coins, want.score, want.stage));
    EXPECT_EQ(std::tie(got.quests, got.eaten, got.friends, got.clan, got.collected),
              std::tie(want.quests, want.eaten, want.friends, want.clan, want.collected));
    ASSERT_EQ(got.plots.size(), want.plots.size());
    for (size_t i = 0; i < want.plots.size(); ++i) {
        const PlotRecord &g = got.plots[i], &w = want.plots[i];
        EXPECT_EQ(std::tie(g.name, g.kind, g.protectedflag, g.tiles, g.dirt),
                  std::tie(w.name, w.kind, w.protectedflag, w.tiles, w.dirt));
        EXPECT_EQ(std::tie(g.workers, g.maxworkers, g.freeworkers, g.extra, g.treescleared, g.energy),
                  std::tie(w.workers, w.maxworkers, w.freeworkers, w.extra, w.treescleared, w.energy));
    }
    ASSERT_EQ(got.items.size(), want.items.size());
    // Items come back grouped by plot, in their order within each plot.
    std::vector<std::tuple<int, std::string, double>> gi, wi;
    for (const auto& it : got.items) gi.emplace_back(it.plot, it.code, it.amount);
    for (const auto& it : want.items) wi.emplace_back(it.plot, it.code, it.amount);
    // Sorting the expected items by plot alone keeps their order within a plot: S.AXE, ROCK, COIN
    // on plot 1, then LUMBER on plot 2, which is the order expected from the store.
    std::stable_sort(wi.begin(), wi.end(), [](auto& x, auto& y) { return std::get<0>(x) < std::get<0>(y); });
    EXPECT_EQ(gi, wi);
    ASSERT_EQ(got.tasks.size(), 2u);
    // endtick 1000000000000 must come back whole.
    EXPECT_EQ(std::tie(got.tasks[0].slot, got.tasks[0].job, got.tasks[0].endtick),
              std::tie(want.tasks[0].slot, want.tasks[0].job, want.tasks[0].endtick));
    EXPECT_EQ(std::tie(got.tasks[1].slot, got.tasks[1].plot, got.tasks[1].x, got.tasks[1].y),
              std::tie(want.tasks[1].slot, want.tasks[1].plot, want.tasks[1].x, want.tasks[1].y));
    // bob was saved again with one plot, one item and no tasks, and none of the earlier rows may
    // remain.
    EXPECT_EQ(other.plots.size(), 1u);
    EXPECT_EQ(other.items.size(), 1u);
    EXPECT_TRUE(other.tasks.empty());
}

TEST_P(StoreTest, WorldValuesAreKeptByName) {
    {
        auto store = open();
        // A name never set reads as an empty string.
        EXPECT_EQ(store->value("standings.week"), "");
        store->begin();
        store->setvalue("standings.week", "2961");
        store->setvalue("standings.lastweek", "1\tAnna\t672\n");
        // Setting the same name again in one transaction replaces the value; the later one is what
        // must survive.
        store->setvalue("standings.week", "2962");
        store->commit();
    }
    auto store = open();
    EXPECT_EQ(store->value("standings.week"), "2962");
    EXPECT_EQ(store->value("standings.lastweek"), "1\tAnna\t672\n");
}

TEST_P(StoreTest, MessagesKeepTheirOrderAndTheNewestAreKept) {
    auto store = open();
    const int64_t a = store->setpassword("alice", "h");
    const int64_t b = store->setpassword("bob", "h");
    store->begin();
    // Six messages for alice, one for bob, all in one transaction.
    for (int i = 1; i <= 6; ++i) store->addmessage(a, "text " + std::to_string(i));
    store->addmessage(b, "for bob");
    // Trimming to 4 keeps the newest: text 3 to text 6.
    store->trimmessages(a, 4);
    store->commit();
    // A limit of 3 returns the oldest of what is left, text 3 to text 5, each paired with its id.
    auto first = store->messages(a, 3);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].second, "text 3");
    EXPECT_EQ(first[2].second, "text 5");
    // Dropping up to text 4's id removes text 3 and text 4, leaving text 5 and text 6, as the next
    // checks expect.
    store->dropmessages(a, first[1].first);
    auto rest = store->messages(a, 10);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].second, "text 5");
    EXPECT_EQ(store->messages(b, 10).size(), 1u) << "another player's messages are untouched";
}

namespace {

// Tiles and dirt are 99 characters long, so the step that changes tile 40 stays inside the string.
PlotRecord plot(const std::string& name, double energy) {
    PlotRecord p;
    p.name = name;
    p.kind = 1;
    p.tiles = std::string(99, '0');
    p.dirt = std::string(99, '1');
    p.workers = p.maxworkers = p.freeworkers = 2;
    p.energy = energy;
    return p;
}

/// The plots, items and tasks of a record as comparable text.
std::string rows(const PlayerRecord& r) {
    // Coins go first, so a save that loses the player row's own fields also shows up in the
    // comparison.
    std::string s = r.nickname + " coins " + std::to_string(r.coins) + "\n";
    for (const PlotRecord& p : r.plots)
        s += "plot " + p.name + " " + std::to_string(p.kind) + " " + std::to_string(p.protectedflag) + " " + p.tiles +
             " " + p.dirt + " " + std::to_string(p.freeworkers) + " " + std::to_string(p.energy) + "\n";
    for (const ItemRecord& i : r.items)
        if (i.plot >= 1 && size_t(i.plot) <= r.plots.size()) // the store keeps items of the plots there are
            s += "item " + std::to_string(i.plot) + " " + i.code + " " + std::to_string(i.amount) + "\n";
    for (const TaskRecord& t : r.tasks)
        s += "task " + std::to_string(t.slot) + " " + t.job + " " + std::to_string(t.plot) + " " + std::to_string(t.x) +
             " " + std::to_string(t.y) + " " + std::to_string(t.layer) + " " + std::to_string(t.endtick) + "\n";
    return s;
}

} // namespace

// A store may write only what changed since a player's last save: whatever the
// changes, the database reads back as the whole record.
TEST_P(StoreTest, SavesAfterSmallChangesReadBackWhole) {
    auto store = open();
    PlayerRecord r;
    r.id = store->setpassword("alice", "hash");
    r.account = "alice";
    r.nickname = "Al";
    r.plots = {plot("Homestead", 150), plot("Hill", 20)};
    r.items = {{1, "ROCK", 3}, {1, "LOG", 1}, {2, "CLAY", 0.5}};
    r.tasks = {{1, "Dig for rocks", 1, 2, 3, 1, 90}, {2, "Chop wood", 1, 4, 4, 1, 120}, {5, "Dig clay", 2, 1, 1, 1, 30}};

    // Each step changes r on top of all the steps before it; after each one, r is saved and read
    // back through a separate connection.
    const std::vector<std::pair<const char*, std::function<void(PlayerRecord&)>>> steps = {
        {"first save", [](PlayerRecord&) {}},
        {"nothing changed", [](PlayerRecord&) {}},
        {"a task's end moves", [](PlayerRecord& p) { p.tasks[1].endtick = 60; }},
        {"a task ends", [](PlayerRecord& p) { p.tasks.erase(p.tasks.begin()); }},
        {"a task in a new slot and one replaced in its slot",
         [](PlayerRecord& p) {
             p.tasks.push_back({9, "Dig for rocks", 2, 7, 7, 1, 300});
             // After the step that ended the first task, tasks are slot 2 and slot 5; this adds
             // slot 9 and puts a different job into slot 2.
             p.tasks[0] = {2, "Collect tall grass", 1, 5, 5, 1, 30};
         }},
        {"a tile of the second plot", [](PlayerRecord& p) { p.plots[1].tiles[40] = '5'; }},
        {"reopen", [](PlayerRecord&) {}},
        {"every item is gone", [](PlayerRecord& p) { p.items.clear(); }},
        {"items are back", [](PlayerRecord& p) { p.items = {{1, "ROCK", 3}, {1, "LOG", 1}, {2, "CLAY", 0.5}}; }},
        {"the first plot's inventory only", [](PlayerRecord& p) { p.items[0].amount = 5; }},
        {"an item leaves the second plot", [](PlayerRecord& p) { p.items.pop_back(); }},
        {"a worker and food", [](PlayerRecord& p) { p.plots[0].freeworkers = 1, p.plots[0].energy = 149; }},
        {"a plot is gone", [](PlayerRecord& p) {
             // With plot 2 gone, its tasks go too, so no task refers to a plot that is no longer
             // there.
             p.plots.pop_back();
             std::erase_if(p.tasks, [](const TaskRecord& t) { return t.plot == 2; });
         }},
        {"every task ends and a plot comes", [](PlayerRecord& p) {
             p.tasks.clear();
             p.plots.push_back(plot("Shore", 1));
             // Shore becomes plot 2 again, with a new item; nothing from the earlier plot 2 may
             // reappear.
             p.items.push_back({2, "FISH", 4});
         }},
        {"an item of a plot not there yet", [](PlayerRecord& p) { p.items.push_back({3, "SAND", 2}); }},
        {"its plot comes", [](PlayerRecord& p) { p.plots.push_back(plot("Cove", 1)); }},
    };
    for (size_t k = 0; k < steps.size(); ++k) {
        // The store opened anew goes on from what it loaded.
        if (std::string(steps[k].first) == "reopen") {
            store.reset();
            store = open();
            store->loadall();
        }
        steps[k].second(r);
        store->begin();
        store->saveplayer(r);
        store->commit();
        // Another connection reads what is in the database.
        auto reader = open();
        auto all = reader->loadall();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(rows(all[0]), rows(r)) << steps[k].first;
    }
}

TW_ON_BOTH_STORES(StoreTest);

// ---------------------------------------------------------------- losing the database

TEST(PostgresStore, ADroppedConnectionIsTakenUpAgainAndPlayGoesOn) {
    UseBackend backend;
    // Without a PostgreSQL backend the test is skipped with the reason.
    if (!backend.start(Backend::PostgreSQL)) GTEST_SKIP() << backend.why;
    TempDir dir;
    adduser(dir.path, "alice", "pw");
    Server server(dir.path, 50);
    auto g = newplayer(server, "alice", "pw", "Alice");
    const Plot plot = chain(*g);
    // The database drops the server's connections; the next turn finds the writer's gone,
    // connects again and stores it, and only then is the player answered.
    ASSERT_TRUE(backend.schema->exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
                                     backend.schema->name + "'"));
    int x = 0, y = 0;
    // The dig job needs a tile marked "0" on the plot.
    ASSERT_TRUE(findtile(plot, {"0"}, x, y));
    g->send("*TT*Dig for rocks\r" + at(x, y) + "\n");
    // TS is the answer that must come only after the task is stored, so getting it shows the save
    // went through on a new connection.
    EXPECT_TRUE(g->expect("TS", 10)) << "answered once stored";
    EXPECT_TRUE(server.running());
    bool stored = false;
    // A separate PostgreSQL store reads the database directly, and the task counts as stored if
    // any player's task is at the dug tile.
    for (const auto& r : tw::server::openpostgres(database())->loadall())
        for (const auto& t : r.tasks) stored = stored || (t.x == x && t.y == y);
    EXPECT_TRUE(stored);
    // The whole server log is read to check that the lost connection was reported, and it is
    // printed only when something failed.
    std::ifstream log(dir.path + "/server.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("database connection was lost"), std::string::npos) << text;
    if (HasFailure()) std::printf("%s\n", text.c_str());
}
