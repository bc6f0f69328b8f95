// Saturation run of the game server on loopback, in the manner of redis-benchmark:
// C connections (default 1,000), each a logged-in player, each sending its next
// request the moment the answer to the last one arrives, until N requests in all
// (default 200,000) are answered or a minute has passed.
//
//   build/bench/server_saturation read  [connections] [requests]
//   build/bench/server_saturation write [connections] [requests]
//
// read:  SCORE, answered by SCORE (PLIST when the server has no
//        standings yet; the run says which).
// write: TT "Dig for rocks" on the next grass tile nobody works on, a job that
//        needs nothing but the tile and a worker. The answer is TS, which the
//        server sends only once the task is stored; a refusal (SSAYS) is
//        counted apart. Every player has a plot all of grass with workers and food
//        enough for the run, and the server's clock runs at 20 ms a tick so that
//        each dig (90 ticks) ends and frees its tile within two seconds.
//
// The players are made in the data folder before the server starts. Prints a
// summary and one CSV line in redis-benchmark's --csv form:
//   "TEST","rps","avg_latency_ms","min_latency_ms","p50_latency_ms","p95_latency_ms","p99_latency_ms","max_latency_ms"

#include "loadclient.h"
#include "looptimes.h"

#include "game/jobs.h"
#include "wire/toserver.h"

#include <sodium.h>

#include <array>

using namespace twbench;

namespace {

constexpr int digticks = 90;
constexpr int writetickms = 20;

std::string account(int i) { return "sat" + std::to_string(i); }

/// The players, made straight in the store: one plot each, all of it grass, with
/// workers and food for far more digging than a run asks for.
void makeplayers(const std::string& dir, int count) {
    auto store = tw::server::opensqlite(dir);
    Quiet quiet;
    {
        tw::server::World world(*store, quiet, [](const std::string&, const std::string&) { return false; }, 7);
        for (int i = 0; i < count; ++i) {
            tw::server::Player& p = world.makeplayer(account(i), "Sat" + std::to_string(i), 1, 2, 3);
            tw::GameState& s = p.s;
            for (int x = 1; x <= 10; ++x)
                for (int y = 1; y <= 10; ++y) s.tile[1][x][y] = tw::TileCode::whole(0);
            s.workers[1] = s.maxworkers[1] = s.freeworkers[1] = 1e6;
            s.energy[1] = 1e9;
            s.stage = 7;
        }
        world.persist();
    }
    setpasswords(*store, numbered("sat", count));
}

struct Player {
    std::unique_ptr<Game> game;
    std::string buf;
    std::array<bool, 100> grass{};  ///< by (x-1)*10 + (y-1), from the plot and TILEs
    std::array<double, 100> busy{}; ///< when the dig sent there ends at the latest
    int cursor = 0;
    double sent = 0;
    bool waiting = false;
    bool gone = false;
};

/// Log-in, greeting and the client's log-in chain; false when the server refused.
bool enter(const Server& server, Player& p, int i) {
    auto plot = twbench::enter(server, p.game, account(i));
    if (!plot) return false;
    for (int k = 0; k < 100; ++k) p.grass[size_t(k)] = plot->fields.at(size_t(2 + k * 2)) == "0";
    return true;
}

/// The next request of a player at `t`: `read` when it is not "", else a dig on the
/// next grass tile whose last dig has surely ended (`freed` seconds after it began).
void ask(Player& p, double t, const std::string& read, double freed) {
    if (!read.empty()) {
        p.game->send(read);
    } else {
        int k = p.cursor;
        for (int n = 0; n < 100; ++n, k = (k + 1) % 100)
            if (p.grass[size_t(k)] && p.busy[size_t(k)] <= t) break;
        p.cursor = (k + 1) % 100;
        p.busy[size_t(k)] = t + freed;
        p.game->send(tw::wire::TakeJob{"Dig for rocks", k / 10 + 1, k % 10 + 1, 1}.encode() + "\n");
    }
    p.sent = t;
    p.waiting = true;
}

/// A TILE change: whether the tile on the player's first layer is grass now.
void retile(Player& p, std::string_view line) {
    Message m = parseline(std::string(line));
    if (m.fields.size() >= 4 && m.fields[3] == "1") {
        int x = std::atoi(m.fields[1].c_str()), y = std::atoi(m.fields[2].c_str());
        if (x >= 1 && x <= 10 && y >= 1 && y <= 10) p.grass[size_t((x - 1) * 10 + y - 1)] = m.fields[0] == "0";
    }
}

/// The last `keep` lines of the server's log on standard error.
void printlog(const std::string& path, size_t keep) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    std::vector<std::string> tail;
    for (char line[512]; f && std::fgets(line, sizeof line, f);) {
        tail.emplace_back(line);
        if (tail.size() > keep) tail.erase(tail.begin());
    }
    if (f) std::fclose(f);
    for (const auto& l : tail) std::fputs(l.c_str(), stderr);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "read";
    const int conns = argc > 2 ? std::atoi(argv[2]) : 1000;
    const long total = argc > 3 ? std::atol(argv[3]) : 200000;
    const double limit = 60; // seconds of measuring at most
    if ((mode != "read" && mode != "write") || conns < 1 || total < 1) {
        std::fprintf(stderr, "usage: server_saturation read|write [connections] [requests]\n");
        return 2;
    }
    if (sodium_init() < 0) return 1;
    // One descriptor a connection, and the log-in's on top.
    raisefiles();

    TempDir dir;
    const double t0 = now();
    makeplayers(dir.path, conns);
    const bool write = mode == "write";
    Server server(dir.path, write ? writetickms : 1000);
    std::vector<Player> players(static_cast<size_t>(conns));
    for (int i = 0; i < conns; ++i)
        if (!enter(server, players[size_t(i)], i)) {
            std::fprintf(stderr, "player %d could not log in; the server's log:\n", i);
            printlog(dir.path + "/server.log", SIZE_MAX);
            return 1;
        }

    // The read: the standings when this server has them.
    std::string readtag(tw::wire::tag::score);
    if (!write) {
        Game& g = *players[0].game;
        g.send(tw::wire::ask(tw::wire::tag::score) + "\n");
        if (!g.expect(readtag, 1)) readtag = tw::wire::tag::plist;
        g.seen.clear();
    }
    const std::string test = write ? std::string(tw::wire::tag::takejob) : readtag;
    std::fprintf(stderr, "%d players in after %.1f s (server pid %d); %s, %ld requests\n", conns, now() - t0,
                 int(server.pid()), test.c_str(), total);

    const std::string readrequest = tw::wire::ask(readtag) + "\n";
    const std::string answer = tw::wire::ask(write ? tw::wire::tag::taskstarted : readtag);
    const double freed = (digticks + 2) * (write ? writetickms : 1000) / 1000.0;
    auto request = [&](Player& p, double t) { ask(p, t, write ? std::string() : readrequest, freed); };

    int ep = watchall(players, [](const Player& p) { return p.game->fd(); });
    std::vector<double> ms;
    ms.reserve(size_t(total));
    long issued = 0, refused = 0, lost = 0;
    const LoopTimes loop0 = looptimes(server.service);
    const double servercpu0 = cputime(server.pid()), clientcpu0 = cputime(getpid());
    const double start = now();
    for (Player& p : players)
        if (issued < total) {
            request(p, start);
            ++issued;
        }
    std::vector<epoll_event> events(1024);
    double last = start;
    while (long(ms.size()) + refused < issued && now() < start + limit && lost < conns) {
        int n = epoll_wait(ep, events.data(), int(events.size()), 100);
        for (int e = 0; e < n; ++e) {
            Player& p = players[events[size_t(e)].data.u64];
            if (p.gone) continue;
            if (!readwaiting(p.game->fd(), p.buf)) {
                p.gone = true;
                ++lost;
                epoll_ctl(ep, EPOLL_CTL_DEL, p.game->fd(), nullptr);
                if (p.waiting) ++refused;
                continue;
            }
            const double t = now();
            size_t from = 0;
            for (size_t lf; (lf = p.buf.find('\n', from)) != std::string::npos; from = lf + 1) {
                std::string_view line(p.buf.data() + from, lf - from);
                if (write && tw::wire::hastag(line, tw::wire::tag::tile)) {
                    retile(p, line);
                    continue;
                }
                const bool ok = line.starts_with(answer);
                const bool no = !ok && tw::wire::hastag(line, tw::wire::tag::ssays);
                if (!p.waiting || (!ok && !no)) continue;
                p.waiting = false;
                if (ok) ms.push_back((t - p.sent) * 1000);
                else ++refused;
                last = t;
                if (issued < total) {
                    request(p, t);
                    ++issued;
                }
            }
            p.buf.erase(0, from);
        }
    }
    const double elapsed = last - start;
    const double servercpu = cputime(server.pid()) - servercpu0, clientcpu = cputime(getpid()) - clientcpu0;
    const LoopTimes loop1 = looptimes(server.service);
    const long answered = long(ms.size());
    double sum = 0;
    for (double v : ms) sum += v;
    const double rps = elapsed > 0 ? double(answered) / elapsed : 0;
    std::fprintf(stderr, "%s: %ld answered, %ld refused, %ld connections lost, in %.2f s; CPU: server %.0f %%, client %.0f %%\n",
                 test.c_str(), answered, refused, lost, elapsed, 100 * servercpu / std::max(elapsed, 1e-9),
                 100 * clientcpu / std::max(elapsed, 1e-9));
    std::fprintf(stderr, "%s loop turn  %s\n%s commit     %s\n", test.c_str(), loopline(loop0.turns, loop1.turns).c_str(),
                 test.c_str(), loopline(loop0.commits, loop1.commits).c_str());
    if (refused > 0 || lost > 0) {
        std::fprintf(stderr, "the server's log (last lines):\n");
        printlog(dir.path + "/server.log", 10);
    }
    std::printf("\"test\",\"rps\",\"avg_latency_ms\",\"min_latency_ms\",\"p50_latency_ms\",\"p95_latency_ms\","
                "\"p99_latency_ms\",\"max_latency_ms\"\n");
    std::printf("\"%s\",\"%.2f\",\"%.3f\",\"%.3f\",\"%.3f\",\"%.3f\",\"%.3f\",\"%.3f\"\n", test.c_str(), rps,
                ms.empty() ? 0 : sum / double(ms.size()), percentile(ms, 0), percentile(ms, 0.5), percentile(ms, 0.95),
                percentile(ms, 0.99), percentile(ms, 1.0));
    server.stop(SIGTERM);
    return answered > 0 ? 0 : 1;
}
