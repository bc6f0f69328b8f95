// The job language: any requirement and reward string (the input's first line and the
// rest) is read by every rule that reads the job table: the spoken descriptions,
// qualification on every tile of both layers, the list for the cursor, and, where the
// job qualifies, taking it and finishing it.

#include "game/items.h"
#include "game/joblang.h"
#include "game/jobs.h"
#include "game/plotgen.h"
#include "game/rules.h"
#include "ui/describe.h"

#include <cstdint>
#include <string>

using namespace tw;

namespace {

GameState world() {
    GameState s;
    jobslist(s);
    s.growplayers(1);
    s.players = 1;
    s.coins[1] = 500;
    Rng rng(7);
    GameEvents ev;
    newplot(s, rng, ev, 1, 1, 1);
    // Every tile code the land knows somewhere on the plot, and half the underground
    // shown, so the terrain tests meet them all.
    static const double codes[] = {0,  0.1, 1,  2,  3,  4.1, 5,  6,  8,  8.1, 14.3, 15, 19, 19.1, 19.2,
                                   19.3, 24.1, 24.2, 30, 31, 32, 33, 39, 40, 43, 46};
    int n = 0;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y, ++n) {
            if (n < int(std::size(codes))) s.tile[1][x][y] = TileCode::of(codes[n]);
            if (x % 2) s.dirt[1][x][y] = s.dirt[1][x][y].revealed();
        }
    s.workers[1] = s.maxworkers[1] = s.freeworkers[1] = 4;
    s.energy[1] = 150;
    s.curplot = 1;
    s.curx = s.cury = 5;
    s.curlayer = 1;
    s.stage = 3;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const GameState prototype = world();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    const std::string req = input.substr(0, nl);
    const std::string gives = nl == std::string::npos ? "" : input.substr(nl + 1);

    GameState s = prototype;
    GameEvents ev;
    Rng rng(1);
    const int j = 1;
    s.requires_[j] = req;
    s.gives[j] = gives;
    // What the job asks for is in the storehouse, so taking it gets past the items.
    std::string rest = req;
    for (int n = 0; n < 32 && !rest.empty(); ++n) {
        const std::string body = nextbracket(rest);
        const Split sp = splitamount(body);
        if (!sp.code.empty() && sp.code.size() < 16) additem(s, ev, 1, sp.code, 50);
    }

    sayrequirements(s, req, ev);
    saygives(gives, ev);
    double stage = 0;
    stagevalue(req, stage);
    stagecheck(s, j);

    int qx = 0, qy = 0, ql = 0;
    for (int layer = 1; layer <= 2; ++layer)
        for (int x = 0; x <= 11; ++x)
            for (int y = 0; y <= 11; ++y)
                if (jobqualify(s, j, 1, x, y, layer) && x >= 1 && x <= 10 && y >= 1 && y <= 10 && ql == 0) {
                    qx = x, qy = y, ql = layer;
                }
    listjobs(s);
    if (ql == 0) return 0;
    s.curx = qx, s.cury = qy, s.curlayer = ql;
    s.freeworkers[1] -= 1;
    if (takejob(s, rng, ev, 1, j, qx, qy, ql) != TakeResult::Started) return 0;
    for (int t = 1; t <= s.tasks; ++t)
        if (s.tasktime[size_t(t)] > 0 && s.taskjob[size_t(t)] == j) {
            s.tasktime[size_t(t)] = 0;
            finishjob(s, rng, ev, t);
        }
    return 0;
}
