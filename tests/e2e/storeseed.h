#pragma once
// A world for a trade between two players, written into a stopped server's store: Anna
// with a store building beside her storehouse, nothing set up in it, and only 5 rocks
// in her inventory; Bobby (account bob) with no rocks. Both with 500 coins.

#include "../server/outboxes.h"

#include "game/items.h"
#include "server/store/store.h"
#include "server/world/world.h"

#include <filesystem>
#include <map>
#include <string>

namespace twe2e {

inline void seedstore(const std::filesystem::path& data) {
    auto store = tw::server::opensqlite(data.string());
    twtest::Quiet quiet;
    tw::server::World w(*store, quiet, nullptr, 5);
    tw::server::Player& anna = w.makeplayer("anna", "Anna", 1, 2, 3);
    tw::server::Player& bob = w.makeplayer("bob", "Bobby", 1, 2, 3);
    anna.s.tile[1][5][6] = tw::server::storetile;
    anna.s.items = 0;
    tw::GameEvents none;
    tw::additem(anna.s, none, 1, "ROCK", 5);
    tw::additem(bob.s, none, 1, "ROCK", -tw::hasitem(bob.s, 1, "ROCK"));
    anna.s.coins[1] = bob.s.coins[1] = 500;
    anna.dirty = bob.dirty = true;
    w.persist();
}

/// The players as stored in a stopped server's store, by account.
inline std::map<std::string, tw::server::PlayerRecord> storedplayers(const std::filesystem::path& data) {
    std::map<std::string, tw::server::PlayerRecord> out;
    for (auto& r : tw::server::opensqlite(data.string())->loadall()) out[r.account] = r;
    return out;
}

/// From the storehouse one step down onto the store, its jobs, "Check store".
inline constexpr const char* checkstore = "key 40 0\nkey 13 0\nkey 40 0\nkey 13 0\n";
/// Out of the store's menu, to the main menu, up to Exit, Enter.
inline constexpr const char* leavestore = "key 27 0\nkey 27 0\nkey 38 0\nkey 13 0\nwait 1\n";
/// On the storehouse: the store set to sell up to 3 of her rocks (chosen from her
/// inventory) for 30 coins each, saved, and the game left.
inline std::string sellrocks() {
    return std::string(checkstore) +
           "key 40 0\nkey 13 0\nkey 40 0\nkey 13 0\n"  // the item: her rocks
           "key 40 0\nkey 13 0\nanswer 30\n"          // the price
           "key 40 0\nkey 13 0\nanswer 3\n"           // the stock
           "key 40 0\nkey 13 0\nwait 2\n" + leavestore; // saved
}

} // namespace twe2e
