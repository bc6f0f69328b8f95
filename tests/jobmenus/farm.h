#pragma once
// A small single-player farm for the job and item menus: one plot with a few trees,
// water, ripe apples and wheat, a cow with milk, goblins in a corner, some tools and
// food, three free workers, three units of food energy, and nine jobs taken from the
// game's table. The transcripts load it as the saved game "farm".

#include "game/jobtable.h"
#include "game/state.h"

#include <algorithm>
#include <string>

namespace tw::testing {

inline GameState farmworld() {
    GameState s;
    s.players = 1;
    s.growplayers(1);
    s.playername[1] = "Farmer";
    s.coins[1] = 50;

    s.plots = 1;
    s.growplots(1);
    s.plotname[1] = "Home";
    s.plotowner[1] = 1;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            s.tile[1][size_t(x)][size_t(y)] = TileCode::of(0);
            s.dirt[1][size_t(x)][size_t(y)] = TileCode::of(-1);
        }
    auto put = [&](int x, int y, double code) { s.tile[1][size_t(x)][size_t(y)] = TileCode::of(code); };
    put(5, 5, 30);    // storehouse
    put(2, 3, 2);     // trees
    put(3, 3, 2);
    put(2, 4, 2);
    put(1, 1, 1);     // water
    put(1, 2, 1);
    put(7, 2, 4.1);   // apple tree with apples
    put(8, 8, 19.3);  // mature wheat
    put(6, 7, 3);     // stone
    put(9, 3, 8.1);   // dairy cow with milk
    put(4, 8, 0.1);   // tall grass
    put(10, 10, 15);  // goblins
    s.workers[1] = 3;
    s.maxworkers[1] = 4;
    s.freeworkers[1] = 3;
    s.energy[1] = 3;

    struct Row { const char* code; double amount; };
    const Row rows[] = {{"APPLE", 4}, {"BRICK", 1},    {"BUCKET", 1},   {"FIREWOOD", 1}, {"HONEY", 2},  {"LUMBER", 4},
                        {"MILK", 3},  {"S.AXE", 1},    {"S.HAMMER", 2}, {"STRAW", 3},    {"W.SHOVEL", 1}};
    for (const Row& r : rows) {
        s.items += 1;
        s.growitems(s.items);
        s.itemcode[size_t(s.items)] = r.code;
        s.itemamount[size_t(s.items)] = r.amount;
        s.itemplot[size_t(s.items)] = 1;
    }

    // Jobs in name order, as the game keeps its table.
    const char* names[] = {"Braid twine",  "Collect rocks",      "Collect sticks", "Construct a house",
                           "Cut down tree", "Dig for clay",      "Milk the dairy cow", "Pick apples",
                           "Set your perks and fault"};
    for (const char* name : names) {
        const JobDef* d = std::find_if(std::begin(jobdefs), std::end(jobdefs),
                                       [&](const JobDef& j) { return std::string(j.name) == name; });
        if (d == std::end(jobdefs)) continue;
        s.jobs += 1;
        s.growjobs(s.jobs);
        const size_t j = size_t(s.jobs);
        s.job[j] = d->name;
        s.jobdesc[j] = d->desc;
        s.requires_[j] = d->requires_;
        s.gives[j] = d->gives;
        s.completed[j] = d->completed;
    }

    s.curplot = 1;
    s.curx = 5;
    s.cury = 5;
    s.curlayer = 1;
    return s;
}

} // namespace tw::testing
