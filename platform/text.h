#pragma once
// Small facts about UTF-8 texts that the voices need.

#include <string>

namespace tw {

/// True when `s` is exactly one character (one code point in UTF-8): a typed character
/// to be echoed by its name.
inline bool onecharacter(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n == 1;
}

} // namespace tw
