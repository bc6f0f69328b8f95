#pragma once
// What the developer tools share: the program folder option and whole-file reading
// and writing (a file is replaced whole through a temporary file, or not at all).

#include "devtools/tools.h"

#include <string>

namespace tw::devtools {

/// Takes "--dir DIR" out of `args` (default: the current folder) and returns the
/// folder; the other arguments stay in `args`.
std::string programfolder(Args& args);

/// The path of `name` under `folder` (an absolute name stays as it is); letter case
/// of an existing file's name is matched as the game does.
std::string underfolder(const std::string& folder, const std::string& name);

bool readwhole(const std::string& path, std::string& text);
/// Writes `text` to a new file beside `path` and renames it over `path`.
bool writewhole(const std::string& path, const std::string& text);

} // namespace tw::devtools
