#pragma once
// The rules of online trade that the client and the server both apply: the kingdom's
// fee on a sale, and how many stores, marketplace offers and lands the tables hold.

#include <cstdint>

namespace tw {

inline constexpr int maxstores = 99;   ///< stores one player may run
inline constexpr int maxoffers = 999;  ///< offers the marketplace lists in all
inline constexpr int maxlands = 9999;  ///< lands on the server's list

/// The kingdom's fee on one sale at `price`: 5 % of the price to the nearest coin (a
/// half coin up), never less than 1 coin.
constexpr int64_t kingdomfee(int64_t price) {
    const int64_t fee = (price * 5 + 50) / 100;
    return fee < 1 ? 1 : fee;
}

} // namespace tw
