// One tick of the online world's clock for 10,000 plots (10,000 players with one
// plot each, every one with a task running), as the server runs it every second:
// tasks counted down and finished, each plot's growth on its own turn (one plot in
// 300 per tick), updates for connected players (none here), and the commit.
//
//   build/bench/server_tick_bench --benchmark_min_time=3s

#include "loadclient.h"

#include "game/jobs.h"

#include <benchmark/benchmark.h>

using namespace tw;
using namespace tw::server;

namespace {

struct Fixture : twbench::WorldOnDisk<> {
    explicit Fixture(int players) : WorldOnDisk("tick", [](const std::string&, const std::string&) { return false; }) {
        const int dig = findjob(world->jobtable(), "Dig for rocks");
        for (int i = 0; i < players; ++i) {
            Player& p = world->makeplayer("player" + std::to_string(i), "p" + std::to_string(i), 1, 2, 3);
            // A task on every plot, restarted as it ends, so each tick has work.
            GameState& s = p.s;
            s.growtasks(1);
            s.tasks = 1;
            s.taskjob[1] = dig;
            s.taskplot[1] = 1;
            s.taskx[1] = 5;
            s.tasky[1] = 5;
            s.tasklayer[1] = 1;
            s.tasktime[1] = 1 + i % 90;
            s.freeworkers[1] -= 1;
        }
        world->persist();
    }
};

Fixture& shared() {
    static Fixture f(10000);
    return f;
}

/// state.range(0): 1 when the commit of what changed is timed too.
void BM_WorldTick10000Plots(benchmark::State& state) {
    Fixture& f = shared();
    const bool commit = state.range(0) != 0;
    const int dig = findjob(f.world->jobtable(), "Dig for rocks");
    for (auto _ : state) {
        f.world->tick();
        if (commit) f.world->persist();
        state.PauseTiming();
        if (!commit) f.world->persist();
        // Keep a task running on every plot.
        for (int i = 0; i < 10000; ++i) {
            Player* p = f.world->player("player" + std::to_string(i));
            GameState& s = p->s;
            if (s.tasktime[1] == 0) {
                s.taskjob[1] = dig;
                s.tasktime[1] = 90;
                s.freeworkers[1] -= 1;
            }
        }
        state.ResumeTiming();
    }
    state.counters["plots"] = 10000;
}
BENCHMARK(BM_WorldTick10000Plots)->ArgName("commit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
