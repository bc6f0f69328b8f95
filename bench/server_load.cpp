// Load run of the game server on loopback: N simulated players (default 1,000) log
// in through the account service, set up, load their plot, and then for D seconds
// (default 60) each takes a job every 3 seconds and sends the keep-alive every 15.
// Prints the reply time from TT to the server's answer (TS, or the refusal
// notice when no worker is free), p50 and p99, and the server's CPU use and resident
// memory over the run. Not a test: run it by hand.
//
//   build/bench/server_load [players] [seconds]

#include "loadclient.h"

#include <sodium.h>

#include <random>

using namespace twbench;

namespace {

using Sim = Digger;

} // namespace

int main(int argc, char** argv) {
    const int players = argc > 1 ? std::atoi(argv[1]) : 1000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
    if (sodium_init() < 0) return 1;
    TempDir dir;
    setpasswords(*tw::server::opensqlite(dir.path), numbered("load", players));
    Server server(dir.path, 1000);
    std::printf("server pid %d, %d players\n", int(server.pid()), players);

    std::vector<Sim> sims(static_cast<size_t>(players));
    const double t0 = now();
    for (int i = 0; i < players; ++i) {
        Sim& s = sims[size_t(i)];
        const std::string name = "load" + std::to_string(i);
        auto plot = enter(server, s.game, name, "Load" + std::to_string(i));
        if (!plot) return std::fprintf(stderr, "no plot for %s\n", name.c_str()), 1;
        s.grass = grassof(*plot);
    }
    std::printf("logged in %d players in %.1f s\n", players, now() - t0);

    int ep = watchall(sims, [](const Sim& s) { return s.game->fd(); });
    std::mt19937 rng(42);
    const double start = now();
    for (Sim& s : sims) s.schedule(start, rng);
    const double cpu0 = cputime(server.pid());
    std::vector<double> started, all;
    long sentcount = 0;
    std::vector<epoll_event> events(512);
    while (now() < start + seconds) {
        const double t = now();
        for (Sim& s : sims) sentcount += s.step(t);
        int n = epoll_wait(ep, events.data(), int(events.size()), 2);
        const double arrived = now();
        for (int k = 0; k < n; ++k) {
            Sim& s = sims[events[size_t(k)].data.u64];
            for (const std::string& line : takelines(s.game->fd(), s.buf)) s.answer(line, arrived, all, started);
        }
    }
    const double elapsed = now() - start;
    const double cpu = cputime(server.pid()) - cpu0;
    std::printf("%ld *TT* sent over %.0f s, %zu answered (%zu started)\n", sentcount, elapsed, all.size(),
                started.size());
    std::printf("TT to TS    p50 %.3f ms  p99 %.3f ms\n", percentile(started, 0.5), percentile(started, 0.99));
    std::printf("TT to reply p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", percentile(all, 0.5), percentile(all, 0.99),
                percentile(all, 1.0));
    std::printf("server CPU %.1f %% of one core, resident memory %.1f MiB\n", 100 * cpu / elapsed,
                double(rsskb(server.pid())) / 1024);
    server.stop(SIGTERM);
    return 0;
}
