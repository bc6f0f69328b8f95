// Lands on a full server: 1,000 players with 10 plots each (9,999 lands listed).
// How long one LAND page takes to build, the whole list page by page as a client
// asks for it, one raid with its commit, and a tick while 1,000 carts are on the road.
//
//   build/bench/server_lands_bench --benchmark_min_time=2s

#include "game/version.h"
#include "loadclient.h"

#include "game/items.h"
#include "wire/toserver.h"

#include <benchmark/benchmark.h>

using namespace tw;
using namespace tw::server;
using tw::wire::parseline;

namespace {

// Outbox that adds up the bytes of every message sent and keeps the latest one; ending a session
// and logging do nothing.
struct Count final : Outbox {
    size_t bytes = 0;
    std::string last;
    void send(SessionId, const std::string& b) override {
        bytes += b.size();
        last = b;
    }
    void end(SessionId) override {}
    void log(const std::string&) override {}
};

struct Quiet final : GameEvents {};

struct Fixture : twbench::WorldOnDisk<Count> {
    // The token check passes only for "ok", which is the token the Login below sends, so session 1
    // logs in as player0.
    Fixture() : WorldOnDisk("lands", [](const std::string& t, const std::string&) { return t == "ok"; }) {
        Quiet q;
        for (int i = 0; i < 1000; ++i) {
            Player& p = world->makeplayer("player" + std::to_string(i), "p" + std::to_string(i), 1, 2, 3);
            GameState& s = p.s;
            // Adds plots 2 to 10, each with plot 1's tiles, and names them "Land" + (i*10 + t);
            // for player 3, plot 4 becomes "Land34", so no two names repeat.
            for (int t = 2; t <= 10; ++t) {
                s.growplots(t);
                s.plots = t;
                s.plotname[t] = "Land" + std::to_string(i * 10 + t);
                s.tile[t] = s.tile[1];
            }
            // Eleven entries, so plots 1 to 10 can be indexed directly.
            p.lands.shields.assign(11, {});
            s.plotprotected[1] = 0;
            additem(s, q, 1, "ROCK", 1000);
            additem(s, q, 1, "KNIGHT", 1e9);
            additem(s, q, 1, "CART", 2);
            additem(s, q, 1, "HORSE", 2);
        }
        // The world is written out before the session opens, so each benchmark starts from stored
        // state with player0 logged in at its Homestead.
        world->persist();
        world->opensession(1);
        world->receive(1, parseline(wire::Login{tw::gameversion, "player0", "ok"}.encode()));
        world->receive(1, parseline(wire::Travel{"Homestead"}.encode()));
        world->receive(1, parseline(wire::ask(wire::tag::msgs)));
    }
};

// A function-local static is built on the first call only, so setup stays outside every timed loop
// and all benchmarks share one world; raids and carts from one benchmark remain for the next.
Fixture& shared() {
    static Fixture f;
    return f;
}

void BM_LandPage(benchmark::State& state) {
    Fixture& f = shared();
    for (auto _ : state) f.world->receive(1, parseline(wire::Land{5000}.encode()));
}
BENCHMARK(BM_LandPage)->Unit(benchmark::kMicrosecond);

void BM_WholeLandList(benchmark::State& state) {
    Fixture& f = shared();
    for (auto _ : state)
        for (int offset = 0; offset < maxlands; offset += landpage)
            f.world->receive(1, parseline(wire::Land{offset}.encode()));
}
BENCHMARK(BM_WholeLandList)->Unit(benchmark::kMillisecond);

void BM_RaidAndCommit(benchmark::State& state) {
    Fixture& f = shared();
    // k runs through 1 to 999 and wraps: 999 % 999 + 1 gives 1, so player0 never targets its own
    // Homestead (p0).
    int k = 1;
    for (auto _ : state) {
        f.world->receive(1, parseline(wire::Attack{"Homestead of p" + std::to_string(k), 2, 5, 5, 1}.encode()));
        // Persisting inside the loop puts the commit in the measured time.
        f.world->persist();
        k = k % 999 + 1;
    }
}
BENCHMARK(BM_RaidAndCommit)->Unit(benchmark::kMicrosecond);

void BM_TickWithCartsOnTheRoad(benchmark::State& state) {
    Fixture& f = shared();
    // Players 1 to 999 get one cart each, due 2^30 ticks from now, so none arrives while the ticks
    // are timed.
    for (int i = 1; i < 1000; ++i) {
        Player* p = f.world->player("player" + std::to_string(i));
        for (int c = 0; c < 1; ++c) p->lands.carts.push_back({f.world->worldtick() + (1 << 30), 1, p->id, 2, "ROCK", 1});
    }
    for (auto _ : state) f.world->tick();
}
BENCHMARK(BM_TickWithCartsOnTheRoad)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
