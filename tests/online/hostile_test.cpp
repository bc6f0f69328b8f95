// What a hostile or broken server can send the client: lines taken off a buffer that
// grows while they are handled, fields with no end, long lists of kept messages, lists
// before any plot, and speed-ups of any size.

#include "connected.h"
#include "wire/fields.h"
#include "wire/lines.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tw;
using namespace tw::wire;
using tw::testing::Connected;
using tw::testing::ProgramFolder;

TEST(LineReader, LinesComeWholeAndInOrderWhileMoreArrivesBetweenThem) {
    LineReader in;
    std::string line;
    in.feed("*A*1\r\n*B*");
    ASSERT_TRUE(in.next(line));
    EXPECT_EQ(line, "*A*1\r");
    EXPECT_FALSE(in.next(line));
    EXPECT_EQ(in.pending(), 3u);
    // An arrival in the middle of handling (a handler that waits) joins the tail.
    in.feed("2\r\n\n*C*");
    in.feed("3\n");
    for (const char* want : {"*B*2\r", "", "*C*3"}) {
        ASSERT_TRUE(in.next(line)) << want;
        EXPECT_EQ(line, want);
    }
    EXPECT_FALSE(in.next(line));
    EXPECT_EQ(in.pending(), 0u);
    in.feed("*D*");
    in.clear();
    in.feed("\n");
    ASSERT_TRUE(in.next(line));
    EXPECT_EQ(line, "");
}

TEST(Fields, ATailWithoutAnEndIsNoFieldHoweverOftenItIsRead) {
    Fields f("12\r" + std::string(1000, 'x'));
    EXPECT_TRUE(f.more());
    EXPECT_EQ(f.whole(), 12);
    EXPECT_FALSE(f.more());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.text(), "");
    EXPECT_FALSE(f.more());
}

namespace {

struct Hostile : Connected<> {
};

} // namespace

TEST_F(Hostile, KeptMessagesBeforeAnyPlotEndOnAnEmptyPlotName) {
    arrive("*MSGS*1\rA goblin was seen.\r0\r\n");
    EXPECT_EQ(client.lastsaid, "You are overseeing the plot: .  Check game history for 1 missed message.");
    EXPECT_EQ(client.review[1], "A goblin was seen.");
}

TEST_F(Hostile, ALongListOfKeptMessagesLeavesTheNewestInTheHistoryAndCountsWhatCame) {
    client.world.growplots(1);
    client.world.plotname[1] = "Riverside";
    std::string list;
    for (int i = 1; i <= 1500; ++i) list += "note " + std::to_string(i) + "\r";
    // The list says more than it holds; an empty text is counted but not kept.
    arrive("*MSGS*5000\r" + list + "\r\n");
    EXPECT_EQ(client.review[1], "note 1500");
    EXPECT_EQ(client.review[999], "note 502");
    EXPECT_EQ(client.online.missedmsgs, 1501);
    EXPECT_EQ(client.lastsaid, "You are overseeing the plot: Riverside.  Check game history for 1501 missed messages.");
}

TEST_F(Hostile, ASpeedUpOfAnySizeLeavesRunningTasksBetweenOneSecondAndTheLargest) {
    struct Case { const char* seconds; int before, after; };
    for (auto c : {Case{"5", 100, 95}, Case{"500", 100, 1}, Case{"2.5", 100, 97}, Case{"-30", 100, 130},
                   Case{"99999999999999999999", 100, 1},
                   Case{"-99999999999999999999", 100, INT_MAX}, Case{"-5", INT_MAX - 2, INT_MAX},
                   Case{"nan", 100, 100}, Case{"5", 0, 0}}) {
        client.world.growtasks(1);
        client.world.tasks = 1;
        client.world.tasktime[1] = c.before;
        arrive(std::string("*PERFORM*SPEED\r") + c.seconds + "\r\n");
        EXPECT_EQ(client.world.tasktime[1], c.after) << c.seconds << " from " << c.before;
    }
}

TEST(Nesting, AStoryWithEveryPacketPilesUpOnlyAFewWaits) {
    // Each story waits for the player, and the next packet arrives during the wait: with
    // a story in each of many packets the waits would nest until the stack ran out.
    ProgramFolder folder;
    std::ostringstream out;
    std::string script;
    for (int i = 0; i < 100000; ++i) script += "net *STORY*2\\r\\n\n";
    HeadlessPlatform platform{script, folder.path, out};
    Client client{platform, folder.path};
    client.world.connected = 2;
    bool ended = false;
    try {
        client.online.Winsock1_DataArrival("*STORY*2\r\n");
    } catch (const ProgramEnd&) {
        ended = true; // the script ran out while a story still waited, as it should
    }
    EXPECT_TRUE(ended);
}
