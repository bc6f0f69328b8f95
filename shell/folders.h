#pragma once
// Where the game finds its files and where it keeps the player's.
//
// Run from the build folder (build/game/tidewrack) everything lives beside the program,
// as it always has. Installed (PREFIX/bin/tidewrack with PREFIX/share/tidewrack/sounds
// beside it, or Debian's /usr/games/tidewrack with /usr/share/games/tidewrack) the sounds, pictures and texts are read from PREFIX/share/tidewrack, which
// the player may not write to, and the player's files (settings, saved games, chat
// logs, the debug log, language.txt) go to $XDG_DATA_HOME/tidewrack, by default
// ~/.local/share/tidewrack. --dir DIR puts both in DIR.

#include <optional>
#include <string>

namespace tw {

struct Folders {
    std::string data;      ///< what the game plays, shows and reads; no trailing "/"
    std::string user;      ///< the player's files; the same as `data` unless installed
    bool installed = false;
};

/// The data folder of an installed game whose program lies in `exefolder`: the folder
/// must be named "bin" and have share/tidewrack/sounds beside it, or be named "games"
/// (as in Debian's package: /usr/games) with share/games/tidewrack/sounds beside it.
/// Nothing for a build folder or any other place.
std::optional<std::string> installeddata(const std::string& exefolder);

/// The player's folder of an installed game: $XDG_DATA_HOME/tidewrack when that
/// variable holds an absolute path (a relative one is ignored, as the XDG rules say),
/// else HOME/.local/share/tidewrack. `xdgdatahome` and `home` may be null; empty when
/// neither gives a place.
std::string xdguserfolder(const char* xdgdatahome, const char* home);

/// The folders for a program in `exefolder`, with the environment of this process.
/// The player's folder is not created here (see makefolder).
Folders findfolders(const std::string& exefolder);

/// Creates `folder` and any missing parents, each new one readable by its owner only.
/// False with the reason in `error` when it cannot be made.
bool makefolder(const std::string& folder, std::string& error);

} // namespace tw
