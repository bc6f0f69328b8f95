#pragma once
// F1: what the keys do where the player is, one key a line, read in the text viewer.

#include <string>
#include <vector>

namespace tw {

enum class HelpPlace { Grid, NoGame, Menu, InputBox, TextViewer };

/// The lines of the key help for a place; `menunum` names the open menu (Menu only).
/// The first line says where the player is.
std::vector<std::string> keyhelp(HelpPlace place, int menunum = 0);

/// The sentence the very first start adds to the welcome.
inline constexpr const char* firststarthelp = "Press F1 at any time to hear what the keys do.";

} // namespace tw
