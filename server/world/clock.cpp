// The one clock of the world: each tick finishes the tasks that end, grows every
// plot on its own turn, moves carts and shields, turns the week and sends the
// periodic *UPD*. With several processes each follows the latest tick any of them
// told of. The server spreads a tick's players over its second (starttick,
// then tickplayers as the second goes by): each player is run once a tick, always at
// the same point of it.

#include "server/world/world.h"

#include "game/clock.h"
#include "game/plotgen.h"
#include "server/world/turn.h"
#include "wire/toclient.h"

#include <algorithm>
#include <cstdlib>

namespace tw::server {

void World::tick() {
    starttick();
    tickplayers(1);
}

void World::starttick() {
    // A tick not yet spread to every player ends first.
    tickplayers(1);
    ++tick_;
    tickcursor_ = 0;
    modtick();
    checkweek();
    landstick();
}

void World::tickplayers(double upto) {
    const size_t end = upto >= 1 ? players_.size() : size_t(double(players_.size()) * std::max(upto, 0.0));
    std::vector<std::pair<int, int>> finishing; // slot, job
    std::vector<Snapshot> before;
    for (; tickcursor_ < end; ++tickcursor_) {
        Player& p = *players_[tickcursor_];
        GameState& s = p.s;
        p.ticked = tick_;
        if (s.plots == 0) continue;
        finishing.clear();
        for (int i = 1; i <= s.tasks; ++i)
            if (s.tasktime[i] == 1) finishing.emplace_back(i, s.taskjob[i]);
        before.clear();
        for (const auto& [slot, job] : finishing) {
            const int t = s.taskplot[slot];
            if (std::none_of(before.begin(), before.end(), [&](const Snapshot& b) { return b.plot == t; }))
                before.push_back(snapshot(p, t));
        }
        Capture cap(out_);
        TickResult ticked;
        {
            Loan loan(s, table_);
            // The server grows each plot on its own turn below; the clock only runs tasks.
            s.growthticks = 0;
            ticked = clocktick(s, p.rng, cap);
        }
        bool changed = !finishing.empty();
        if (changed) {
            p.dirty = true;
            for (const Snapshot& b : before) senddiff(p, b);
            for (const std::string& text : cap.said) report(p, text);
            // A finish undone for want of room may have told of gains it never gave:
            // such a tick counts none.
            if (ticked.tablefull.empty()) collect(p, cap.gains);
            for (const Finished& done : ticked.finished) performed(p, done);
            checkstage(p);
        }
        for (int t = 1; t <= s.plots; ++t) {
            if ((tick_ + p.id * 7 + t * 13) % growthinterval != 0) continue;
            Snapshot b = snapshot(p, t);
            Capture gc(out_);
            plotgrowth(s, p.rng, gc, t, 1);
            senddiff(p, b);
            p.dirty = true;
            changed = true;
        }
        if (Session* ss = sessionof(p); ss && ss->ready && (changed || (tick_ + ss->updphase) % updinterval == 0))
            send(*ss, updmsg(*ss));
    }
}

void World::followclock() {
    // Every process ticks by its own timer; one that fell behind (a stall, a late start)
    // runs the ticks it missed, a few a turn, up to one short of the latest told: the
    // world's tasks, carts and shields run on one clock whatever process runs them.
    for (int k = 0; k < 10 && tick_ + 1 < worldahead_; ++k) tick();
}

void World::performed(Player& p, const Finished& done) {
    Session* ss = sessionof(p);
    if (!ss) return;
    // What the finished task did, as finishjob tells it.
    const std::string_view what = done.sped ? "SPEED" : done.helped ? "HELP" : "";
    const double amount = done.sped ? done.speedup : 0;
    if (!what.empty() && p.s.taskplot[done.slot] == ss->curplot) {
        send(*ss, wire::perform(what, amount));
        // The client's own reading of the reward is close, not exact: the task list
        // follows, as the server has it.
        send(*ss, tasksof(p, ss->curplot, true));
    }
}

} // namespace tw::server
