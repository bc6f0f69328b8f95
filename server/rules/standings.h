#pragma once
// The weekly standings and the achievements as plain rules: the calendar of the
// week, what a gift of coins to the king is worth, a player's place among all the
// scores, the achievement levels, and the public standings page. No sockets, no
// world: the world feeds these with its numbers and its clock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::server {

inline constexpr int64_t weekseconds = 7 * 86400;
/// The week turns on Monday at 00:00 UTC. The Unix epoch fell on a Thursday; the
/// first Monday after it began 4 days later.
inline constexpr int64_t firstmonday = 4 * 86400;
inline constexpr int startvalue = 672;     ///< points for 100 coins as the week begins
inline constexpr int64_t valuestep = 900;  ///< 100 coins are worth one point less every 15 minutes
inline constexpr int leastvalue = 1;       ///< and never less than this
inline constexpr int maxlevel = 9;         ///< achievement levels 1 to 9
inline constexpr int standingsrows = 100;  ///< rows of the public standings, and of last week's kept

/// The number of the week holding `unixtime` (UTC seconds), counted from the first
/// Monday of 1970; weeks before it are negative.
int64_t weekof(int64_t unixtime);
/// When week `week` begins, in UTC seconds.
int64_t weekbegins(int64_t week);

/// Score points 100 donated coins give at `unixtime`: 672 as the week begins, one
/// less for each whole 15 minutes gone, never below 1.
int donationvalue(int64_t unixtime);
/// The extra points a gift earns on top of its value: 500 coins 3, 1500 and 10000 15.
int donationbonus(int coins);
/// True for the four gifts offered: 100, 500, 1500 and 10000 coins.
bool donationoffered(int coins);
/// All the points a gift of `coins` earns at `unixtime`.
int64_t donationpoints(int coins, int64_t unixtime);

struct Place {
    int place = 0; ///< 1 + the players with a higher score
    int ties = 0;  ///< the other players with the same score
};
/// The place of `score` among `scores`, which hold it too (every player's score).
Place placeof(const std::vector<double>& scores, double score);

struct Standing {
    int place = 0;
    std::string nickname;
    double score = 0;
};
/// Players ranked: highest score first, equal scores sharing a place (and ordered by
/// name among themselves), at most `rows` of them.
std::vector<Standing> rank(std::vector<std::pair<std::string, double>> players, size_t rows = standingsrows);

/// Last week's standings as kept between runs: "place TAB nickname TAB score" lines;
/// read back, the first `rows` of them.
std::string standingstext(const std::vector<Standing>& rows);
std::vector<Standing> standingsfrom(std::string_view text, size_t rows = standingsrows);

/// The achievement that collecting `code` earns (letter case ignored), 1 to 137; 0
/// for a code no achievement counts.
int achievementfor(std::string_view code);

/// The achievement level for `collected` units of an item: level L from 10^L units
/// on (10, 100, 1,000, ... up to level 9); 0 below 10.
int achievementlevel(double collected);

/// Text made safe inside HTML: & < > " ' written as entities.
std::string htmlescape(std::string_view text);

/// The public standings page: this week's standings, who is online (their
/// nicknames), last week's standings when there are any. Plain HTML a screen reader
/// reads well: one heading, tables with a caption and header cells, no script.
std::string standingspage(const std::vector<Standing>& week, const std::vector<std::string>& online,
                          const std::vector<Standing>& lastweek, int64_t unixtime);

} // namespace tw::server
