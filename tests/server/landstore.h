#pragma once
// Players as the lands tests want them, written into a stopped server's store: one
// attacker with troops, a cart and goods, every other land open and holding rocks,
// one of them behind two walls.

#include "server/store/store.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace twtest {

using tw::server::PlayerRecord;

/// Changes every stored player with `f`, with the server stopped.
inline void edit(const std::string& dir, const std::function<void(PlayerRecord&)>& f) {
    auto store = tw::server::opensqlite(dir);
    auto all = store->loadall();
    store->begin();
    for (PlayerRecord& r : all) {
        f(r);
        std::stable_sort(r.items.begin(), r.items.end(), [](auto& a, auto& b) { return a.code < b.code; });
        store->saveplayer(r);
    }
    store->commit();
}

inline void give(PlayerRecord& r, const std::string& code, double n) {
    for (auto& it : r.items)
        if (it.plot == 1 && it.code == code) {
            it.amount = n;
            return;
        }
    r.items.push_back({1, code, n});
}

/// Surface code `tenths` at (x, y) of the first plot.
inline void build(PlayerRecord& r, int x, int y, int tenths) {
    std::vector<std::string> codes;
    std::string rest = r.plots.at(0).tiles;
    for (size_t at = 0; at <= rest.size();) {
        size_t sp = rest.find(' ', at);
        if (sp == std::string::npos) sp = rest.size();
        codes.push_back(rest.substr(at, sp - at));
        at = sp + 1;
    }
    codes.at(size_t((x - 1) * 10 + (y - 1))) = std::to_string(tenths);
    std::string out;
    for (auto& c : codes) out += (out.empty() ? "" : " ") + c;
    r.plots[0].tiles = out;
}

/// `attacker` holds a knight, a pikeman, a cart, two horses and 50 rocks; every other
/// player's first plot is unprotected with 200 rocks; `walled` has two walls.
inline void armies(const std::string& dir, const std::string& attacker, const std::string& walled) {
    edit(dir, [&](PlayerRecord& r) {
        for (auto& it : r.items) it.amount = 0;
        if (r.account == attacker) {
            for (const char* c : {"KNIGHT", "PIKEMAN", "CART"}) give(r, c, 1);
            give(r, "HORSE", 2);
            give(r, "ROCK", 50);
        } else {
            r.lands = "S 1 0 0\n"; // the newcomer's protection dropped
            r.plots[0].protectedflag = 0;
            give(r, "ROCK", 200);
        }
        if (r.account == walled) {
            build(r, 1, 1, 440);
            build(r, 1, 2, 440);
        }
    });
}

} // namespace twtest
