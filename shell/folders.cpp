/*
 * Decides where the game reads its data and where it keeps the player's files, starting from the
 * folder the program lies in. findfolders asks installeddata whether that folder is a bin or games
 * folder with the game's sounds in the matching share folder beside it. Only then does it ask
 * xdguserfolder for a place for the player's files; otherwise data and user are both the program
 * folder itself. makefolder is separate, for the caller to create the player's folder later.
 */
#include "shell/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tw {

namespace {

// Trailing slashes are trimmed but a lone "/" is kept, so "/usr/bin//" becomes "/usr/bin" and "/"
// stays "/".
std::string withoutslash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

} // namespace

std::optional<std::string> installeddata(const std::string& exefolder) {
    fs::path bin = fs::path(withoutslash(exefolder));
    fs::path data;
    if (bin.filename() == "bin") data = bin.parent_path() / "share" / "tidewrack";
    else if (bin.filename() == "games") data = bin.parent_path() / "share" / "games" / "tidewrack"; // Debian's
    else return std::nullopt;
    std::error_code ec;
    // Only the sounds folder is checked; an error from the check counts as absent.
    if (!fs::is_directory(data / "sounds", ec)) return std::nullopt;
    return data.lexically_normal().string();
}

std::string xdguserfolder(const char* xdgdatahome, const char* home) {
    if (xdgdatahome && xdgdatahome[0] == '/') return withoutslash(xdgdatahome) + "/tidewrack";
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty()) {
        // A session without HOME (a service, a bare sudo) still has an account.
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') h = pw->pw_dir;
    }
    if (h.empty()) return "";
    h = withoutslash(h);
    // Without this a home of "/" would give "//.local/share/tidewrack".
    return (h == "/" ? "" : h) + "/.local/share/tidewrack";
}

Folders findfolders(const std::string& exefolder) {
    Folders f;
    if (auto data = installeddata(exefolder)) {
        f.data = *data;
        f.user = xdguserfolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
        f.installed = true;
    } else {
        f.data = f.user = withoutslash(exefolder);
    }
    return f;
}

bool makefolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::path built;
    for (const fs::path& part : fs::path(folder)) {
        built /= part;
        if (fs::is_directory(built, ec)) continue;
        // Each missing part is made with mode 0700. EEXIST is let through because mkdir also gives
        // it for a file in the way, and the check after the loop reports that case as not a
        // folder.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            error = built.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!fs::is_directory(folder, ec)) {
        error = folder + ": not a folder";
        return false;
    }
    return true;
}

} // namespace tw
