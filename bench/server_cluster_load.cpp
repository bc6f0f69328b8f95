// Load run of two server processes sharing one PostgreSQL database, on loopback: N
// simulated players (default 10,000), half on each process, log in through their
// process's account service, set up and load their plot. Then for D seconds (default
// 60) each takes a job every 3 s and sends the keep-alive every 15 s; every player
// whispers to a player of the other process once a minute, and 20 talkers say a line
// on a channel every 10 s (every player online hears it, on both processes).
//
// Prints the reply time from TT to the server's answer, the time a whisper takes to
// reach the other process's player and a channel line to reach a listener there, the
// CPU and resident memory of each process, and the database's load: transactions and
// rows written a second (pg_stat_database) and the CPU of its processes. Arrivals are
// timed by the kernel's receive stamps (SO_TIMESTAMPNS), not by when this one-threaded
// driver got round to reading the socket.
//
// The database: TW_PG_URL when set (a schema of its own in it), else a throw-away
// cluster started with scripts/pgcluster.sh (fsync on) and stopped at the end. Not a
// test: run it by hand.
//
//   build/bench/server_cluster_load [players] [seconds]

#include "loadclient.h"
#include "looptimes.h"
#include "wire/toserver.h"

#include <dirent.h>
#include <sodium.h>

#include <random>
#include <thread>
#include <unordered_map>

using namespace twbench;

namespace {

struct Sim : Digger {
    int process = 0;      ///< 0 or 1
    std::string nick;
    double nextwhisper = 0, nextline = 0;
    bool talker = false;
    int partner = -1;     ///< whom this one whispers to, on the other process
};

/// The CPU seconds of the database: its postmaster and every process it started
/// (ended backends are counted by the postmaster's children times). 0 when it runs
/// elsewhere.
double databasecpu(pid_t postmaster) {
    if (postmaster <= 0) return 0;
    double sum = cputime(postmaster, true);
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = pid_t(std::atoi(e->d_name));
            if (pid > 0 && parentof(pid) == postmaster) sum += cputime(pid);
        }
        closedir(d);
    }
    return sum;
}

struct DbStats {
    double commits = 0, written = 0;
};

DbStats dbstats(PgSchema& db) {
    db.exec("SELECT pg_stat_force_next_flush()");
    DbStats s;
    s.commits = std::atof(db.value("SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()").c_str());
    s.written = std::atof(db.value("SELECT tup_inserted + tup_updated + tup_deleted FROM pg_stat_database WHERE datname "
                                   "= current_database()")
                              .c_str());
    return s;
}

/// Logs in, sets up and loads the plot of each sim of one process.
bool join(const Server& server, std::vector<Sim*> sims) {
    for (Sim* sp : sims) {
        Sim& s = *sp;
        const std::string name = "load" + s.nick.substr(4);
        auto plot = enter(server, s.game, name, s.nick, true, 30);
        if (!plot) return std::fprintf(stderr, "no plot for %s\n", name.c_str()), false;
        s.grass = grassof(*plot);
    }
    return true;
}

/// What the run measured and sent.
struct Tally {
    std::vector<double> started, all, whispers, lines;
    std::unordered_map<std::string, double> whispered; ///< "/W n" -> when it was sent
    std::unordered_map<std::string, double> said;      ///< "line n" -> when
    long sentcount = 0, whispersent = 0, linessent = 0, serial = 0;
};

/// Starts a throw-away cluster in `folder` and points TW_PG_URL at it; false when none starts.
bool startdatabase(std::string& folder) {
    folder = std::string("/tmp/tidewrack-bench-pg.") + std::to_string(getpid());
    const std::string cmd = "bash " TW_SOURCE_DIR "/scripts/pgcluster.sh start " + folder;
    FILE* p = popen(cmd.c_str(), "r");
    char line[512] = "";
    if (!p || !std::fgets(line, sizeof line, p)) return false;
    pclose(p);
    std::string url = line;
    url = url.substr(url.find('=') + 1);
    while (!url.empty() && url.back() == '\n') url.pop_back();
    setenv("TW_PG_URL", url.c_str(), 1);
    return true;
}

/// What is due from each player at `t` goes out: the keep-alive, the next job, a
/// whisper, a channel line.
void act(std::vector<Sim>& sims, Tally& tally, double t) {
    for (Sim& s : sims) {
        tally.sentcount += s.step(t);
        if (t >= s.nextwhisper && s.partner >= 0) {
            const std::string key = "w" + std::to_string(++tally.serial);
            s.game->send(tw::wire::Say{1, "/w " + sims[size_t(s.partner)].nick + " " + key}.encode() + "\n");
            tally.whispered[key] = now();
            s.nextwhisper += 60;
            ++tally.whispersent;
        }
        if (s.talker && t >= s.nextline) {
            const std::string key = "c" + std::to_string(++tally.serial);
            s.game->send(tw::wire::Say{1 + tally.serial % 5, key}.encode() + "\n");
            tally.said[key] = now();
            s.nextline += 10;
            ++tally.linessent;
        }
    }
}

/// The lines that arrived for one player; `arrived` is when the kernel received the
/// last of them, on the clock of now().
void heard(Sim& s, Tally& tally, double arrived) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t lf; (lf = s.buf.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(s.buf.substr(start, lf - start));
    s.buf.erase(0, start);
    for (const std::string& line : lines) {
        if (tw::wire::hastag(line, tw::wire::tag::say)) {
            const Message m = parseline(line);
            if (m.fields.size() < 3) continue;
            const std::string& text = m.fields[2];
            if (text.rfind("/W w", 0) == 0) {
                auto it = tally.whispered.find(text.substr(3));
                if (it != tally.whispered.end()) {
                    tally.whispers.push_back((arrived - it->second) * 1000);
                    tally.whispered.erase(it);
                }
            } else if (s.process == 1 && s.nick == "Load1" && text.rfind('c', 0) == 0) {
                // One listener on the second process times every line.
                auto it = tally.said.find(text);
                if (it != tally.said.end()) tally.lines.push_back((arrived - it->second) * 1000);
            }
            continue;
        }
        s.answer(line, arrived, tally.all, tally.started);
    }
}

/// The run on the database TW_PG_URL names (a throw-away `cluster` when not ""); the
/// exit status.
int run(int players, double seconds, const std::string& cluster) {
    int status = 0;
    UseBackend backend;
    if (!backend.start(Backend::PostgreSQL)) return std::fprintf(stderr, "%s\n", backend.why.c_str()), 1;
    PgSchema& db = *backend.schema;
    {
        auto store = tw::server::openpostgres(database());
        setpasswords(*store, numbered("load", players));
    }
    const pid_t postmaster = parentof(pid_t(std::atoi(db.value("SELECT pg_backend_pid()").c_str())));
    TempDir d1, d2;
    Server one(d1.path, 1000, {"--shard", "1/2"}), two(d2.path, 1000, {"--shard", "2/2"});
    const Server* servers[2] = {&one, &two};
    std::printf("processes %d and %d, %d players, database %s\n", int(one.pid()), int(two.pid()), players,
                cluster.empty() ? "from TW_PG_URL" : "a throw-away cluster (fsync on)");

    // Account i has the number i+1: even i on the first process, odd on the second.
    std::vector<Sim> sims(static_cast<size_t>(players));
    std::vector<Sim*> half[2];
    for (int i = 0; i < players; ++i) {
        Sim& s = sims[size_t(i)];
        s.process = i % 2;
        s.nick = "Load" + std::to_string(i);
        s.partner = i + 1 < players ? (i % 2 == 0 ? i + 1 : i - 1) : -1;
        s.talker = i < 20;
        half[s.process].push_back(&s);
    }
    const double t0 = now();
    bool ok[2] = {false, false};
    std::thread th([&] { ok[1] = join(two, half[1]); });
    ok[0] = join(one, half[0]);
    th.join();
    if (!ok[0] || !ok[1]) return 1;
    std::printf("logged in %d players in %.1f s\n", players, now() - t0);

    int ep = watchall(sims, [](const Sim& s) { return s.game->fd(); });
    std::mt19937 rng(42);
    const double start = now();
    for (Sim& s : sims) {
        s.schedule(start, rng);
        s.nextwhisper = start + std::uniform_real_distribution<double>(0, 60)(rng);
        s.nextline = start + std::uniform_real_distribution<double>(0, 10)(rng);
    }
    double cpu0[2] = {cputime(one.pid()), cputime(two.pid())};
    const double dbcpu0 = databasecpu(postmaster);
    const double self0 = selfcpu();
    const DbStats db0 = dbstats(db);
    const LoopTimes loop0[2] = {looptimes(one.service), looptimes(two.service)};
    Tally tally;
    std::vector<epoll_event> events(1024);
    // Arrivals are the kernel's receive times: a line's time to 9,999 listeners, and the
    // replies that came meanwhile, do not include the time this one thread takes to
    // read 9,999 sockets.
    for (const Sim& s : sims) {
        int on = 1;
        setsockopt(s.game->fd(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    }
    const double walloffset = wall() - now();
    while (now() < start + seconds) {
        act(sims, tally, now());
        int n = epoll_wait(ep, events.data(), int(events.size()), 2);
        for (int k = 0; k < n; ++k) {
            Sim& s = sims[events[size_t(k)].data.u64];
            heard(s, tally, readstamped(s.game->fd(), s.buf) - walloffset);
        }
    }
    const double elapsed = now() - start;
    const DbStats db1 = dbstats(db);
    const LoopTimes loop1[2] = {looptimes(one.service), looptimes(two.service)};
    const double dbcpu = databasecpu(postmaster) - dbcpu0;
    std::printf("%ld *TT* sent over %.0f s, %zu answered (%zu started)\n", tally.sentcount, elapsed, tally.all.size(),
                tally.started.size());
    std::printf("TT to reply      p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", percentile(tally.all, 0.5),
                percentile(tally.all, 0.99), percentile(tally.all, 1.0));
    std::printf("whisper across   p50 %.3f ms  p99 %.3f ms  (%zu of %ld arrived)\n", percentile(tally.whispers, 0.5),
                percentile(tally.whispers, 0.99), tally.whispers.size(), tally.whispersent);
    std::printf("channel line     p50 %.3f ms  p99 %.3f ms  (%ld lines, each to %d players)\n",
                percentile(tally.lines, 0.5), percentile(tally.lines, 0.99), tally.linessent, players - 1);
    for (int k = 0; k < 2; ++k)
        std::printf("process %d        CPU %.1f %% of one core, resident memory %.1f MiB\n", k + 1,
                    100 * (cputime(servers[k]->pid()) - cpu0[k]) / elapsed,
                    double(rsskb(servers[k]->pid())) / 1024);
    printlooptimes("process 1", loop0[0], loop1[0]);
    printlooptimes("process 2", loop0[1], loop1[1]);
    std::printf("the driver       CPU %.1f %% of one core (%d cores; load average %s at the end)\n",
                100 * (selfcpu() - self0) / elapsed, int(sysconf(_SC_NPROCESSORS_ONLN)), loadavg().c_str());
    std::printf("database         %.0f transactions/s, %.0f rows written/s, CPU %s\n",
                (db1.commits - db0.commits) / elapsed, (db1.written - db0.written) / elapsed,
                postmaster > 0 ? (std::to_string(int(100 * dbcpu / elapsed)) + " % of one core").c_str() : "n/a");
    if (tally.whispers.size() * 10 < size_t(tally.whispersent) * 9) status = 1;
    one.stop(SIGTERM);
    two.stop(SIGTERM);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const int players = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
    if (sodium_init() < 0) return 1;
    const rlim_t files = raisefiles();
    if (files != RLIM_INFINITY && files < rlim_t(players) + 200)
        return std::fprintf(stderr, "the descriptor limit %ld is too low for %d players\n", long(files), players), 1;

    // The database.
    std::string cluster;
    if (!std::getenv("TW_PG_URL") && !startdatabase(cluster)) return std::fprintf(stderr, "no PostgreSQL cluster\n"), 1;
    // Everything on the database runs in run(), so the cluster stops whatever happens.
    const int status = run(players, seconds, cluster);
    if (!cluster.empty()) {
        const std::string cmd = "bash " TW_SOURCE_DIR "/scripts/pgcluster.sh stop " + cluster;
        [[maybe_unused]] int r = std::system(cmd.c_str());
    }
    return status;
}
