// Leaving the program from the main menu must not throw away unsaved work.

#include "play.h"

using namespace tw;
using twtest::Play;

namespace {

TEST_F(Play, ExitAsksForShiftOnlyWhenTheGameChangedSinceItWasSaved) {
    start("answer evening\nanswer treasure\n");
    // No game: Exit leaves at once.
    c->openmenu(1);
    c->menupos = 5;
    EXPECT_THROW(key(13), ProgramEnd);

    newgame();
    c->openmenu(1);
    c->menupos = 5;
    std::string p = key(13);
    EXPECT_TRUE(has(p, "voice Hold shift and press enter to confirm leaving without saving the current game.")) << p;
    // Saved: Exit leaves again, also after the clock has run a little.
    c->menupos = 2;
    EXPECT_TRUE(has(key(13), "voice Game saved."));
    c->Timer1_Timer();
    c->menupos = 5;
    EXPECT_THROW(key(13), ProgramEnd);
    // A change after the save (a cheat code on the grid) asks again; Shift+Enter leaves.
    c->menunum = 0;
    EXPECT_TRUE(has(key(192, 1), "voice 100 coins given"));
    c->openmenu(1);
    c->menupos = 5;
    EXPECT_TRUE(has(key(13), "voice Hold shift and press enter to confirm leaving without saving the current game."));
    EXPECT_THROW(key(13, 1), ProgramEnd);
}

} // namespace
