#include "game/clock.h"

#include "game/items.h"
#include "game/perks.h"
#include "game/rules.h"
#include "game/tiles.h"

#include <optional>

namespace tw {

TickResult clocktick(GameState& s, Rng& rng, GameEvents& ev) {
    TickResult out;
    if (s.plots == 0) return out;

    for (int i = 1; i <= s.tasks; ++i) {
        if (s.tasktime[i] <= 0) continue;
        s.tasktime[i] -= 1;
        if (s.taskplot[i] == s.curplot && s.taskx[i] == s.curx && s.tasky[i] == s.cury &&
            s.tasklayer[i] == s.curlayer && (s.tasktime[i] + 2) % 4 == 0)
            ev.makesound("/sounds/terrain/active.wav", 0, 0);
        if (s.tasktime[i] == 0 && s.connected == 0) {
            // Finished whole or not at all: a result with no room in the tables leaves
            // the world as it was, and the task waits a second for another try.
            std::optional<GameState> before;
            if (s.nearlimit()) before = s;
            Finished done;
            try {
                done = finishjob(s, rng, ev, i);
            } catch (const TableFull& full) {
                if (before) s = *before; // copied back into the same storage: rows stay put
                s.tasktime[i] = 1;
                out.tablefull = full.table;
                continue;
            }
            ev.say(done.text, 0);
            out.finished.push_back(std::move(done));
            // The plot whose worker came home; in a single-player game that is the
            // plot under the cursor, on the server any plot of the player.
            const int p = s.taskplot[i];
            if (s.workers[p] > s.maxworkers[p]) {
                const double e = s.workers[p] - s.maxworkers[p];
                s.workers[p] = s.maxworkers[p];
                s.freeworkers[p] -= e;
                additem(s, ev, p, "COIN", 30 * e);
                ev.say(housingtext, 0);
            }
        }
    }
    ev.redraw(Redraw::Tasks, s.curplot, 0, 0);

    s.growthticks += 1;
    if (s.growthticks > growthinterval) {
        s.growthticks = 1;
        if (s.connected == 0) plotgrowth(s, rng, ev, s.curplot, 1);
    }

    s.pingticks += 1;
    if (s.pingticks >= keepaliveinterval) {
        s.pingticks = 0;
        out.keepalive = s.connected != 0;
    }
    return out;
}

void plotgrowth(GameState& s, Rng& rng, GameEvents& ev, int t, int temptime) {
    const bool milkandhoney = hasperk(s, MilkAndHoney);
    Grid& tile = s.tile[t];
    for (int pass = 0; pass < temptime; ++pass) {
        if (hasfault(s, PickPockets)) {
            int r = rng.roll(1000) + 1;
            if (r <= 4 && s.coins[1] > 0) s.coins[1] -= 1;
        }
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) {
                TileCode& c = tile[x][y];
                const int whole = c.whole();
                const bool young = c.stage() < 3;
                if (c == tiles::grass) {
                    if (rng.d(100) <= 4) c = tiles::tallgrass;
                } else if (c == tiles::appletree) {
                    if (rng.d(1000) <= 8) c = tiles::appletreeapples;
                } else if (c == tiles::beehive) {
                    if (rng.d(milkandhoney ? 500 : 750) <= 8) c = tiles::beehivehoney;
                } else if (whole == 8) {
                    if (rng.d(milkandhoney ? 500 : 750) <= 28) c = tiles::cowmilk;
                } else if (whole == 12) {
                    if (rng.d(500) <= 28) c = tiles::sheepwool;
                } else if ((whole == 10 || whole == 11 || whole == 14 || whole == 16) && young) {
                    if (rng.d(100) <= 28) c.tenths += 1;
                } else if ((whole == 17 || whole == 19) && young) {
                    if (rng.d(100) <= 20) c.tenths += 1;
                } else if ((whole == 18 || whole == 20 || whole == 21) && young) {
                    if (rng.d(100) <= 24) c.tenths += 1;
                } else if (whole == 15) {
                    // The border is never goblins nor grass, and the field test keeps it so.
                    const int nx[] = {x - 1, x + 1, x, x};
                    const int ny[] = {y, y, y - 1, y + 1};
                    for (int k = 0; k < 4; ++k) {
                        if (nx[k] < 1 || nx[k] > 10 || ny[k] < 1 || ny[k] > 10) continue;
                        if (tile[nx[k]][ny[k]].whole() == 0 && rng.d(100) <= 15) tile[nx[k]][ny[k]] = tiles::goblins;
                    }
                }
            }
        ev.redraw(Redraw::Plot, t, 0, 0);
    }
}

} // namespace tw
