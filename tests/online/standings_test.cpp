// Standings and achievements from hostile servers, where a transcript would be all noise:
// the score kept, and lists of levels that are short, long or wild.

#include "connected.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tw;
using tw::testing::Connected;

namespace {

struct Standings : Connected<> {
    std::string numbers(int n, const std::string& each) {
        std::string s;
        for (int i = 0; i < n; ++i) s += each + "\r";
        return s;
    }
};

} // namespace

TEST_F(Standings, TheScoreIsKeptAsAWholeNumberWhateverCameForIt) {
    struct Case { const char* field; double score; };
    for (auto c : {Case{"1200", 1200}, Case{"12.9", 12}, Case{"lots", 0}, Case{"-40", -40},
                   Case{"99999999999999", INT_MAX}, Case{"", 0}}) {
        arrive(std::string("*SCORE*") + c.field + "\r3\r0\r\n");
        ASSERT_GT(client.world.score.size(), 1u);
        EXPECT_EQ(client.world.score[1], c.score) << c.field;
    }
}

TEST_F(Standings, AListOfLevelsIsReadForTwoHundredNumbersExactly) {
    struct Case { std::string fields; int first, last; };
    for (const auto& c : {Case{numbers(3, "4"), 4, 0}, Case{numbers(250, "6"), 6, 6},
                          Case{numbers(200, "99999999999"), INT_MAX, INT_MAX}, Case{"", 0, 0},
                          Case{numbers(200, "-3"), -3, -3}}) {
        client.achieved.assign(400, 9); // a longer list of old levels is cut back
        arrive("*ACHLIST*" + c.fields + "\n");
        ASSERT_EQ(client.achieved.size(), 201u) << c.fields.size();
        EXPECT_EQ(client.achieved[1], c.first) << c.fields.size();
        EXPECT_EQ(client.achieved[200], c.last) << c.fields.size();
        EXPECT_EQ(client.menunum, 20);
    }
}
