/*
 * Checks the achievement tables and the menu built from them. achievementitem and achievementtitle
 * map a number to an item code and a title, and achievementname joins those with a level into one
 * entry sentence. achievemententries walks a list of earned levels to produce the menu lines,
 * optionally narrowed by a search string.
 */
#include "game/names/achievements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tw;

// Numbers 1 through 137 are filled, while 138, 0 and -7 give an empty item and title;
// achievementname still builds the full sentence around the blanks instead of failing.
TEST(Achievements, TheTableRunsFromAppleCoreToCowardlyLionWithNothingPastIt) {
    struct Case { int z; const char* item; const char* title; const char* entry; };
    for (auto c : {Case{1, "APPLE", "Apple core", "Achievement: Apple core level 2.  (Earned by collecting apples)"},
                   Case{39, "COIN", "Money bags", "Achievement: Money bags level 2.  (Earned by collecting coins)"},
                   Case{136, "WOOL", "Itchy", "Achievement: Itchy level 2.  (Earned by collecting wool)"},
                   Case{137, "FUR", "Cowardly lion", "Achievement: Cowardly lion level 2.  (Earned by collecting furs)"},
                   Case{138, "", "", "Achievement:  level 2.  (Earned by collecting )"},
                   Case{0, "", "", "Achievement:  level 2.  (Earned by collecting )"},
                   Case{-7, "", "", "Achievement:  level 2.  (Earned by collecting )"}}) {
        EXPECT_EQ(achievementitem(c.z), c.item) << c.z;
        EXPECT_EQ(achievementtitle(c.z), c.title) << c.z;
        EXPECT_EQ(achievementname(c.z, 2), c.entry) << c.z;
    }
}

TEST(Achievements, EveryTitledOneHasAnItemWithASpokenName) {
    // achievementtitles bounds the titled numbers, so each number from 1 to that count must have a
    // title and an item whose name the item table can speak.
    for (int z = 1; z <= achievementtitles; ++z) {
        EXPECT_FALSE(achievementtitle(z).empty()) << z;
        // An item the name table lacks would end an entry on "(Earned by collecting )".
        EXPECT_EQ(achievementname(z, 1).find("collecting )"), std::string::npos) << z << " " << achievementitem(z);
    }
}

TEST(Achievements, TheMenuListsLevelsAboveZeroInOrderAndASearchNarrowsThem) {
    // 201 slots make index 200 exist; a level there has no title, which shows the menu still lists
    // numbers past the table and fills the gaps with blanks.
    std::vector<int> achieved(201);
    EXPECT_TRUE(achievemententries(achieved, "").empty());
    achieved[39] = 2;
    achieved[1] = 1;
    // A negative level is skipped just like zero, so only levels above zero produce lines.
    achieved[5] = -5;
    achieved[200] = 7;
    const std::vector<std::string> all = {
        "Achievement: Apple core level 1.  (Earned by collecting apples)",
        "Achievement: Money bags level 2.  (Earned by collecting coins)",
        "Achievement:  level 7.  (Earned by collecting )",
    };
    EXPECT_EQ(achievemententries(achieved, ""), all);
    // The search is upper-case yet finds "Money bags", so matching does not depend on the case of
    // the title as written.
    EXPECT_EQ(achievemententries(achieved, "MONEY"), std::vector<std::string>{all[1]});
    EXPECT_TRUE(achievemententries(achieved, "ZZ").empty());
    // A list shorter than the numbers is read as far as it goes.
    EXPECT_EQ(achievemententries(std::vector<int>{0, 3}, "").size(), 1u);
}
