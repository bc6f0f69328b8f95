#pragma once
// Account names: one rule and one folding for the whole server. A name is 1 to 64
// printable ASCII bytes without blanks (33..126), the rule `adduser` has always
// applied; every other byte (NUL, anything above 127, so no look-alike letters such
// as the Kelvin sign) is refused before a name reaches a store. Names are looked up
// by their folded form only, which lower-cases the ASCII letters and nothing else,
// so both stores and the world agree on which account a name means.

#include <string>
#include <string_view>

namespace tw::server {

inline constexpr size_t maxaccountname = 64;

/// What became of a player's request for a new account.
enum class NewAccount { Made, Taken, BadCode };

/// True when `name` is a name an account may have.
inline bool accountnameok(std::string_view name) {
    if (name.empty() || name.size() > maxaccountname) return false;
    for (unsigned char c : name)
        if (c < 33 || c > 126) return false;
    return true;
}

/// The form a name is looked up by: ASCII letters lower-cased, every other byte kept.
inline std::string foldname(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

} // namespace tw::server
