// itemdump: every item code the jobs give, written to items.txt as lines of the
// game's own item-name routine, for checking that every item has a name.

#include "devtools/developer.h"
#include "devtools/folder.h"
#include "game/jobs.h"
#include "game/joblang.h"

#include <cstdio>
#include <set>

namespace tw::devtools {

// Collects the distinct item codes in the rewards of jobs 1 to s.jobs, sorted by the set; jobslist
// must have filled the table first.
std::vector<std::string> rewardcodes(const GameState& s) {
    std::set<std::string> codes;
    for (int j = 1; j <= s.jobs; ++j) {
        std::string rest = s.gives[size_t(j)];
        while (!rest.empty()) {
            std::string t = nextbracket(rest);
            size_t p = t.find('%');
            // Each piece is cut down to its code: "50%*APPLEx2" loses everything up to "%", then
            // everything from "x" on, then the leading "*", leaving "APPLE".
            if (p != std::string::npos) t.erase(0, p + 1);
            p = t.find('x');
            if (p != std::string::npos) t.erase(p);
            if (!t.empty() && t[0] == '*') t.erase(0, 1);
            // Empty pieces, tile and underground settings, the RANDOM rolls and pieces with "+"
            // are not item codes.
            if (t.empty() || t.rfind("T=", 0) == 0 || t.rfind("D=", 0) == 0) continue;
            if (t == "RANDOMFOOD" || t == "RANDOMCASH" || t == "RANDOMLIVE") continue;
            if (t.find('+') != std::string::npos) continue;
            codes.insert(t);
        }
    }
    return {codes.begin(), codes.end()};
}

std::string itemdumptext(const std::vector<std::string>& codes) {
    std::string o;
    int n = 0;
    // Lines are numbered from 1 in sorted order: a second code STICK gives if z = 2 then tempm2$ =
    // "STICK", ending in CR LF.
    for (const std::string& c : codes) o += "if z = " + std::to_string(++n) + " then tempm2$ = \"" + c + "\"\r\n";
    return o;
}

int itemdumpmain(const Args& a) {
    Args args = a;
    std::string folder = programfolder(args);
    GameState s;
    jobslist(s);
    std::vector<std::string> codes = rewardcodes(s);
    std::string path = underfolder(folder, "items.txt");
    if (!writewhole(path, itemdumptext(codes))) {
        std::fprintf(stderr, "itemdump: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%zu types of items\n", codes.size());
    return 0;
}

} // namespace tw::devtools
