// Losing the database's primary: a primary and a streaming standby with synchronous
// replication (scripts/pgcluster.sh), the server given both hosts. The primary is killed
// while a request is on its way, the standby promoted; the server waits, tells the player,
// connects to the new primary and goes on, and whatever it told the player is there.

#include "harness.h"

#include "server/store/store.h"

#include <gtest/gtest.h>

#include <set>

using namespace twtest;

namespace {

/// Runs scripts/pgcluster.sh with `args`: what it printed, nullopt when it failed.
std::optional<std::string> pgcluster(const std::string& args) {
    const std::string command = "bash " TW_SOURCE_DIR "/scripts/pgcluster.sh " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    return pclose(p) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

/// The address an "export TW_PG_URL=..." line names.
std::string urlof(std::string line) {
    line.erase(0, line.find('=') + 1);
    std::string url;
    for (char c : line)
        if (c != '\'' && c != '\n') url += c;
    return url;
}

/// A primary and its synchronous standby, in folders of their own (removed at the end).
struct Pair {
    std::string base = "/tmp/tw-failover-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}());
    std::string primary = base + "-primary", standby = base + "-standby", url;
    Pair() {
        if (!pgcluster("start " + primary)) return;
        if (auto r = pgcluster("replica " + standby + " " + primary)) url = urlof(*r);
    }
    ~Pair() {
        pgcluster("stop " + standby);
        pgcluster("stop " + primary);
    }
};

/// The tasks of a "*TASKS*" answer, as "job x y".
std::set<std::string> tasksof(const Message& m) {
    std::set<std::string> out;
    for (size_t i = 1; i + 4 < m.fields.size(); i += 5) out.insert(m.fields[i] + " " + m.fields[i + 1] + " " + m.fields[i + 2]);
    return out;
}

} // namespace

TEST(Failover, ThePrimaryIsKilledTheStandbyPromotedAndNothingToldIsLost) {
    const double began = now();
    Pair pair;
    if (pair.url.empty()) GTEST_SKIP() << "no PostgreSQL primary and standby could start (Debian's postgresql package)";
    struct Use {
        explicit Use(const std::string& url) { database() = url; }
        ~Use() { database().clear(); }
    } use(pair.url);
    TempDir dir;
    adduser(dir.path, "alice", "pw");
    // A clock of one tick a second: the jobs outlast the test.
    Server server(dir.path, 1000);
    auto g = newplayer(server, "alice", "pw", "Alice");
    Plot plot = chain(*g);
    std::vector<std::string> told;
    // A job on a tile not asked for before.
    auto dig = [&] {
        int x = 0, y = 0;
        EXPECT_TRUE(findtile(plot, {"0"}, x, y));
        plot.surface[x][y] = "asked";
        g->send("*TT*Dig for rocks\r" + at(x, y) + "\n");
        return "Dig for rocks " + std::to_string(x) + " " + std::to_string(y);
    };
    const std::string first = dig();
    ASSERT_TRUE(g->expect("TS"));
    told.push_back(first);
    g->seen.clear();

    // The next request arrives while the primary goes down: its turn cannot be stored there.
    kill(server.pid(), SIGSTOP);
    const std::string second = dig();
    ASSERT_TRUE(pgcluster("crash " + pair.primary));
    const double killed = now();
    kill(server.pid(), SIGCONT);
    auto wait = g->expect("SSAYS", 5);
    ASSERT_TRUE(wait) << "the player is told to wait";
    EXPECT_EQ(wait->fields.at(0), "The server lost its database for a moment and waits for it.  Nothing you were told "
                                  "is lost.  Please wait.");
    for (const Message& m : g->seen) EXPECT_NE(m.tag, "TS") << "nothing of the lost turn went out";
    ASSERT_TRUE(pgcluster("promote " + pair.standby));
    const double promoted = now();
    auto ts = g->expect("TS", 15);
    ASSERT_TRUE(ts) << "the request was stored on the new primary and answered";
    const double pause = now() - killed;
    told.push_back(second);
    bool back = false;
    for (const Message& m : g->seen)
        back = back || (m.tag == "SSAYS" && m.fields.at(0) == "The server has its database back.  Play goes on.");
    EXPECT_TRUE(back) << "the player is told that play goes on";
    std::printf("database failover: the server paused %.2f s (primary killed to the answer; promotion took %.2f s)\n",
                pause, promoted - killed);

    // Play goes on, and the new primary holds everything the player was told.
    g->send("*TASKS*\n");
    auto tasks = g->expect("TASKS");
    ASSERT_TRUE(tasks);
    std::set<std::string> stored;
    for (const auto& r : tw::server::openpostgres(pair.url)->loadall())
        for (const auto& t : r.tasks) stored.insert(t.job + " " + std::to_string(t.x) + " " + std::to_string(t.y));
    for (const std::string& t : told) {
        EXPECT_TRUE(stored.count(t)) << t << " is on the new primary";
        EXPECT_TRUE(tasksof(*tasks).count(t)) << t;
    }
    EXPECT_EQ(stored.size(), told.size()) << "nothing twice";
    EXPECT_EQ(server.stop(SIGTERM), 0);
    std::printf("failover test: %.1f s in all, with making the primary and the standby\n", now() - began);
}
