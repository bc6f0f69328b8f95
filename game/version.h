#pragma once
// The game's version: shown by --version, sent with every log-in, compared with the
// version the server announces.

namespace tw {

inline constexpr const char* gameversion = "2.7c";

} // namespace tw
