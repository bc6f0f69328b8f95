#pragma once
// The quests of this server: deliveries to the king, written as jobs in the job
// language and taken like any other job anywhere on the plot. Their rows follow the
// job table, as on the client. Each player holds three at a time.

#include "game/jobtable.h"

#include <cstddef>

namespace tw::server {

inline constexpr size_t questcount = 36;

/// Every quest of the pool; a player's quests are drawn from it.
extern const JobDef questpool[questcount];

} // namespace tw::server
