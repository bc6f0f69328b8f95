/*
 * Maps the game's file names, written with either separator and in any case, onto names that exist
 * on a case-sensitive disk. splitparts cuts a path at each slash or backslash. fold drops empty
 * and "." parts and lets each ".." cancel the part before it. resolvepath folds first, then walks
 * the parts from the root or the current folder, swapping any part that does not exist for a
 * directory entry equal to it ignoring case. fileexists and relativepath both build on these.
 */
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <vector>

namespace fs = std::filesystem;

namespace tw {

namespace {

// Every separator ends a part, so "a//b" gives an empty middle part and a leading separator gives
// an empty first part; fold throws both away.
std::vector<std::string> splitparts(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

/// Folds "." and ".." and empty parts; a leading empty part (an absolute path) stays.
std::string fold(const std::string& path) {
    auto parts = splitparts(path);
    bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    std::vector<std::string> out;
    for (auto& p : parts) {
        if (p.empty() || p == ".") continue;
        if (p == "..") {
            // A ".." cancels the last real part. With nothing to cancel, a relative path keeps it
            // ("../x" stays "../x") and an absolute one drops it. Example: "a/./b/../c" folds to
            // "a/c".
            if (!out.empty() && out.back() != "..") out.pop_back();
            else if (!absolute) out.push_back(p);
            continue;
        }
        out.push_back(p);
    }
    std::string r;
    if (absolute) r.push_back('/');
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) r += '/';
        r += out[i];
    }
    // Everything folded away leaves the root or the current folder.
    if (r.empty()) return std::string(absolute ? "/" : ".");
    return r;
}

} // namespace

std::string resolvepath(const std::string& path) {
    std::string folded = fold(path);
    std::error_code ec;
    if (fs::exists(folded, ec)) return folded;

    auto parts = splitparts(folded);
    bool absolute = !folded.empty() && folded[0] == '/';
    std::string cur = absolute ? "/" : ".";
    std::string built = absolute ? "" : "";
    size_t start = absolute ? 1 : 0;
    for (size_t i = start; i < parts.size(); ++i) {
        const std::string& want = parts[i];
        std::string dir = built.empty() ? cur : built;
        std::string next = (built.empty() ? (absolute ? "/" : "") : built + "/") + want;
        if (!fs::exists(next, ec)) {
            std::string found;
            // Takes the first entry that matches ignoring case; an error while listing ends the
            // scan as if nothing matched.
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                std::string name = it->path().filename().string();
                if (strcasecmp(name.c_str(), want.c_str()) == 0) {
                    found = name;
                    break;
                }
            }
            // One part with no match gives up on the whole path.
            if (found.empty()) return folded;
            next = (built.empty() ? (absolute ? "/" : "") : built + "/") + found;
        }
        built = next;
    }
    return built.empty() ? folded : built;
}

bool fileexists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(resolvepath(path), ec);
}

std::string relativepath(const std::string& path, const std::string& folder) {
    std::string p = fold(path);
    std::string f = fold(folder);
    if (f == ".") return p;
    // The byte after the folder must be a separator, so folder "a/b" does not claim "a/bc/x".
    if (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/')
        return p.substr(f.size() + 1);
    return p;
}

} // namespace tw
