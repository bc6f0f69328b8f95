#pragma once
// Numbers as text, the same on every build and in every locale: the one way the game
// writes a number with 15 significant digits (saved games, spoken amounts) and reads
// one back. A point is always the decimal separator, whatever the player's locale.

#include <string>
#include <string_view>

namespace tw {

/// `v` as printf's "%.15g" writes it in the C locale ("0.1", "1234.5", "1e+20").
std::string gtext15(double v);

/// Reads `text` whole as one decimal number: an optional '-', digits with an optional
/// point, and an optional exponent ("4.1", "-.5", "1E+20"). No blanks, no '+' in front,
/// no hexadecimal, no "inf" or "nan". The nearest double, or false (and `v` untouched)
/// when `text` is not such a number or is beyond a double's range.
bool readdouble(std::string_view text, double& v);

} // namespace tw
