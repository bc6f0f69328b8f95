// Saved games: any text either loads whole or changes nothing, and a game that loaded
// saves to a text that loads again to the very same game.

#include "game/jobs.h"
#include "game/saves.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const GameState blank = [] {
        GameState s;
        jobslist(s);
        return s;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const std::string before = savetext(blank, SaveExtras{});
    GameState s = blank;
    SaveExtras x;
    if (!loadtext(text, s, x)) {
        if (savetext(s, x) != before) std::abort(); // a refused file changed the game
        return 0;
    }
    const std::string saved = savetext(s, x);
    GameState again = blank;
    SaveExtras y;
    if (!loadtext(saved, again, y)) std::abort(); // a loaded game must load again after saving
    if (savetext(again, y) != saved) std::abort(); // and be the same game
    return 0;
}
