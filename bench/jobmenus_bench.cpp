// How fast the job and item menus answer a key on a busy plot: the ongoing jobs
// (rebuilt on every key), the inventory (tools out on jobs counted for each line), the
// energy menu (rebuilt on every key) and an interest list. Each runs with a realistic
// number of running tasks and with every one of the 9,999 task slots busy.
//
//   build-jobmenus/bench/jobmenus_bench --benchmark_min_time=0.2

#include "game/jobs.h"
#include "platform/headless/headless.h"
#include "shell/client.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

using namespace tw;

/// A client on one plot holding `rows` inventory rows (a third of them used up, so
/// the inventory asks the running tasks about them) and `running` tasks that hand
/// tools back.
struct Busy {
    Busy(int rows, int running) : platform("", "/nonexistent", out), client(platform, "/nonexistent") {
        GameState& s = client.world;
        s.growplayers(1);
        s.players = 1;
        s.growplots(1);
        s.plots = 1;
        s.curplot = 1;
        s.curx = s.cury = 5;
        s.freeworkers[1] = 1;
        s.energy[1] = 10;
        jobslist(s);
        const char* foods[] = {"APPLE", "BREAD", "MILK", "HONEY", "CAKE"};
        for (int i = 1; i <= rows; ++i) {
            s.growitems(i);
            s.items = i;
            s.itemcode[size_t(i)] = i <= 5 ? foods[i - 1] : "ITEM" + std::to_string(100000 + i);
            s.itemamount[size_t(i)] = i % 3 == 0 ? 0 : i;
            s.itemplot[size_t(i)] = 1;
        }
        const int dig = findjob(s, "Dig for clay");
        s.growtasks(running);
        s.tasks = running;
        for (int t = 1; t <= running; ++t) {
            s.taskjob[size_t(t)] = dig;
            s.taskplot[size_t(t)] = 1;
            s.tasktime[size_t(t)] = 100000;
        }
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) s.tile[1][size_t(x)][size_t(y)] = TileCode::of((x + y) % 2 ? 1 : 31);
    }
    std::ostringstream out;
    HeadlessPlatform platform;
    Client client;
};

void args(benchmark::internal::Benchmark* b) {
    b->Args({300, 40})->Args({300, 9999})->Args({3000, 9999});
}

void BM_OngoingJobsKey(benchmark::State& state) {
    Busy b(int(state.range(0)), int(state.range(1)));
    b.client.menunum = 12;
    for (auto _ : state) {
        b.client.ongoingjobskey(40, 0);
        b.out.str("");
    }
}
BENCHMARK(BM_OngoingJobsKey)->Apply(args)->Unit(benchmark::kMicrosecond);

void BM_InventoryOpenAndKey(benchmark::State& state) {
    Busy b(int(state.range(0)), int(state.range(1)));
    b.client.menunum = 13;
    for (auto _ : state) {
        b.client.showitems(1);
        b.client.inventorykey(40, 0);
        b.out.str("");
    }
}
BENCHMARK(BM_InventoryOpenAndKey)->Apply(args)->Unit(benchmark::kMicrosecond);

void BM_EnergyKey(benchmark::State& state) {
    Busy b(int(state.range(0)), int(state.range(1)));
    b.client.menunum = 14;
    for (auto _ : state) {
        b.client.energykey(40, 0);
        b.out.str("");
    }
}
BENCHMARK(BM_EnergyKey)->Apply(args)->Unit(benchmark::kMicrosecond);

void BM_InterestList(benchmark::State& state) {
    Busy b(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        b.client.menunum = 0;
        b.client.interestlist(66); // B: the buildings, half the plot
        b.out.str("");
    }
}
BENCHMARK(BM_InterestList)->Apply(args)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
