// The world's tag table: every tag once, and the requests about a place on a plot
// refused with the same sentence while no plot is overseen, the table's own refusal
// and the handlers' alike.

#include "harness.h"
#include "outboxes.h"

#include "server/world/world.h"

#include <gtest/gtest.h>

#include <set>

using namespace tw;
using namespace tw::server;
using namespace tw::wire;

namespace {

TEST(Routes, EveryTagOnceAndUnknownTagsHaveNoRoute) {
    std::set<std::string_view> seen;
    for (const char* tag : {"PLIST", "TRAVEL", "SYNC", "ITEMS", "ITEMS2", "TASKS", "TASKS2", "SALES", "STORE", "MALL",
                            "BUY", "QUESTS", "MSGS", "TT", "EAT", "PAF", "LAND", "PROT", "ATTACK", "CART", "SETTLE",
                            "SCORE", "DON", "ACHLIST", "WHOO", "SAY", "REPORT", "END", "T"}) {
        const World::Route* r = World::route(tag);
        ASSERT_NE(r, nullptr) << tag;
        EXPECT_EQ(r->tag, tag);
        EXPECT_TRUE(seen.insert(r->tag).second) << tag;
    }
    // The greeting and the set-up are no messages of a playing session.
    for (const char* tag : {"T2IN", "SETUP", "", "tt", "TT2", "PLOT"}) EXPECT_EQ(World::route(tag), nullptr) << tag;
}

TEST(Routes, RequestsAboutAPlaceWithNoPlotOverseenAreRefusedWithOneSentence) {
    twtest::TempDir dir;
    std::unique_ptr<tw::server::Store> store = openstore("", dir.path);
    twtest::Recorder out;
    World world(*store, out, [](const std::string&, const std::string&) { return true; }, 7);
    world.makeplayer("alice", "Alice", 1, 2, 3);
    world.opensession(1);
    world.receive(1, parseline("*T2IN*2.7c\ralice\r0\r0\r0\rgood\r"));
    // Well formed, each but for the plot: the same sentence, then the numbers.
    for (const char* line : {"*PROT*", "*ATTACK*Anyland\r1\r5\r5\r1\r", "*CART*Anyland\rR.FISH\r1\r5\r5\r1\r",
                             "*SETTLE*Newland\r5\r5\r1\r", "*TT*Chop down a tree\r5\r5\r1\r", "*BUY*R.FISH\r5\r",
                             "*STORE*R.FISH\r5\r5\r10\r1\r"}) {
        out.got[1].clear();
        world.receive(1, parseline(line));
        ASSERT_EQ(out.got[1].size(), 2u) << line;
        EXPECT_EQ(out.got[1][0].tag, "SSAYS") << line;
        ASSERT_EQ(out.got[1][0].fields.size(), 1u) << line;
        EXPECT_EQ(out.got[1][0].fields[0], "Choose a plot to oversee first.") << line;
        EXPECT_EQ(out.got[1][1].tag, "UPD") << line;
    }
    // A tag the table does not know is ignored.
    out.got[1].clear();
    world.receive(1, parseline("*NOSUCH*1\r"));
    EXPECT_TRUE(out.got[1].empty());
}

} // namespace
