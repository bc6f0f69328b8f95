// The parts of the shared row mapping that are not templates (rows.h).

#include "server/store/rows.h"

#include <cstdio>
#include <cstdlib>

namespace tw::server::rows {

PlayerRecord* byid(std::vector<PlayerRecord>& players, int64_t id) {
    size_t lo = 0, hi = players.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        // Binary search for the first id not below `id`, so `players` must be sorted by id. For
        // ids {3,7,9} and id 7: hi becomes 1, then lo becomes 1, and players[1] is returned.
        if (players[mid].id < id) lo = mid + 1;
        else hi = mid;
    }
    return lo < players.size() && players[lo].id == id ? &players[lo] : nullptr;
}

std::string amounttext(double amount) {
    char b[40];
    // Seventeen significant digits read back as the same double: 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(b, sizeof b, "%.17g", amount);
    return b;
}

void additems(std::string_view text, int plot, std::vector<ItemRecord>& out) {
    for (size_t start = 0; start < text.size();) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string line(text.substr(start, nl - start));
        start = nl + 1;
        size_t tab = line.find('\t');
        // Lines without a tab, such as an empty last one, are skipped.
        if (tab == std::string::npos) continue;
        out.push_back({plot, line.substr(0, tab), std::strtod(line.c_str() + tab + 1, nullptr)});
    }
}

std::vector<std::string> itemtexts(const std::vector<ItemRecord>& items, size_t plots) {
    // One more than `plots`, so the index is the plot number counted from 1.
    std::vector<std::string> out(plots + 1);
    for (const ItemRecord& it : items) {
        if (it.plot < 1 || size_t(it.plot) > plots) continue;
        out[size_t(it.plot)] += it.code + "\t" + amounttext(it.amount) + "\n";
    }
    return out;
}

} // namespace tw::server::rows
