/*
 * Finds the developer tools' program folder and reads and writes whole files. programfolder starts
 * from the build's game folder, found through /proc/self/exe, lets "--dir" replace it and removes
 * that option from the arguments. underfolder puts a name under that folder and passes it through
 * resolvepath. writewhole writes a temporary file beside the target and renames it over the
 * target, so the target is either replaced whole or left as it was.
 */
#include "devtools/folder.h"

#include "platform/files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tw::devtools {

namespace {

/// The game's program folder as the build lays it out (the tools in build/devtools, the
/// game in build/game); the current folder when the game is not found there.
std::string defaultfolder() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For a tool at build/devtools/tidewrack-devtools, two parent_path steps give build, so
        // the game is looked for in build/game; without /proc the error falls through to the
        // current folder.
        std::filesystem::path game = self.parent_path().parent_path() / "game";
        if (std::filesystem::exists(game / "tidewrack", ec)) return game.string();
    }
    return ".";
}

} // namespace

std::string programfolder(Args& args) {
    std::string folder = defaultfolder();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--dir") continue;
        if (i + 1 < args.size()) folder = args[i + 1];
        // Only the first "--dir" counts; a trailing "--dir" with no value is removed and the
        // default folder kept.
        args.erase(args.begin() + long(i), args.begin() + long(std::min(i + 2, args.size())));
        break;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string underfolder(const std::string& folder, const std::string& name) {
    std::string p = !name.empty() && name[0] == '/' ? name : folder + "/" + name;
    return resolvepath(p);
}

bool readwhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return !in.bad();
}

bool writewhole(const std::string& path, const std::string& text) {
    std::string temp = path + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace tw::devtools
