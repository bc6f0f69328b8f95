#include "game/nickname.h"

namespace tw {

size_t charactercount(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string nicknameproblem(const std::string& name) {
    if (name.empty()) return "Canceled.";
    // Every control character, LF and tab included, is refused like the return: a name
    // travels inside messages that a line end or a CR would cut.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return "Nicknames may not contain a return character.";
    if (name.find('_') != std::string::npos) return "Nicknames may not contain an underscore.";
    if (name.find('"') != std::string::npos) return "Nicknames may not contain quotes.";
    const size_t length = charactercount(name);
    if (length < 3 || length > 12) return "Nicknames must be between 3 and 12 characters long.";
    if (name.find(' ') != std::string::npos) return "Nicknames may not contain spaces.";
    if (name.find_first_of(",.?!/\\|@#$%^&*()-=+[]{}<>:;'`~") != std::string::npos)
        return "Nicknames may not contain punctuation.";
    // Accented and other letters: a name others cannot type on every keyboard, or that
    // looks like another player's with a letter of another alphabet, is refused.
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 128) return "Nicknames may only contain the letters A to Z and digits.";
    return "";
}

} // namespace tw
