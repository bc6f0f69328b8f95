// The bracket language of requirement and reward strings.

#include "fixture.h"
#include "game/joblang.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tw {
namespace {

// nextbracket returns the text between the leading "[" and the next "]" and cuts that bracket off
// the front of the string, so a loop can walk a requirement string until it is empty:
// "[T=3][TIMEx1.5]" gives "T=3" and leaves "[TIMEx1.5]", then gives "TIMEx1.5" and leaves "".
TEST(Nextbracket, TakesOneBracketAtATime) {
    std::string r = "[T=3][TIMEx1.5]";
    EXPECT_EQ(nextbracket(r), "T=3");
    EXPECT_EQ(r, "[TIMEx1.5]");
    EXPECT_EQ(nextbracket(r), "TIMEx1.5");
    EXPECT_EQ(r, "");
    // An empty bracket gives an empty body but still uses up its two characters, so a walk over
    // "[]" ends.
    std::string empty = "[]";
    EXPECT_EQ(nextbracket(empty), "");
    EXPECT_EQ(empty, "");
    // A broken entry without "]" still ends the walk instead of spinning.
    std::string broken = "[ROCKx3";
    EXPECT_EQ(nextbracket(broken), "ROCKx3");
    EXPECT_EQ(broken, "");
}

// val reads only the number at the front. Leading spaces are skipped, and a second dot or any
// other character stops the read: "1.2.3" gives 1.2, "2-3" gives 2 and "1.25]" gives 1.25. Text
// with no number, including the empty string, reads 0.
TEST(Val, LeadingNumberRule) {
    struct Case {
        const char* text;
        double v;
    };
    for (auto c : {Case{"2-3", 2}, Case{"4.1", 4.1}, Case{"0.25", 0.25}, Case{"1.25]", 1.25}, Case{" 5 ", 5},
                   Case{"-8", -8}, Case{".1", 0.1}, Case{"1.2.3", 1.2}, Case{"abc", 0}, Case{"", 0}, Case{"7x", 7}})
        EXPECT_EQ(val(c.text), c.v) << c.text;
}

// Only the first lower-case x splits the code from the amount. "WAX" therefore stays a whole code
// with amount 1, and "AxBx2" gives code "A" with the amount text "Bx2", which reads 0. An "n"
// right after the x negates the amount, so "ROCKxn3" gives -3, and "ROCKx3-5" gives 3 by the
// leading-number rule.
TEST(Splitamount, FirstLowerCaseXSplitsAndNNegates) {
    struct Case {
        const char* body;
        const char* code;
        double amount;
    };
    for (auto c : {Case{"ROCKx3-5", "ROCK", 3}, Case{"STRAW", "STRAW", 1}, Case{"COINx100", "COIN", 100},
                   Case{"ROCKxn3", "ROCK", -3}, Case{"WAX", "WAX", 1}, Case{"S.HAMMERx2", "S.HAMMER", 2},
                   Case{"AxBx2", "A", 0}, Case{"ENERGYx25", "ENERGY", 25}, Case{"SPEEDx0.5", "SPEED", 0.5}}) {
        // With no x, amountvalue gives 1, as "STRAW" shows; otherwise it reads the number after
        // the x.
        Split sp = splitamount(c.body);
        EXPECT_EQ(sp.code, c.code) << c.body;
        EXPECT_EQ(amountvalue(sp), c.amount) << c.body;
    }
}

// The list is split at "/" and each entry must match the tile code exactly, so 4 misses
// "2/4.1/14.3" and 14 misses it too. A plain "0" also accepts tall grass (0.1), but "0.1" does not
// accept bare grass (0).
TEST(Terrainmatch, ListsAndGrass) {
    struct Case {
        const char* list;
        double code;
        bool match;
    };
    for (auto c : {Case{"2/4.1/14.3", 2, true}, Case{"2/4.1/14.3", 4.1, true}, Case{"2/4.1/14.3", 14.3, true},
                   Case{"2/4.1/14.3", 4, false}, Case{"2/4.1/14.3", 14, false}, Case{"0", 0, true},
                   Case{"0", 0.1, true}, Case{"0.1", 0, false}, Case{"0.1", 0.1, true}, Case{"1/2/3/4", 4, false},
                   Case{"19/19.1/19.2", 19.3, false}, Case{"30", 30, true}})
        EXPECT_EQ(terrainmatch(c.list, TileCode::of(c.code)), c.match) << c.list << " on " << c.code;
}

// codeof must give the same TileCode as reading the text with val and converting the result, even
// for broken texts such as "abc", "4." or "7x".
TEST(Codeof, ReadsCodesAsTheLeadingNumberRuleDoes) {
    for (const char* text : {"0", "0.1", "4.1", "14.3", "30", "19.2]", "8/8.1", "4.15", "4.", "1.2.3", ".5", "abc", "",
                             "123456789", "-3", "7x"})
        EXPECT_EQ(codeof(text), TileCode::of(val(text))) << text;
    // A number far past any code (a broken job string) is held, not wrapped round.
    const std::string huge = "14444444444444444444444444444444444444";
    // A value far above the largest code is clamped to TileCode::farthest.
    EXPECT_EQ(codeof(huge), TileCode::of(TileCode::farthest));
    // On the negative side the clamp stops at -1000000000 tenths.
    EXPECT_EQ(codeof("-" + huge).tenths, -1000000000);
    // NaN has no code and maps to a default-constructed TileCode.
    EXPECT_EQ(TileCode::of(std::nan("")), TileCode{});
}

// Only the first bracket of the requirement string is compared with s.stage. A stage below the
// bracket's number fails (98 for "STAGE=99", 3 for "STAGE=4") and the number itself passes. Job 3
// begins with a terrain bracket and passes even at stage 0.
TEST(Stagecheck, FirstStageBracketAgainstTheStage) {
    GameState s = test::testworld();
    // Job columns are 1-based, so they are grown to hold index 3 before s.jobs claims three rows.
    s.growjobs(3);
    s.jobs = 3;
    s.requires_[1] = "[STAGE=99]";
    s.requires_[2] = "[STAGE=4][T=0][TIMEx15]";
    s.requires_[3] = "[T=0][TIMEx1]";
    struct Case {
        int stage, job;
        bool ok;
    };
    for (auto c : {Case{1, 1, false}, Case{98, 1, false}, Case{99, 1, true}, Case{3, 2, false}, Case{4, 2, true},
                   Case{0, 3, true}}) {
        s.stage = c.stage;
        EXPECT_EQ(stagecheck(s, c.job), c.ok) << "stage " << c.stage << " job " << c.job;
    }
}

// taskseconds turns minutes into whole seconds: 1.25 gives 75 and 7.5 gives 450. 0.05 must give
// exactly 3, even though 0.05 has no exact binary form.
TEST(Taskseconds, MinutesToWholeSeconds) {
    struct Case {
        const char* text;
        int seconds;
    };
    for (auto c : {Case{"0.05", 3}, Case{"0.25", 15}, Case{"1.25", 75}, Case{"7.5", 450}, Case{"3.25", 195},
                   Case{"1.75", 105}, Case{"30", 1800}})
        EXPECT_EQ(taskseconds(val(c.text)), c.seconds) << c.text;
}

} // namespace
} // namespace tw
