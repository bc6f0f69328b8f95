// The text viewer (help topics, the story, the key help) and F1, the key help of the
// place the player is in.

#include "play.h"

using namespace tw;
using twtest::Play;

namespace {

TEST_F(Play, TheViewerReadsSentencesParagraphsAndMarksItsEnds) {
    start();
    c->showstory("First sentence here.  Second one?  Third!\r\n\r\nA new paragraph.\r\n\r\nThe last.");
    EXPECT_EQ(c->lastsaid, "First sentence here.") << "opening reads the first line";
    struct Step {
        int key;
        const char* said; ///< nullptr: the edge sound and nothing said
    };
    for (Step s : {Step{38, nullptr}, Step{40, "Second one?"}, Step{40, "Third!"}, Step{40, "A new paragraph."},
                   Step{33, "First sentence here."}, Step{34, "A new paragraph."}, Step{34, "The last."},
                   Step{40, nullptr}, Step{34, nullptr}, Step{36, "First sentence here."}, Step{33, nullptr},
                   Step{35, "The last."}, Step{33, "A new paragraph."}}) {
        std::string p = key(s.key);
        if (s.said) {
            EXPECT_TRUE(has(p, std::string("voice ") + s.said)) << s.key << "\n" << p;
        } else {
            EXPECT_NE(p.find("sounds/terrain/border.wav"), std::string::npos) << s.key << "\n" << p;
            EXPECT_EQ(p.find("voice"), std::string::npos) << s.key << "\n" << p;
        }
    }
    // Ctrl stops the voice and the text stays; Escape stops it and closes the text.
    EXPECT_TRUE(has(key(17), "voice "));
    EXPECT_TRUE(c->storyopen());
    std::string p = key(27);
    EXPECT_TRUE(has(p, "voice "));
    EXPECT_NE(p.find("previous.wav"), std::string::npos);
    EXPECT_FALSE(c->storyopen());
}

TEST_F(Play, F1SaysTheKeysOfThePlaceOneALine) {
    // The input box's help: opened from the box, closed again, then the box is cancelled.
    start("key 112 0\nkey 40 0\nkey 27 0\nkey 27 0\n");
    newgame();
    auto opens = [&](const std::string& p, const std::string& first, const std::string& line) {
        EXPECT_TRUE(has(p, "voice " + first)) << p;
        EXPECT_NE(p.find("story " + first + "\\n"), std::string::npos) << p;
        EXPECT_NE(p.find("\\n" + line + "\\n"), std::string::npos) << p;
    };
    opens(key(112), "Keys on the plot.", "I: the inventory.");
    EXPECT_TRUE(has(key(40), "voice Arrow keys: move one tile."));
    // F1 in the viewer explains the viewer; Escape goes back to the text it was opened over.
    opens(key(112), "Keys in the text viewer.", "Escape: close the text.");
    EXPECT_TRUE(has(key(27), "voice Arrow keys: move one tile."));
    key(27);
    ASSERT_FALSE(c->storyopen());
    key(32); // all jobs
    opens(key(112), "Keys in the menu.", "Left: what the job needs.  Right: what it gives.");
    key(27);
    c->menunum = 0;
    std::string p = key(192, 1); // the cheat code's input box
    opens(p, "Keys in the input box.", "Enter: accept the answer.");
    EXPECT_TRUE(has(p, "voice Letters, digits and signs: typed, and each one is spoken."));
    EXPECT_TRUE(has(p, "voice Canceled.")) << p;
    EXPECT_FALSE(c->storyopen());
}

} // namespace
