#pragma once
// Saved games: text files in the program folder, one value per line, CR LF.

#include "game/events.h"
#include "game/state.h"

#include <string>
#include <vector>

namespace tw {

/// What the client keeps that a saved game carries too.
struct SaveExtras {
    std::string version;
    int menunum = 0;
    int menupos = 0;
    double menumode = 0;
    std::string menusearch;
    int reviewpos = 0;
    std::vector<std::string> review; ///< the message history, 1 to 999; missing entries save as ""
};

inline constexpr int reviewlines = 999;

enum class SaveResult { Saved, Reserved, Error };
enum class LoadResult { Loaded, NotFound, Error };

/// A number as a saved game writes it: " 5 ", " .1 ", "-8 ", " 4.1 ".
std::string savenumber(double v);

/// The whole text of a saved game.
std::string savetext(const GameState& s, const SaveExtras& x);

/// Reads a saved game's text over a copy of `s` and `x`; on success replaces both and
/// returns true. On any fault (a missing line, a value that is no number, a count or
/// index out of range) returns false and leaves both exactly as they were.
bool loadtext(const std::string& text, GameState& s, SaveExtras& x);

/// Writes the game to `folder`/`tempm`: whole, through a temporary file renamed over
/// the old one, or not at all. Says "Game saved." or "Error saving game.". The name
/// "lastsave" is reserved: nothing is written or said.
SaveResult savegame(const GameState& s, GameEvents& ev, const std::string& folder, const std::string& tempm,
                    const SaveExtras& x);

/// Reads `folder`/`tempm` (letter case of the name ignored when no exact match) into
/// the game. Says "File not found.", "Error loading game." (nothing changed) or
/// "Game loaded."; after a load the menu values in `x` are reset (no menu open).
LoadResult loadgame(GameState& s, GameEvents& ev, const std::string& folder, const std::string& tempm,
                    SaveExtras& x);

} // namespace tw
