/*
 * Fills the job table from the built-in definitions through the span overload.
 */
#include "game/jobs.h"

namespace tw {

void jobslist(GameState& s) { jobslist(s, std::span<const JobDef>(jobdefs, jobdefcount)); }

} // namespace tw
