// The one-second clock: skippable waits, the music loop, then the game's own part of
// the tick (tasks, growth); online, the keep-alive first.

#include "game/clock.h"
#include "ui/ui.h"

namespace tw {

void Ui::Timer1_Timer() {
    onlinetick();
    if (waitcount > 0) {
        waitcount = waitcount - 1;
        if (waitcount == 0) stopsound(0);
        return;
    }
    if (trackloaded[0]) looptrack(0);
    gameclock();
}

void Ui::gameclock() {
    // Finished tasks speak their results and the housing limit through the GameEvents
    // this Ui implements.
    // The keep-alive is the online part's own (onlinetick), counted on every tick.
    const TickResult r = clocktick(world, rng, *this);
    // A task held back by a full table tries again every second; it is said once.
    if (!r.tablefull.empty() && !tablefullheld) tablefull(r.tablefull, true);
    tablefullheld = !r.tablefull.empty();
}

} // namespace tw
