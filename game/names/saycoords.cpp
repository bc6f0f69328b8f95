/*
 * Maps a column number to its letter by offset from 'A'.
 */
#include "game/names/saycoords.h"

namespace tw {

std::string saycoords(int z) {
    if (z < 1 || z > 26) return {};
    return std::string(1, char('A' + z - 1));
}

} // namespace tw
