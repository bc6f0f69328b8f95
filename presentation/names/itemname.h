#pragma once
// Spoken names of item codes: "S.AXE" is a "stone axe", five of them "stone axes".
// The same table names the things that are paid or earned like items (workers,
// coins, score points, food energy, job speed-ups).

#include <string>
#include <string_view>

namespace tw {

/// The name of item code `tempm` for a count of `temp`: the singular when the count is
/// exactly 1, the other form for every other count (0, 2, 0.5, -3...). Codes are
/// matched exactly, letter case included. An unknown code gives "".
std::string itemname(std::string_view tempm, double temp);

/// True when `itemname` knows the code. Callers that speak or draw a name log the
/// unknown ones with `itemmissingline`.
bool itemknown(std::string_view tempm);

/// The debug-log line for a code the name table does not know.
std::string itemmissingline(std::string_view tempm);

} // namespace tw
