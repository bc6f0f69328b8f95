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

/// The length of the well-formed UTF-8 character at `s[i]` (no overlong forms, no
/// surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one.
inline size_t utf8length(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned min;
    unsigned cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) n = 2, min = 0x80, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000, cp = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

/// `s` as well-formed UTF-8, which the speech server insists on (it drops a client that
/// sends anything else). A stray byte is read as the Latin-1 character it would be in an
/// old text file; the bytes that would be control characters there are left out.
inline std::string validutf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (size_t n = utf8length(s, i)) {
            out.append(s, i, n);
            i += n;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i++]);
        if (c >= 0xA0) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace tw
