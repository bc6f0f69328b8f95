/*
 * Parses a typed whole number and sorts the 1-based land table by name. The parser skips blanks
 * and tabs at both ends and takes one optional sign. It stops at the largest long long instead of
 * wrapping, so a long negative number ends at minus that largest value. The sort copies rows
 * 1..count, sorts the copy, then writes each name and status back into the same slots, so index 0
 * of both vectors is never touched.
 */
#include "ui/market.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

namespace tw {

bool wholeanswer(std::string_view answer, long long& value) {
    while (!answer.empty() && (answer.front() == ' ' || answer.front() == '\t')) answer.remove_prefix(1);
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\t')) answer.remove_suffix(1);
    bool negative = false;
    if (!answer.empty() && (answer.front() == '+' || answer.front() == '-')) {
        negative = answer.front() == '-';
        answer.remove_prefix(1);
    }
    if (answer.empty()) return false;
    constexpr long long top = std::numeric_limits<long long>::max();
    long long v = 0;
    for (char c : answer) {
        if (c < '0' || c > '9') return false;
        const int d = c - '0';
        // Comparing with (top - d) / 10 stops v * 10 + d from passing top. For example, v =
        // 922337203685477580 with d = 8 is above 922337203685477579, so v becomes top. Once v is
        // top it stays top for every later digit.
        v = v > (top - d) / 10 ? top : v * 10 + d;
    }
    value = negative ? -v : v;
    return true;
}

namespace {

std::string lower(const std::string& s) {
    std::string out = s;
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

void sortlands(std::vector<std::string>& names, std::vector<int>& statuses, int count) {
    // Usable rows run 1..size-1, so count is clamped to both tables. An empty table gives -1, and
    // fewer than two rows return unsorted.
    count = std::min({count, int(names.size()) - 1, int(statuses.size()) - 1});
    if (count < 2) return;
    struct Row {
        std::string key, name;
        int status;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) rows.push_back({lower(names[size_t(i)]), names[size_t(i)], statuses[size_t(i)]});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Equal lowered keys fall back to plain character order, so "Oak" sorts before "oak"
        // because 'O' < 'o'. Exact duplicates keep their old order.
        if (a.key != b.key) return a.key < b.key;
        return a.name < b.name;
    });
    for (int i = 1; i <= count; ++i) {
        names[size_t(i)] = std::move(rows[size_t(i) - 1].name);
        statuses[size_t(i)] = rows[size_t(i) - 1].status;
    }
}

} // namespace tw
