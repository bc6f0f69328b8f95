#pragma once
// The loop's own times of a server process under load, read from its /metrics: how long
// its turns took and how long its commits took (on the writer's thread), as
// percentiles over a run, so that a reply's tail can be put down to one or the other.

#include "../tests/server/loopback.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace twbench {

struct LoopTimes {
    struct Series {
        std::vector<std::pair<double, uint64_t>> buckets; ///< upper bound (s), count up to it
        uint64_t total = 0;
        double max = 0; ///< since the process started
    };
    Series turns, commits;
    bool ok = false;
};

/// One series of a /metrics page, "" when it is not there.
inline LoopTimes::Series loopseries(const std::string& page, const std::string& name) {
    LoopTimes::Series s;
    const std::string bucket = name + "_bucket{le=\"";
    for (size_t at = page.find(bucket); at != std::string::npos; at = page.find(bucket, at + 1)) {
        const char* p = page.c_str() + at + bucket.size();
        if (std::string_view(p, 4) == "+Inf") continue;
        char* e = nullptr;
        const double le = std::strtod(p, &e);
        const char* n = std::strchr(e, ' ');
        if (n) s.buckets.emplace_back(le, std::strtoull(n + 1, nullptr, 10));
    }
    if (size_t at = page.find("\n" + name + "_count "); at != std::string::npos)
        s.total = std::strtoull(page.c_str() + at + name.size() + 8, nullptr, 10);
    if (size_t at = page.find("\n" + name + "_max "); at != std::string::npos)
        s.max = std::strtod(page.c_str() + at + name.size() + 6, nullptr);
    return s;
}

/// The times of the process whose account service listens on `serviceport`.
inline LoopTimes looptimes(int serviceport) {
    LoopTimes t;
    try {
        const twtest::HttpAnswer a = twtest::httpget(serviceport, "/metrics");
        t.ok = a.status == 200;
        t.turns = loopseries(a.body, "tidewrack_loop_turn_seconds");
        t.commits = loopseries(a.body, "tidewrack_commit_seconds");
    } catch (const std::exception&) {
    }
    return t;
}

/// "p50 <= A ms  p99 <= B ms  (N)" for what was counted between the two readings: each
/// percentile as the histogram bucket it falls in.
inline std::string loopline(const LoopTimes::Series& a, const LoopTimes::Series& b) {
    const uint64_t n = b.total - std::min(a.total, b.total);
    auto at = [&](double q) {
        for (size_t i = 0; i < b.buckets.size(); ++i) {
            const uint64_t before = i < a.buckets.size() ? a.buckets[i].second : 0;
            if (double(b.buckets[i].second - before) >= q * double(n)) return b.buckets[i].first * 1000;
        }
        return -1.0; // beyond the last bound
    };
    char line[200];
    auto shown = [](double ms) { return ms < 0 ? std::string("over") : std::to_string(ms).substr(0, 5); };
    std::snprintf(line, sizeof line, "p50 <= %s ms  p99 <= %s ms  p99.9 <= %s ms  (%llu; max since start %.1f ms)",
                  shown(at(0.5)).c_str(), shown(at(0.99)).c_str(), shown(at(0.999)).c_str(),
                  static_cast<unsigned long long>(n), b.max * 1000);
    return line;
}

/// Prints the turn and commit lines of one process, named `who`.
inline void printlooptimes(const char* who, const LoopTimes& a, const LoopTimes& b) {
    if (!a.ok || !b.ok) return (void)std::printf("%s no /metrics\n", who);
    std::printf("%s loop turn  %s\n", who, loopline(a.turns, b.turns).c_str());
    std::printf("%s commit     %s\n", who, loopline(a.commits, b.commits).c_str());
}

} // namespace twbench
