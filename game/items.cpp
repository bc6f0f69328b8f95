#include "game/items.h"

#include <algorithm>

namespace tw {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

} // namespace

bool samecode(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

int findrow(const GameState& s, int t, std::string_view code) {
    for (int i = 1; i <= s.items; ++i)
        if (s.itemplot[i] == t && samecode(s.itemcode[i], code)) return i;
    return 0;
}

void additem(GameState& s, GameEvents& ev, int t, std::string_view tempm, double temp) {
    if (samecode(tempm, "POPROOM") || samecode(tempm, "HELP") || samecode(tempm, "SPEED")) return;
    if (samecode(tempm, "SLAVE")) {
        s.workers[t] += temp;
        s.freeworkers[t] += temp;
        if (s.freeworkers[t] > s.workers[t]) s.freeworkers[t] = s.workers[t];
        return;
    }
    if (samecode(tempm, "WORKER")) {
        s.freeworkers[t] += temp;
        return;
    }
    if (samecode(tempm, "LOSTPOP")) {
        s.workers[t] -= temp;
        return;
    }
    if (samecode(tempm, "MAXPOP")) {
        s.maxworkers[t] += temp;
        return;
    }
    if (samecode(tempm, "COIN")) {
        s.coins[s.plotowner[t]] += temp;
        return;
    }
    if (samecode(tempm, "ENERGY")) {
        s.energy[t] += temp;
        return;
    }
    if (samecode(tempm, "SCORE")) {
        s.score[s.plotowner[t]] += temp;
        return;
    }

    if (int i = findrow(s, t, tempm)) {
        s.itemamount[i] += temp;
        return;
    }

    // A new row keeps the table in ascending order of codes, compared on character
    // codes with case, whatever the plot: it goes after the last row whose code is
    // less than or equal to its own.
    s.growitems(s.items + 1);
    int pos = s.items + 1;
    while (pos > 1 && s.itemcode[pos - 1] > tempm) --pos;
    s.itemcode.insert(s.itemcode.begin() + pos, std::string(tempm));
    s.itemamount.insert(s.itemamount.begin() + pos, temp);
    s.itemplot.insert(s.itemplot.begin() + pos, t);
    ++s.items;
    // The rows above the count were pushed up by one; drop the surplus so the
    // columns stay the same length.
    s.itemcode.resize(size_t(s.items) + 1);
    s.itemamount.resize(size_t(s.items) + 1);
    s.itemplot.resize(size_t(s.items) + 1);
    ev.redraw(Redraw::Items, t, 0, 0);
}

namespace {

bool haslower(std::string_view code) {
    for (char c : code)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

template <class Find> double hasitemwith(GameState& s, int t, std::string_view tempm, Find find) {
    if (samecode(tempm, "POPROOM") && s.workers[t] < s.maxworkers[t]) return 1;
    if (samecode(tempm, "WORKER") && s.freeworkers[t] >= 2) return 1;
    if (samecode(tempm, "COIN")) return s.coins[s.plotowner[t]];
    if (samecode(tempm, "ONLINE")) return s.connected != 0 ? 1 : 0;
    if (samecode(tempm, "OFFLINE")) return s.connected == 0 ? 1 : 0;
    if (samecode(tempm, "ENERGY")) return s.energy[t];
    int i = find(tempm);
    if (!i) return 0;
    if (s.itemamount[i] < 0) s.itemamount[i] = 0;
    return s.itemamount[i];
}

} // namespace

double hasitem(GameState& s, int t, std::string_view tempm) {
    return hasitemwith(s, t, tempm, [&](std::string_view code) { return findrow(s, t, code); });
}

double hasitem(GameState& s, int t, std::string_view tempm, const RowLookup& rows) {
    return hasitemwith(s, t, tempm, [&](std::string_view code) { return rows.find(code); });
}

RowLookup::RowLookup(const GameState& s, int t) : s_(s), t_(t) {
    for (int i = 1; i <= s.items; ++i) {
        if (s.itemplot[i] != t) continue;
        if (haslower(s.itemcode[i]) || (!rows_.empty() && s.itemcode[rows_.back()] > s.itemcode[i])) fast_ = false;
        rows_.push_back(i);
    }
}

namespace {

/// Character-code order, as the rows are kept.
bool codeless(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return (unsigned char)a[i] < (unsigned char)b[i];
    return a.size() < b.size();
}

} // namespace

int RowLookup::find(std::string_view code) const {
    if (!fast_ || haslower(code)) return findrow(s_, t_, code);
    // No lower case on either side: equal without case is plain equality, and in
    // ordered rows the first equal row is the lower bound.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), code,
                               [&](int row, std::string_view c) { return codeless(s_.itemcode[row], c); });
    return it != rows_.end() && !codeless(code, s_.itemcode[*it]) ? *it : 0;
}

} // namespace tw
