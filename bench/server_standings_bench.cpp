// The weekly standings with 10,000 players of different scores, one of them
// connected: a SCORE answer (a pass over every score), the public standings page
// (a sort of every score), and the turn of the week (every score kept, ranked, told
// and set back to 0, then the commit).
//
//   build/bench/server_standings_bench --benchmark_min_time=2

#include "game/version.h"
#include "loadclient.h"

#include "server/rules/standings.h"
#include "wire/toserver.h"

#include <benchmark/benchmark.h>

using namespace tw;
using namespace tw::server;
using tw::wire::Message;
using tw::wire::parseline;

namespace {

constexpr int64_t monday = 1797206400; // Monday 14 December 2026, 00:00 UTC

struct Fixture : twbench::WorldOnDisk<> {
    int64_t clock = monday + 3600;

    explicit Fixture(int players) : WorldOnDisk("standings", [](const std::string&, const std::string&) { return true; }) {
        world->setclock([this] { return clock; });
        world->tick();
        for (int i = 0; i < players; ++i)
            world->makeplayer("player" + std::to_string(i), "p" + std::to_string(i), 1, 2, 3).s.score[1] =
                double((i * 7919) % 5000);
        world->persist();
        world->opensession(1);
        world->receive(1, parseline(tw::wire::Login{tw::gameversion, "player0", "token"}.encode()));
    }
};

void BM_ScoreAnswer(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    const Message ask = parseline(tw::wire::ask(tw::wire::tag::score));
    for (auto _ : state) f.world->receive(1, ask);
}
BENCHMARK(BM_ScoreAnswer)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_StandingsPage(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) bytes = f.world->standingspage().size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_StandingsPage)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WeekTurns(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < int(state.range(0)); ++i)
            f.world->player("player" + std::to_string(i))->s.score[1] = double((i * 7919) % 5000);
        f.clock += weekseconds;
        state.ResumeTiming();
        f.world->tick();
        f.world->persist();
    }
}
BENCHMARK(BM_WeekTurns)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
