// Tables at their limits: a game that fills them loads, plays and saves; an action that
// would need one more row is refused with a sentence, and the program goes on.

#include "play.h"

#include "game/items.h"
#include "game/saves.h"

#include <cstdio>

using namespace tw;
using twtest::Play;

namespace {

TEST_F(Play, AGameWithFullTablesLoadsPlaysAndSaves) {
    start();
    newgame();
    auto& w = c->world;
    w.growplayers(maxplayers);
    w.players = maxplayers;
    w.growplots(maxplots);
    for (int t = 2; t <= maxplots; ++t) {
        w.tile[size_t(t)] = w.tile[1];
        w.plotowner[size_t(t)] = 1;
    }
    w.plots = maxplots;
    w.growitems(maxitems);
    for (int i = 1; i <= maxitems; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "ZZ%05d", i);
        w.itemcode[size_t(i)] = code;
        w.itemamount[size_t(i)] = 1;
        w.itemplot[size_t(i)] = 1;
    }
    w.items = maxitems;
    const int realjobs = w.jobs;
    w.growjobs(maxjobs);
    for (int j = realjobs + 1; j <= maxjobs; ++j) {
        w.job[size_t(j)] = "Extra job " + std::to_string(j);
        w.requires_[size_t(j)] = "[T=99][TIMEx1]";
        w.gives[size_t(j)] = "[ROCK]";
    }
    w.jobs = maxjobs;
    w.growtasks(maxtasks);
    w.tasks = maxtasks;
    // The last slot finishes on the first tick and brings an item the game has no row for.
    w.taskjob[maxtasks] = 1;
    w.gives[1] = "[AAAx2]";
    w.taskplot[maxtasks] = 1;
    w.tasktime[maxtasks] = 1;
    // The cursor where Right can move and Enter lists jobs (no goblins next door).
    w.curx = 4;
    w.cury = 4;
    for (int x = 3; x <= 5; ++x)
        for (int y = 3; y <= 5; ++y) w.tile[1][size_t(x)][size_t(y)] = TileCode::whole(0);
    SaveExtras x{c->version, 0, 0, 0, "", 0, c->review};
    ASSERT_EQ(savegame(w, *c, folder.path.string(), "full", x), SaveResult::Saved);

    start("answer full\ntick 3\nkey 39 0\nkey 192 1\nanswer string\nkey 13 0\nkey 27 0\nkey 32 0\nkey 27 0\n"
          "key 27 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer again\n");
    c->openmenu(1);
    c->menupos = 3;
    std::string p = key(40); // Load game
    p = key(13);
    EXPECT_TRUE(has(p, "voice Game loaded.")) << p.substr(0, 2000);
    ASSERT_EQ(c->world.items, maxitems);
    ASSERT_EQ(c->world.jobs, maxjobs);
    // The main loop runs the rest of the script: three ticks, a step right, a cheat code
    // that needs a new row, the job lists of the tile and of the stage, then the main
    // menu and a save under another name.
    mark = out.str().size();
    const int column = c->world.curx;
    try {
        for (;;) c->waitevents();
    } catch (const ProgramEnd&) {
    }
    p = out.str().substr(mark);
    // The task waits for room, said once, and everything else goes on.
    const std::string waits = "voice A task is done, but no room is left for another kind of item.  It waits until there is.";
    ASSERT_NE(p.find(waits), std::string::npos) << p;
    EXPECT_EQ(p.find(waits), p.rfind(waits)) << "said once";
    EXPECT_EQ(c->world.tasktime[maxtasks], 1);
    EXPECT_TRUE(has(p, "voice No room is left for another kind of item, so that was not done.")) << p;
    EXPECT_NE(p.find("log error in items table"), std::string::npos);
    EXPECT_EQ(findrow(c->world, 1, "TWINE"), 0);
    EXPECT_EQ(c->world.items, maxitems);
    EXPECT_EQ(c->world.curx, column + 1);
    EXPECT_TRUE(has(p, "say 2 Available")) << p;
    EXPECT_TRUE(has(p, "say 2 All")) << p;
    EXPECT_TRUE(has(p, "voice Game saved.")) << p;
}

} // namespace
