#include "game/items.h"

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

double hasitem(GameState& s, int t, std::string_view tempm) {
    if (samecode(tempm, "POPROOM") && s.workers[t] < s.maxworkers[t]) return 1;
    if (samecode(tempm, "WORKER") && s.freeworkers[t] >= 2) return 1;
    if (samecode(tempm, "COIN")) return s.coins[s.plotowner[t]];
    if (samecode(tempm, "ONLINE")) return s.connected != 0 ? 1 : 0;
    if (samecode(tempm, "OFFLINE")) return s.connected == 0 ? 1 : 0;
    if (samecode(tempm, "ENERGY")) return s.energy[t];
    int i = findrow(s, t, tempm);
    if (!i) return 0;
    if (s.itemamount[i] < 0) s.itemamount[i] = 0;
    return s.itemamount[i];
}

} // namespace tw
