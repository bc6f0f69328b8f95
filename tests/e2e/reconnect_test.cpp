// A lost connection: the real client, headless with --service, reconnects by itself to
// the real server killed and started again on the same ports; Escape gives up; an END
// the server sends on purpose ends the game with no reconnection.

#include "harness.h"

#include <chrono>
#include <cstdio>

using namespace twe2e;

namespace {

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* lost = "say 0 The connection to the server was lost.  Reconnecting in 1 second.  Press Escape to give up.";

} // namespace

TEST(Reconnect, AServerKilledAndStartedAgainFindsThePlayerBackOnTheirPlotWithTheTaskRunning) {
    // A slow clock: the task must still be running when the server is killed.
    Server server(1000);
    server.adduser("bo", "pw");
    server.start();
    Player bo("bo");
    // On the plot, one step right of the storehouse, a job taken there.
    const std::string script = login("pw") + keys::setupandtravel("Bobby") + keys::digrocks + "wait 2\nstate\n" +
                               "wait 3\nstate\n" + keys::leave;
    int killedat = -1, count = 0;
    double killed = 0, back = 0;
    std::string before; // what the client had been told of when the server died
    auto lines = bo.play(server.url, script, [&](const std::string& l) {
        ++count;
        if (killedat < 0 && l.rfind("state ", 0) == 0 && l.find("Dig for rocks:") != std::string::npos) {
            server.kill9();
            killed = seconds();
            killedat = count;
            before = l;
            server.start(true);
        }
        if (back == 0 && killedat >= 0 && l.rfind("say 0 Reconnected.  You are overseeing the plot: ", 0) == 0)
            back = seconds();
        return true;
    });
    const std::string all = joined(lines);
    ASSERT_GE(killedat, 0) << all;
    ASSERT_GT(back, 0) << "the client did not come back\n" << all;
    std::printf("[ reconnect ] the client was back on its plot %.2f s after the server was killed\n", back - killed);
    RecordProperty("back_on_plot_ms", int((back - killed) * 1000));

    // Said, tried, logged in again with the kept password (never asked for), sent back
    // to its plot without the menu, and said to be back.
    const int said = find(lines, lost, killedat);
    ASSERT_GE(said, killedat) << all;
    const int tried = find(lines, "say 0 Reconnecting, try 1 of 5.", said);
    ASSERT_GT(tried, said) << all;
    EXPECT_GT(find(lines, "http ssl/gamein2.php?user=bo&pass=***", tried), tried) << all;
    EXPECT_LT(find(lines, "inputbox", said), 0) << all;
    EXPECT_EQ(all.find("say 0 You have been disconnected from the server."), std::string::npos) << all;
    const std::string plot = statefield({before}, "syncplot");
    EXPECT_GT(find(lines, "send *TRAVEL*" + plot, tried), tried) << all;
    EXPECT_LT(find(lines, "story ", tried), 0) << "the story is not played again\n" << all;
    // The same plot, the cursor where it was, the task still running, nothing lost.
    EXPECT_EQ(statefield(lines, "syncplot"), plot) << all;
    EXPECT_EQ(statefield(lines, "curx"), statefield({before}, "curx")) << all;
    EXPECT_EQ(statefield(lines, "menunum"), "0") << all;
    EXPECT_EQ(statefield(lines, "tasks").rfind("Dig for rocks:", 0), 0u) << all;
    EXPECT_EQ(statefield(lines, "inventory"), statefield({before}, "inventory")) << all;
}

TEST(Reconnect, EscapeGivesUpAndAnEndFromTheServerIsNotReconnected) {
    Server server;
    server.adduser("sam", "pw");
    server.start();
    Player sam("sam");
    const std::string plot = "state\n";
    auto onplot = [](const std::string& l) { return l.rfind("state ", 0) == 0 && l.find("\"plots\":1") != std::string::npos; };

    // Killed and not started again: a try fails, Escape gives up.
    bool killed = false;
    auto lines = sam.play(server.url, login("pw") + keys::setupandtravel("Sammy") + plot + "wait 2\nkey 27 0\nstate\n",
                          [&](const std::string& l) {
                              if (!killed && onplot(l)) {
                                  server.kill9();
                                  killed = true;
                              }
                              return true;
                          });
    std::string all = joined(lines);
    ASSERT_TRUE(killed) << all;
    const int said = find(lines, lost);
    ASSERT_GE(said, 0) << all;
    const int failed = find(lines, "say 0 The server 127.0.0.1:", said);
    ASSERT_GT(failed, said) << all;
    EXPECT_TRUE(lines[size_t(failed)].ends_with(" could not be reached.  Trying again in 2 seconds.  Press Escape to give up."))
        << all;
    const int gone = find(lines, "say 0 You have been disconnected from the server.", said);
    ASSERT_GT(gone, failed) << all;
    EXPECT_LT(find(lines, "say 0 Reconnecting", gone), 0) << all;
    EXPECT_EQ(statefield(lines, "menunum"), "1") << all;
    EXPECT_EQ(statefield(lines, "plots"), "0") << all;

    // An END the server sent (it stops on purpose): the game ends as it always did.
    server.start();
    bool stopped = false;
    lines = sam.play(server.url, login("pw") + keys::travel + plot + "wait 3\nstate\n", [&](const std::string& l) {
        if (!stopped && onplot(l)) {
            server.stop();
            stopped = true;
        }
        return true;
    });
    all = joined(lines);
    ASSERT_TRUE(stopped) << all;
    const int end = find(lines, "say 0 The server is shutting down for maintenance.  You have been disconnected from the server.");
    ASSERT_GE(end, 0) << all;
    EXPECT_LT(find(lines, "say 0 The connection to the server was lost.", end), 0) << all;
    EXPECT_LT(find(lines, "http ", end), 0) << all;
    EXPECT_EQ(statefield(lines, "menunum"), "1") << all;
}
