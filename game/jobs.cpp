/*
 * Builds the job table in name order. jobslist sorts the definitions' indices by name and appends
 * each one through addjob, which grows the columns first, so row i ends up holding the i-th name.
 * findjob then searches rows 1 to jobs.
 */
#include "game/jobs.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace tw {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

} // namespace

bool jobnameless(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Names that differ only in case compare as neither less, so stable_sort keeps their
        // definition order. A name that is a prefix of another comes first.
        unsigned char x = lower(a[i]), y = lower(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

int addjob(GameState& s, const JobDef& d) {
    const int i = s.jobs + 1;
    s.growjobs(i);
    s.jobs = i;
    s.job[i] = d.name;
    s.jobdesc[i] = d.desc;
    s.requires_[i] = d.requires_;
    s.gives[i] = d.gives;
    s.completed[i] = d.completed;
    s.takesound[i] = d.sound;
    s.finishsound[i] = d.sound;
    return i;
}

void jobslist(GameState& s, std::span<const JobDef> defs) {
    s.jobs = 0;
    std::vector<size_t> order(defs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return jobnameless(defs[x].name, defs[y].name); });
    s.growjobs(int(defs.size()));
    for (size_t k : order) addjob(s, defs[k]);
    // Rows left from an earlier fill (online quest jobs) are outside the count: drop them.
    for (auto* col : {&s.job, &s.jobdesc, &s.requires_, &s.gives, &s.completed, &s.takesound, &s.finishsound})
        col->resize(size_t(s.jobs) + 1);
}

int findjob(const GameState& s, std::string_view name) {
    // The match is exact, with case, unlike the sort order.
    for (int i = 1; i <= s.jobs; ++i)
        if (s.job[i] == name) return i;
    return 0;
}

} // namespace tw
