#pragma once
// The spoken descriptions: place words, short durations, and the two coded strings
// of a job (what it requires, what it gives) as whole sentences. Each returns the text;
// the caller speaks or draws it.

#include <string>
#include <string_view>

#include "game/events.h"
#include "game/state.h"

namespace tw {

/// Place 1 to 50 as its ordinal word, lower case, hyphenated from 21 on ("twenty-second");
/// anything else gives "".
std::string sayplace(int temp);

/// Seconds as a short duration for the task picture: "1h 2m 5s", "1m " for sixty
/// seconds, "" for nothing left.
std::string saytime2(double temp);

/// Seconds as words, each followed by a blank: "1 hours 2 minutes 5 seconds ", "1 hours ",
/// "" for 0. The words stay plural for a count of one, as everywhere in the game.
std::string durationwords(long long seconds);

/// A requirement string as a sentence, with what the current plot (`curplot`) still
/// lacks: "This job requires terrain of Trees, 1 stone axe.  It will take 4 minutes to complete."
/// Items are counted by `hasitem`, which also clears a row left below zero.
/// With `ev`, an item the name table does not know is logged as `itemname` logs it.
std::string sayrequirements(GameState& s, std::string_view tempmrequires);
std::string sayrequirements(GameState& s, std::string_view tempmrequires, GameEvents& ev);

/// A reward string as a sentence: "You will gain between 4 and 6 logs and between 1 and 2
/// sticks.  The terrain will be changed." Gives "" for a job that gives nothing.
std::string saygives(std::string_view tempmgives);
std::string saygives(std::string_view tempmgives, GameEvents& ev);

} // namespace tw
