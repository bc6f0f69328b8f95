/*
 * Gives each food code its energy per unit and makes a plot eat. Eating uses the food up through
 * additem, gives back one bucket for each unit of milk, and adds the given total to the plot's
 * energy.
 */
#include "game/food.h"

#include "game/items.h"

#include <array>

namespace tw {

int foodvalue(std::string_view code, bool milkandhoney) {
    struct Food {
        std::string_view code;
        int value;
    };
    static constexpr std::array<Food, 21> foods{{
        {"OLIVES", 6},    {"GRAPES", 8},     {"APPLE", 9},   {"MUSHROOM", 9},  {"C.CORN", 10},   {"C.FISH", 10},
        {"B.POTATO", 10}, {"C.MUTTON", 10},  {"C.EGG", 10},  {"MILK", 15},     {"C.CHICKEN", 20}, {"C.STEAK", 20},
        {"HONEY", 20},    {"BACON", 20},     {"BREAD", 30},  {"F.FISH", 35},   {"CHEESE", 35},   {"CAKE", 40},
        {"BEER", 40},     {"STEW", 45},      {"WINE", 45},
    }};
    // Codes are compared exactly, with case, so "milk" is not found and is worth 0. The perk
    // changes only two rows: milk goes from 15 to 20 and honey from 20 to 30.
    for (const Food& f : foods)
        if (f.code == code) {
            if (milkandhoney && code == "MILK") return 20;
            if (milkandhoney && code == "HONEY") return 30;
            return f.value;
        }
    return 0;
}

void eatfood(GameState& s, GameEvents& ev, int t, std::string_view code, long long number, double energy) {
    additem(s, ev, t, code, -double(number));
    // Milk is drunk from its bucket, and the bucket comes home.
    if (code == "MILK") additem(s, ev, t, "BUCKET", double(number));
    s.energy[size_t(t)] += energy;
}

} // namespace tw
