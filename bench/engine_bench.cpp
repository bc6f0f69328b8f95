// How fast the engine runs: one growth pass over a full plot, the job list on every
// tile of a busy plot, and a whole game week of clock ticks with every worker busy.
//
//   build-engine/bench/engine_bench --benchmark_min_time=0.2

#include "game/clock.h"
#include "game/items.h"
#include "game/jobs.h"
#include "game/plotgen.h"
#include "game/rules.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tw;

/// A game some hours in: a generated plot with crops, animals and a mine, a stocked
/// storehouse, and tasks running.
GameState busygame(uint64_t seed) {
    GameState s;
    s.growplayers(1);
    s.perk1[1] = 1;
    s.perk2[1] = 11;
    s.fault[1] = 4;
    Rng rng(seed);
    GameEvents quiet;
    startusout(s, rng, quiet);
    jobslist(s);
    s.stage = 6;
    Grid& tile = s.tile[1];
    const int crops[] = {100, 111, 141, 162, 170, 191, 182, 200, 213, 80, 81, 120, 121, 240, 241, 40, 41, 70};
    int k = 0;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y)
            if (tile[x][y].whole() == 0 && (x + y) % 3 == 0) tile[x][y] = TileCode{crops[k++ % std::size(crops)]};
    tile[8][8] = TileCode{50}; // a mine entrance
    for (int x = 5; x <= 10; ++x) s.dirt[1][x][8] = TileCode{30};
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y)
            if (std::abs(y - 8) <= 1) s.dirt[1][x][y] = s.dirt[1][x][y].revealed();
    // Plenty of everything the jobs ask for.
    static const char* const stock[] = {
        "APPLE", "ARROWS", "AXE", "BASKET", "BOAT", "BOW", "BRICK", "BUCKET", "CANDLE", "CART", "CLAY", "COAL",
        "CORN", "COTTON", "FIREWOOD", "FISHPOLE", "HEMP", "HORSE", "KNIGHT", "LOG", "LUMBER", "MANURE", "MILK",
        "NET", "PAN", "PICKAXE", "PIKEMAN", "PLOW", "POTATO", "ROCK", "ROPE", "S.AXE", "S.HAMMER", "S.HOE",
        "S.KNIFE", "SAND", "SHINGLES", "STICK", "STRAW", "TWINE", "W.SHOVEL", "WHEAT", "WOOL", "BARLEY", "BEET",
        "GRAPES", "OLIVES", "C.SEED", "H.SEED", "FLOWERS", "EGG", "CALF", "LAMB", "PIGLET", "IRON", "COPPER", "TIN",
        "GOLD", "SILVER", "STEEL", "BRONZE", "GLASS", "LEATHER", "HIDE", "CLOTH", "SALT", "LIMESTONE", "I.ORE"};
    for (const char* code : stock) additem(s, quiet, 1, code, 1e6);
    s.coins[1] = 1e9;
    s.energy[1] = 1e9;
    s.workers[1] = s.maxworkers[1] = s.freeworkers[1] = 24;
    return s;
}

/// Keeps every free worker busy the way a player would, going round the tiles of both
/// layers: on each tile the job last done there again while it can still be done,
/// otherwise the first job the tile lists.
struct Employer {
    int scan = 0;
    int lastjob[200] = {};
    size_t listings = 0;

    static bool skip(const std::string& name) {
        // The menus act on these themselves; they never become tasks.
        return name == "Set your perks and fault" || name == "Check store" || name == "Settle a new plot of land";
    }
    static bool busy(const GameState& s, int x, int y, int layer) {
        for (int i = 1; i <= s.tasks; ++i)
            if (s.tasktime[i] > 0 && s.taskplot[i] == 1 && s.taskx[i] == x && s.tasky[i] == y && s.tasklayer[i] == layer)
                return true;
        return false;
    }
    void take(GameState& s, Rng& rng, GameEvents& ev, int j) {
        s.freeworkers[1] -= 1;
        takejob(s, rng, ev, 1, j, s.curx, s.cury, s.curlayer);
        lastjob[scan] = j;
    }
    void employ(GameState& s, Rng& rng, GameEvents& ev) {
        for (int tries = 0; s.freeworkers[1] > 0 && tries < 200; ++tries) {
            scan = (scan + 1) % 200;
            s.curlayer = scan < 100 ? 1 : 2;
            s.curx = scan % 100 / 10 + 1;
            s.cury = scan % 10 + 1;
            if (busy(s, s.curx, s.cury, s.curlayer)) continue;
            if (int j = lastjob[scan]; j && jobqualify(s, j, 1, s.curx, s.cury, s.curlayer)) {
                take(s, rng, ev, j);
                continue;
            }
            ++listings;
            for (int j : listjobs(s))
                if (!skip(s.job[j])) {
                    take(s, rng, ev, j);
                    break;
                }
        }
    }
};

void BM_GrowthPass(benchmark::State& state) {
    GameState s = busygame(1);
    const Grid start = s.tile[1];
    Rng rng(2);
    GameEvents quiet;
    for (auto _ : state) {
        s.tile[1] = start; // every pass sees the same land (a 576-byte copy)
        plotgrowth(s, rng, quiet, 1, 1);
        benchmark::DoNotOptimize(s.tile[1]);
    }
}
BENCHMARK(BM_GrowthPass);

void BM_ListjobsEveryTile(benchmark::State& state) {
    GameState s = busygame(3);
    Rng rng(4);
    GameEvents quiet;
    Employer boss;
    boss.employ(s, rng, quiet); // tasks occupy some tiles, as in play
    const int layer = int(state.range(0));
    size_t listed = 0;
    int k = 0;
    for (auto _ : state) {
        s.curlayer = layer;
        s.curx = k / 10 + 1;
        s.cury = k % 10 + 1;
        k = (k + 1) % 100;
        std::vector<int> jobs = listjobs(s);
        listed += jobs.size();
        benchmark::DoNotOptimize(jobs);
    }
    state.counters["jobs/tile"] = double(listed) / double(state.iterations());
}
BENCHMARK(BM_ListjobsEveryTile)->Arg(1)->Arg(2);

void BM_GameWeek(benchmark::State& state) {
    size_t finished = 0, listings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GameState s = busygame(5);
        Rng rng(6);
        struct Count : GameEvents {
            size_t said = 0;
            void say(const std::string&, int) override { ++said; }
        } ev;
        Employer boss;
        state.ResumeTiming();
        for (int tick = 0; tick < 604800; ++tick) {
            clocktick(s, rng, ev);
            if (s.freeworkers[1] > 0) boss.employ(s, rng, ev);
        }
        finished += ev.said;
        listings += boss.listings;
        benchmark::DoNotOptimize(s.tasks);
    }
    state.counters["finished/week"] = double(finished) / double(state.iterations());
    state.counters["listings/week"] = double(listings) / double(state.iterations());
}
BENCHMARK(BM_GameWeek)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
