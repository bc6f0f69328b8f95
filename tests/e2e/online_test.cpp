// Online play end to end: the real client, headless with --service, against the real
// server on loopback. The server's clock runs at 20 ms a tick, so a job of a minute and
// a half finishes in about two seconds.

#include "harness.h"

using namespace twe2e;

namespace {

// Nickname, then two perks and a fault (Right on each line), saved with Shift+Enter,
// and the whole set-up confirmed with Shift+Enter on its third item.
const std::string setup = keys::setup("Anna");

// My plots: the first plot, then the log-in chain runs by itself.
const char* travel = "key 40 0\nkey 13 0\nwait 3\n";

// From the storehouse one step left onto open grass, the jobs there narrowed to the one
// with "rocks" in its name, and that job taken.
using keys::digrocks;

// Escape to the main menu, down to Exit, Enter: "*END*" goes to the server.
using keys::leave;

} // namespace

TEST(Online, ANewPlayerSetsUpPlaysAJobAndFindsItAllAgainOnTheNextLogIn) {
    Server server;
    server.adduser("anna", "correct horse");
    server.start();
    Player anna("anna");

    std::string first = login("correct horse") + "wait 3\n" + setup + "wait 3\n" + "key 32 0\nwait 1\n" + travel +
                        "state\n" + digrocks + "wait 4\nstate\n" +
                        // A counter the server never sent: its next update finds the
                        // difference, and the plot is loaded again.
                        "net *ADD*STICK\\r0\\r987654\\r\\n\nwait 4\nstate\n" + leave;
    auto lines = anna.play(server.url, first);
    const std::string all = joined(lines);

    // The log-in: the account service, then the greeting with the one-time token.
    ASSERT_GE(find(lines, "http zovazeduro/tidewrack2.txt"), 0) << all;
    EXPECT_GE(find(lines, "http ssl/gamein2.php?user=anna&pass=***"), 0) << all;
    EXPECT_EQ(all.find("correct"), std::string::npos) << "the password must never be printed";
    int greet = find(lines, "send *T2IN*2.7c\\ranna\\r0\\r0\\r0\\r");
    ASSERT_GE(greet, 0) << all;
    // The set-up, the welcome and the plot chosen in My plots.
    int setupsent = find(lines, "send *SETUP*Anna\\r1\\r2\\r1\\r", greet);
    ASSERT_GT(setupsent, greet) << all;
    int welcome = find(lines, "say 0 Connected.  ", setupsent);
    ASSERT_GT(welcome, setupsent) << all;
    int overseeing = find(lines, "say 0 You are overseeing the plot: ", welcome);
    ASSERT_GT(overseeing, welcome) << all;
    for (const char* chain : {"send *TRAVEL*", "send *ITEMS*", "send *TASKS*", "send *SALES*", "send *QUESTS*",
                              "send *MSGS*"})
        EXPECT_GT(find(lines, chain, welcome), welcome) << chain << "\n" << all;
    // The job: sent, started by the server, finished by its clock, its rocks added.
    int tt = find(lines, "send *TT*Dig for rocks\\r4\\r5\\r1\\r", overseeing);
    ASSERT_GT(tt, overseeing) << all;
    int started = find(lines, "say 0 Task started.", tt);
    ASSERT_GT(started, tt) << all;
    EXPECT_GT(find(lines, "say 0 D 5.  The digging for rocks has finished.", started), started) << all;
    // The forced difference: reported, the plot asked for again by name.
    int report = find(lines, "send *REPORT*Checkervar fail= Add\\r", started);
    ASSERT_GT(report, started) << all;
    EXPECT_EQ(lines[size_t(report + 1)].rfind("send *SYNC*", 0), 0u) << all;
    EXPECT_NE(statefield(lines, "inventory").find("ROCK "), std::string::npos) << all;
    EXPECT_EQ(statefield(lines, "plots"), "1") << "the plot came back after the resynchronisation\n" << all;
    EXPECT_GE(find(lines, "send *END*", report), 0) << all;
    const std::string plot = statefield(lines, "syncplot");
    const std::string inventory = statefield(lines, "inventory");

    // The next log-in: no set-up, the same plot, the rocks still there.
    auto again = anna.play(server.url, login("correct horse") + "wait 3\nkey 32 0\nwait 1\n" + travel + "state\n" + leave);
    const std::string all2 = joined(again);
    EXPECT_LT(find(again, "say 2 Because this is your first time"), 0) << all2;
    EXPECT_GE(find(again, "say 0 Connected.  "), 0) << all2;
    EXPECT_EQ(statefield(again, "syncplot"), plot) << all2;
    EXPECT_EQ(statefield(again, "inventory"), inventory) << all2;
}

// What the server told surviving a kill, with the task still running: tests/e2e/reconnect_test.cpp,
// where the client comes back by itself.
