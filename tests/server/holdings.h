#pragma once
// What every player holds as the database has it, for the tests of changes between
// server processes: goods by code (coins as "COIN"), the lands text, the escrows and
// the stock of their stores.

#include "loopback.h"

#include "server/store/store.h"

#include <map>
#include <string>

namespace twtest {

struct Holdings {
    std::map<std::string, double> goods;
    std::string lands, escrows;
    int64_t stock = 0;
};

/// Every stored player, by account.
inline std::map<std::string, Holdings> holdings() {
    std::map<std::string, Holdings> out;
    for (const auto& r : tw::server::openpostgres(database())->loadall()) {
        Holdings& h = out[r.account];
        for (const auto& i : r.items) h.goods[i.code] += i.amount;
        h.goods["COIN"] += r.coins;
        std::erase_if(h.goods, [](const auto& kv) { return kv.second == 0; });
        h.lands = r.lands;
        h.escrows = r.escrows;
        for (const auto& st : r.stores) h.stock += st.stock;
    }
    return out;
}

/// The goods of two players together.
inline std::map<std::string, double> together(std::map<std::string, Holdings> h, const std::string& a,
                                              const std::string& b) {
    std::map<std::string, double> sum = h[a].goods;
    for (const auto& [code, n] : h[b].goods) sum[code] += n;
    std::erase_if(sum, [](const auto& kv) { return kv.second == 0; });
    return sum;
}

} // namespace twtest
