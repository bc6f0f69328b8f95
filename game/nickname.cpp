#include "game/nickname.h"

namespace tw {

std::string nicknameproblem(const std::string& name) {
    if (name.empty()) return "Canceled.";
    // Every control character, LF and tab included, is refused like the return: a name
    // travels inside messages that a line end or a CR would cut.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return "Nicknames may not contain a return character.";
    if (name.find('_') != std::string::npos) return "Nicknames may not contain an underscore.";
    if (name.find('"') != std::string::npos) return "Nicknames may not contain quotes.";
    if (name.size() < 3 || name.size() > 12) return "Nicknames must be between 3 and 12 characters long.";
    if (name.find(' ') != std::string::npos) return "Nicknames may not contain spaces.";
    if (name.find_first_of(",.?!/\\|@#$%^&*()-=+[]{}<>:;'`~") != std::string::npos)
        return "Nicknames may not contain punctuation.";
    return "";
}

} // namespace tw
