#pragma once
// The standings as plain text: the spoken score report of the server's SCORE message.

#include <string>

namespace tw {

/// The report of the server's SCORE message: the score, then the place (in words up to
/// 50th, by number after it) with the players tied for it, and the hint to donate.
/// A place below 1 is none the server can mean: the report then leaves the place out.
std::string scorereport(int score, int place, int ties);

} // namespace tw
