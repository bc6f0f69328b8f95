#pragma once
// What the loop counts for /metrics (Prometheus' text format): durations as histograms.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace tw::server {

struct Histogram {
    /// Fine enough below a few milliseconds for a benchmark to read percentiles from.
    static constexpr double bounds[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02,
                                        0.05,   0.1,    0.2,    0.5,   1,     2.5};
    uint64_t counts[std::size(bounds)] = {};
    uint64_t total = 0;
    double sum = 0;
    double max = 0; ///< the longest since the start, as a gauge NAME_max
    void add(double v) {
        for (size_t i = 0; i < std::size(bounds); ++i)
            if (v <= bounds[i]) ++counts[i];
        ++total;
        sum += v;
        if (v > max) max = v;
    }
    /// Appends the series `name` with its help line to `out`.
    void write(std::string& out, const char* name, const char* help) const;
};

} // namespace tw::server
