// Number text through the C library in the "C" locale, for this thread only while it
// writes or reads: the player's locale may use a comma, and the library's own
// floating-point to_chars and from_chars are not on every platform the game is built for.

#include "game/numtext.h"

#include <cerrno>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace tw {

namespace {

locale_t clocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

/// The C locale on this thread while it lives.
class InCLocale {
public:
    InCLocale() : old_(uselocale(clocale())) {}
    ~InCLocale() { uselocale(old_); }
    InCLocale(const InCLocale&) = delete;
    InCLocale& operator=(const InCLocale&) = delete;

private:
    locale_t old_;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

/// True when `t` is exactly: -? (digits (. digits?)? | . digits) ([eE] [+-]? digits)?
bool decimal(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    size_t before = 0, after = 0;
    while (i < t.size() && digit(t[i])) ++i, ++before;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && digit(t[i])) ++i, ++after;
    }
    if (before + after == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp = 0;
        while (i < t.size() && digit(t[i])) ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == t.size();
}

} // namespace

std::string gtext15(double v) {
    char buf[64];
    int n;
    {
        InCLocale c;
        n = std::snprintf(buf, sizeof buf, "%.15g", v);
    }
    return std::string(buf, n > 0 ? size_t(n) : 0);
}

bool readdouble(std::string_view text, double& v) {
    if (!decimal(text)) return false;
    const std::string t(text);
    char* end = nullptr;
    double r;
    {
        InCLocale c;
        errno = 0;
        r = std::strtod(t.c_str(), &end);
    }
    // Beyond the range: too large, or so small it would read as zero (a value in the
    // subnormal range is read as it is).
    if (end != t.c_str() + t.size() || (errno == ERANGE && (r == 0 || r == HUGE_VAL || r == -HUGE_VAL))) return false;
    v = r;
    return true;
}

} // namespace tw
