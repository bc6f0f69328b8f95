#pragma once
// The account service's texts, as plain functions with no connection behind them:
// its addresses, query values and the server-information document.

#include <string>
#include <string_view>

namespace tw {

/// The text without blanks, tabs and line breaks at either end.
std::string trimmed(std::string_view s);

/// The host of a base address, as the spoken failures name the site:
/// "https://games.example.org:8443/tw/" gives "games.example.org".
std::string sitename(const std::string& base);

/// A query value with every byte but letters, digits and "-_.~" written as %XX.
std::string urlencode(std::string_view text);

/// Reads the server-information document: the game server's host on the first line,
/// its port on the second. False when either is missing or the port is no port.
bool serverinfo(std::string_view document, std::string& host, int& port);

} // namespace tw
