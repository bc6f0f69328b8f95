#pragma once
// The game's part of the one-second clock, and the growth of the land.

#include "game/events.h"
#include "game/random.h"
#include "game/rules.h"
#include "game/state.h"

#include <string>
#include <vector>

namespace tw {

inline constexpr int growthinterval = 300; ///< ticks between growth passes
inline constexpr int keepaliveinterval = 15; ///< ticks between keep-alives online

struct TickResult {
    bool keepalive = false; ///< the client should send the keep-alive now
    /// A task could not finish because a table is full (the table's name): the world is
    /// as it was before, and the task tries again on the next tick.
    std::string tablefull;
    /// The tasks finished in this tick (offline and on the server), each with what it did.
    std::vector<Finished> finished;
};

/// One tick of the clock after the skippable wait and the music loop (the client
/// handles those, and skips this call while a wait counts down). With no plot loaded
/// nothing happens. Otherwise: every running task counts down (with the working sound
/// on the cursor tile every fourth second); offline a task at 0 is finished and its
/// sentence said, then the housing limit is kept; the task picture is redrawn; every
/// 300 ticks the land grows (offline); the keep-alive counter advances.
TickResult clocktick(GameState& s, Rng& rng, GameEvents& ev);

/// Runs `temptime` growth passes over plot t: grass grows tall, trees bear apples,
/// bees make honey, cows give milk, sheep grow wool, crops ripen, goblins spread.
void plotgrowth(GameState& s, Rng& rng, GameEvents& ev, int t, int temptime);

/// The sentence said when the plot's people outgrow its housing.
inline constexpr const char* housingtext =
    "Your land can not support more humans without more housing.  The kingdom is taking your extras, but is at "
    "least willing to reimburse you with some coins.";

} // namespace tw
