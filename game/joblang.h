#pragma once
// The bracket language of the job table's requirement and reward strings:
// "[T=2/4.1/14.3][TIMEx1]", "[ROCKx3-5][75%T=0]", "[3%T=0+R.STEAKx2-3+HIDE]".

#include "game/state.h"

#include <string>
#include <string_view>

namespace tw {

/// The leading-number rule: blanks, an optional sign, digits with at most one point;
/// reading stops at the first other character ("2-3" is 2, "1.25]" is 1.25, "abc" is 0).
double val(std::string_view text);

/// Takes the first bracket off `tempm` and returns its body: "[T=3][TIMEx1.5]" gives
/// "T=3" and leaves "[TIMEx1.5]". A string with no "]" left is a broken table entry:
/// its rest is returned as one body and the string is emptied, so no caller can spin.
std::string nextbracket(std::string& tempm);
std::string_view nextbracket(std::string_view& tempm);

/// A body split at its first "x" into code and amount text ("ROCKx3-5" is "ROCK" and
/// "3-5"); without an "x" the amount text is empty and the amount 1.
struct Split {
    std::string_view code;
    std::string_view amount;
    bool hasamount = false;
};
Split splitamount(std::string_view body);

/// A single amount: 1 when none is written, "n3" is -3, otherwise the leading number
/// (a range "3-5" reads as 3 here).
double amountvalue(const Split& s);

/// The number of the first "STAGE=" bracket of a requirement string; false when it has none.
bool stagevalue(std::string_view r, double& n);

/// True when job z may be done at the current stage (no "STAGE=", or its number is
/// at most `stage`). Only the first "STAGE=" counts.
bool stagecheck(const GameState& s, int z);

/// A tile code written in a job string, by the leading-number rule ("4.1]" is 4.1).
TileCode codeof(std::string_view text);

/// True when a "T=" list ("2/4.1/14.3", at most three values read) accepts the surface
/// code c. The value 0 (grass) also accepts tall grass.
bool terrainmatch(std::string_view list, TileCode c);

/// A job whose task stands on its tile: its requirements name a surface ("T=") or
/// underground ("D=") tile. Other jobs can run anywhere without taking the tile.
bool occupiestile(std::string_view requires_);

/// Whole seconds for a "TIMEx" minutes value (0.05 is 3, 7.5 is 450).
int taskseconds(double minutes);

} // namespace tw
