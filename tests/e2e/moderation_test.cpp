// Moderation end to end: real clients, headless with --service, against the real server
// on loopback. A moderator (made one with the server's role command) mutes, kicks and
// bans a player who hears each; the ban outlives a restart; a report waits for the
// moderator who logs in later; an ignore hides one player from one listener only.

#include "harness.h"

#include <algorithm>
#include <thread>

using namespace twe2e;

namespace {

// Nickname NAME, two perks and a fault, confirmed; the story skipped; the first plot
// chosen in My plots, so the grid (where the chat key works) is open.
using keys::setupandtravel;

// A player set up before: the story skipped, the first plot chosen.
const char* const back = keys::travel;

using keys::chat;

using keys::leave;

// The message history read from its newest entry on.
const char* history = "key 221 0\nkey 221 0\nkey 221 0\nkey 221 0\n";

bool heard(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind("say ", 0) == 0 && l.find(part) != std::string::npos; });
}

void role(const Server& server, const std::string& name, const std::string& r) {
    const std::string cmd = std::string("'") + TW_SERVER_BIN + "' role " + name + " " + r + " --data '" +
                            server.data.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(runwith(cmd, ""), 0) << cmd;
}

} // namespace

TEST(OnlineModeration, AModeratorMutesKicksAndBansAPlayerWhoHearsEachAndTheBanOutlivesARestart) {
    Server server;
    for (const char* n : {"mona", "bob"}) server.adduser(n, "pw");
    role(server, "mona", "moderator");
    server.start();
    Player mona("mona"), bob("bob");

    // Both are on the grid after about eight seconds. Bob speaks once muted; the kick
    // comes a few seconds later and ends his run.
    const std::string monas = login("pw") + setupandtravel("Mona") + "wait 3\n" + chat("/mute bob 5 shouting") +
                              "wait 6\n" + chat("/kick bob calm down") + "wait 3\n" + leave;
    const std::string bobs = login("pw") + setupandtravel("Bob") + "wait 6\n" + chat("can anyone hear me") + "wait 12\n";
    std::vector<std::string> m, b;
    std::thread tm([&] { m = mona.play(server.url, monas); });
    std::thread tb([&] { b = bob.play(server.url, bobs); });
    tm.join();
    tb.join();
    std::string all = "--- Mona\n" + joined(m) + "--- Bob\n" + joined(b);
    EXPECT_TRUE(heard(m, "Bob is muted for 5 minutes.")) << all;
    EXPECT_TRUE(heard(b, "A moderator muted you for 5 minutes: nobody hears your chat lines. Reason: shouting.")) << all;
    EXPECT_TRUE(heard(b, "You are muted for 5 more minutes")) << all;
    EXPECT_FALSE(heard(m, "can anyone hear me")) << all;
    EXPECT_TRUE(heard(m, "You removed Bob from the server.")) << all;
    EXPECT_TRUE(heard(b, "A moderator removed you from the server. Reason: calm down.")) << all;
    EXPECT_TRUE(heard(b, "You have been disconnected from the server.")) << all;

    // Bob comes back and is banned while he plays.
    const std::string monas2 = login("pw") + back + "wait 4\n" + chat("/ban bob 2 cheating") + "wait 3\n" + leave;
    const std::string bobs2 = login("pw") + back + "wait 10\n";
    std::thread tm2([&] { m = mona.play(server.url, monas2); });
    std::thread tb2([&] { b = bob.play(server.url, bobs2); });
    tm2.join();
    tb2.join();
    all = "--- Mona\n" + joined(m) + "--- Bob\n" + joined(b);
    EXPECT_TRUE(heard(m, "Bob is banned for 2 days.")) << all;
    EXPECT_TRUE(heard(b, "You are banned from this server for 2 more days. Reason: cheating.")) << all;

    // After a restart the greeting refuses him with the time left.
    server.stop();
    server.start();
    b = bob.play(server.url, login("pw") + "wait 4\n");
    all = joined(b);
    EXPECT_TRUE(heard(b, "You are banned from this server for 2 more days. Reason: cheating.")) << all;
    EXPECT_TRUE(heard(b, "You have been disconnected from the server.")) << all;
    EXPECT_FALSE(heard(b, "You are overseeing the plot")) << all;
}

TEST(OnlineModeration, AReportWaitsForTheModeratorAndAnIgnoreHidesOnePlayerFromOneListener) {
    Server server;
    for (const char* n : {"anna", "bob", "carl", "mona"}) server.adduser(n, "pw");
    role(server, "mona", "moderator");
    server.start();
    Player anna("anna"), bob("bob"), carl("carl"), mona("mona");

    // Anna ignores Bob; Bob speaks on the channel; Carl reports him, with no moderator online.
    const std::string annas = login("pw") + setupandtravel("Anna") + "wait 2\n" + chat("/ignore bob") + "wait 10\n" + leave;
    const std::string bobs = login("pw") + setupandtravel("Bob") + "wait 6\n" + chat("hello from bob") + "wait 6\n" + leave;
    const std::string carls = login("pw") + setupandtravel("Carl") + "wait 9\n" + chat("/report bob rude words") +
                              "wait 3\n" + leave;
    std::vector<std::string> a, b, c;
    std::thread ta([&] { a = anna.play(server.url, annas); });
    std::thread tb([&] { b = bob.play(server.url, bobs); });
    std::thread tc([&] { c = carl.play(server.url, carls); });
    ta.join();
    tb.join();
    tc.join();
    std::string all = "--- Anna\n" + joined(a) + "--- Bob\n" + joined(b) + "--- Carl\n" + joined(c);
    EXPECT_TRUE(heard(a, "You no longer hear Bob.")) << all;
    EXPECT_TRUE(heard(c, "Bob says.  hello from bob")) << all;
    EXPECT_FALSE(heard(a, "hello from bob")) << all;
    EXPECT_TRUE(heard(c, "Your report about Bob is kept for the next moderator who comes online.")) << all;

    // Mona logs in later and finds the report in her message history.
    const std::vector<std::string> m = mona.play(server.url, login("pw") + setupandtravel("Mona") + history + leave);
    all = joined(m);
    EXPECT_TRUE(heard(m, "Report from Carl about Bob: rude words")) << all;
}
