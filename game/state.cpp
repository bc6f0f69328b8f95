/*
 * Writes a tile code as sign, whole part, then a tenths digit only when nonzero: {41} gives "4.1",
 * {-50} gives "-5".
 */
#include "game/state.h"

namespace tw {

std::string tilecodetext(TileCode c) {
    int v = c.tenths;
    std::string s;
    if (v < 0) {
        s = "-";
        v = -v;
    }
    s += std::to_string(v / 10);
    if (v % 10) s += "." + std::to_string(v % 10);
    return s;
}

} // namespace tw
