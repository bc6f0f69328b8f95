#pragma once
// The rule for online nicknames, shared by the client's setup menu and the server: the
// client refuses exactly what the server refuses, with the same words.

#include <string>
#include <string_view>

namespace tw {

/// Why a nickname is refused, "" when it is accepted. An empty answer is a cancel.
/// Lengths count characters (UTF-8 as typed), not bytes; letters outside A to Z are
/// refused, as every client must be able to show and type the name.
std::string nicknameproblem(const std::string& name);

/// The number of characters of UTF-8 text: every byte that does not continue a
/// character counts one.
size_t charactercount(std::string_view text);

} // namespace tw
