// balance: the job table's requirements, grouped by duration, through output.txt.
// The developer edits the requirement strings in output.txt; each run reads the edits
// back over the built-in table and writes the file again, sorted by duration.

#include "devtools/developer.h"
#include "devtools/folder.h"
#include "game/jobs.h"

#include <cstdio>
#include <sstream>

namespace tw::devtools {

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> r;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        r.push_back(l);
    }
    return r;
}

} // namespace

std::string timetext(int hundredths) {
    std::string t = std::to_string(hundredths / 100);
    int frac = hundredths % 100;
    if (frac != 0) {
        t += '.';
        t += char('0' + frac / 10);
        if (frac % 10) t += char('0' + frac % 10);
    }
    return t;
}

Balance balancerequirements(GameState& s, const std::string& overrides) {
    Balance b;
    b.jobs = s.jobs;
    int n = 0;
    for (const std::string& l : lines(overrides)) {
        ++n;
        if (l.empty()) continue;
        size_t eq = l.find("===");
        if (eq == std::string::npos) {
            b.problems.push_back("line " + std::to_string(n) + " has no \"===\": " + l);
            continue;
        }
        std::string name = l.substr(0, eq), req = l.substr(eq + 3);
        bool found = false;
        for (int j = 1; j <= s.jobs; ++j)
            if (s.job[size_t(j)] == name) {
                s.requires_[size_t(j)] = req;
                found = true;
            }
        if (!found) b.problems.push_back("line " + std::to_string(n) + " names no job: " + name);
    }
    // t from 0 to 60 in steps of 0.05, counted in hundredths so no step is missed.
    for (int k = 0; k <= 6000; k += 5) {
        const std::string key = "[TIMEx" + timetext(k) + "]";
        bool any = false;
        for (int j = 1; j <= s.jobs; ++j) {
            if (s.requires_[size_t(j)].find(key) == std::string::npos) continue;
            b.text += s.job[size_t(j)] + "===" + s.requires_[size_t(j)] + "\r\n";
            s.jobdesc[size_t(j)].clear();
            ++b.lines;
            any = true;
        }
        if (any) b.text += "\r\n";
    }
    return b;
}

std::string balancemessage(const Balance& b) {
    return "Done  " + std::to_string(b.lines) + "/" + std::to_string(b.jobs);
}

int balancemain(const Args& a) {
    Args args = a;
    std::string folder = programfolder(args);
    std::string path = underfolder(folder, "output.txt"), text;
    if (!readwhole(path, text)) {
        std::fprintf(stderr, "balance: %s cannot be read; create it (it may be empty) and run again\n", path.c_str());
        return 1;
    }
    GameState s;
    jobslist(s);
    Balance b = balancerequirements(s, text);
    if (!b.problems.empty()) {
        // The file is the developer's work: it is not rewritten while a line of it would be lost.
        for (auto& p : b.problems) std::fprintf(stderr, "balance: %s\n", p.c_str());
        std::fprintf(stderr, "balance: %s left as it was\n", path.c_str());
        return 1;
    }
    if (!writewhole(path, b.text)) {
        std::fprintf(stderr, "balance: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", balancemessage(b).c_str());
    return 0;
}

} // namespace tw::devtools
