// Menus that wait (an input box, a pause) while the clock and the keys go on: what
// they had in hand before the wait must be looked up again after it.

#include "play.h"

#include "game/items.h"
#include "game/perks.h"

using namespace tw;
using twtest::Play;

namespace {

TEST_F(Play, EatingFindsTheFoodAgainAfterTheInputBox) {
    // While "9" is typed, a task finishes and brings nine of an item whose row goes
    // before the apples': the answer is weighed against the five apples, not the nine.
    start("tick 1\nkey 57 0\nkey 13 0\n");
    newgame();
    auto& w = c->world;
    w.items = 0;
    additem(w, *c, 1, "APPLE", 5);
    const int slot = w.tasks + 1;
    w.growtasks(slot);
    w.tasks = slot;
    w.taskjob[size_t(slot)] = 1;
    w.gives[1] = "[AAAx9]";
    w.taskplot[size_t(slot)] = 1;
    w.tasktime[size_t(slot)] = 1;
    key(86, 1);
    ASSERT_EQ(c->menunum, 14);
    key(40);
    const double energy = w.energy[1];
    std::string p = key(13);
    ASSERT_EQ(findrow(w, 1, "APPLE"), 2) << "the new item did not move the row";
    EXPECT_TRUE(has(p, "voice Canceled.")) << p;
    EXPECT_EQ(w.itemamount[2], 5);
    EXPECT_EQ(w.itemamount[1], 9);
    EXPECT_EQ(w.energy[1], energy);
}

TEST_F(Play, KeysDuringThePerksPauseLeaveTheNewItemSpoken) {
    // Down on the first perk pauses for its clip; Down again inside the pause moves on
    // to the second perk, which must be the last thing said.
    start("key 40 0\n", true);
    c->world.growplayers(1);
    c->world.perk1[1] = 1;
    c->world.perk2[1] = 2;
    c->openmenu(4);
    c->menumode = 1;
    std::string p = key(40);
    EXPECT_EQ(c->menupos, 2);
    EXPECT_EQ(last(p, "voice "), perktext(c->world.perk2[1], true)) << p;
}

} // namespace
