#pragma once
// What the loop counts for /metrics (Prometheus' text format): durations as histograms.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace tw::server {

struct Histogram {
    static constexpr double bounds[] = {0.001, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};
    uint64_t counts[std::size(bounds)] = {};
    uint64_t total = 0;
    double sum = 0;
    void add(double v) {
        for (size_t i = 0; i < std::size(bounds); ++i)
            if (v <= bounds[i]) ++counts[i];
        ++total;
        sum += v;
    }
    /// Appends the series `name` with its help line to `out`.
    void write(std::string& out, const char* name, const char* help) const;
};

} // namespace tw::server
