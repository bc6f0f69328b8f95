#pragma once
// The two refusals every request about a place on a plot shares: no plot overseen,
// and a place that is not on it.

namespace tw::server {

inline constexpr const char* noplot = "Choose a plot to oversee first.";
inline constexpr const char* notonplot = "That place is not on your plot.";

} // namespace tw::server
