#pragma once
// File names as the game writes them: "\" or "/" between parts, any mix of letter case.
// On Linux the disk is case-sensitive, so each part is looked up without regard to case.

#include <string>

namespace tw {

/// Turns `path` into the name of an existing file or folder on disk: separators become
/// "/", "." and ".." parts are folded, and each part is matched without regard to case
/// (an exact match wins). When some part does not exist, returns the folded path as it
/// stands, which does not exist either.
std::string resolvepath(const std::string& path);

/// True when `path`, resolved as above, names an existing regular file.
bool fileexists(const std::string& path);

/// `path` with "/" separators and folded parts, relative to `folder` when it lies below it.
std::string relativepath(const std::string& path, const std::string& folder);

} // namespace tw
