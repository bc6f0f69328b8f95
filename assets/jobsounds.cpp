// Prints the take and finish sound names of the built-in job table, one line per
// distinct name: the sound name, a tab, and the name of the first job that uses it
// (the job's name tells the sound recipes which family of work it belongs to).
#include "game/jobtable.h"

#include <cstdio>
#include <set>
#include <string>

int main() {
    std::set<std::string> seen;
    for (const tw::JobDef& j : tw::jobdefs) {
        std::string sound = j.sound ? j.sound : "";
        if (sound.empty() || !seen.insert(sound).second) continue;
        std::printf("%s\t%s\n", sound.c_str(), j.name);
    }
    return 0;
}
