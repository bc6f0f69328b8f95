#pragma once
// The rule for online nicknames, shared by the client's setup menu and the server.

#include <string>

namespace tw {

/// Why a nickname is refused, "" when it is accepted. An empty answer is a cancel.
std::string nicknameproblem(const std::string& name);

} // namespace tw
