// A new player's first online hour end to end, with the real client and the real server
// on loopback: the server chosen by its address in the menu, an account made there with
// an invite code, the set-up, a job, the password changed, a log-out and a log-in that
// repeats no old report, and the reason heard when the account logs in elsewhere and
// when the server stops.

#include "harness.h"

using namespace twe2e;

namespace {

// Nickname, two perks and a fault, each saved with Shift+Enter.
const std::string setup = keys::setup("Newbie");
// The story skipped, the first plot chosen in My plots.
using keys::travel;
// One step left onto grass, the job with "rocks" in its name taken.
using keys::digrocks;
// Escape to the main menu, Exit: "*END*" goes to the server.
using keys::leave;
// From the title into the Multiplayer menu (on Connect).
const char* multiplayer = "seed 1\nkey 13 0\nkey 40 0\nkey 13 0\n";

int count(const std::vector<std::string>& lines, const std::string& start) {
    int n = 0;
    for (auto& l : lines) n += l.rfind(start, 0) == 0;
    return n;
}

} // namespace

TEST(AccountE2E, ANewPlayerChoosesTheServerMakesAnAccountPlaysAndHearsWhyTheSessionEnds) {
    Server server;
    server.options = {"--signup", "invite"};
    const std::vector<std::string> codes = server.invite(1);
    ASSERT_EQ(codes.size(), 1u);
    server.start();
    const std::string address = server.url.substr(std::string("http://").size(), server.url.size() - 8);

    // A new player: no account name, no server; only real connections to what the menu chooses.
    Player newbie("");
    newbie.network = true;
    std::string first = std::string(multiplayer) +
                        // Server: the address typed as host:port.
                        "key 40 0\nkey 13 0\nanswer " + address + "\n" +
                        // Create account: refused without the code, then made with it.
                        "key 40 0\nkey 13 0\nanswer newbie\nanswer first secret\nanswer first secret\nanswer\n" +
                        "key 13 0\nanswer newbie\nanswer first secret\nanswer first secret\nanswer " + codes[0] + "\n" +
                        // Up twice to Connect.
                        "key 38 0\nkey 38 0\nkey 13 0\nanswer first secret\nwait 3\n" + setup + travel + digrocks +
                        "wait 4\nstate\n" + leave;
    auto lines = newbie.play(server.url, first);
    const std::string all = joined(lines);
    EXPECT_GE(find(lines, "say 1 Server " + address + "."), 0) << all;
    int refused = find(lines, "say 1 The account was not created.  " + address + " says: This server makes accounts "
                              "only with an invite code.");
    EXPECT_GE(refused, 0) << all;
    int made = find(lines, "say 1 Account newbie created on " + address + ".", refused);
    ASSERT_GT(made, refused) << all;
    EXPECT_EQ(all.find("first secret"), std::string::npos) << "the password must never be printed";
    EXPECT_GE(find(lines, "send *T2IN*2.7c\\rnewbie\\r", made), 0) << all;
    int welcome = find(lines, "say 0 Connected.  ", made);
    ASSERT_GT(welcome, made) << all;
    int done = find(lines, "say 0 D 5.  The digging for rocks has finished.", welcome);
    ASSERT_GT(done, welcome) << all;
    EXPECT_NE(statefield(lines, "tseq"), "0") << "the job's report came numbered\n" << all;

    // Out and in again, on the server the game kept, with a password changed in the menu
    // first (down three items to Change password, up three back to Connect): the
    // numbering starts afresh, so no old report is asked for or repeated; a new job
    // reports once.
    auto again = newbie.play(server.url, std::string(multiplayer) +
                                              "key 40 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer first secret\n"
                                              "answer second secret\nanswer second secret\n"
                                              "key 38 0\nkey 38 0\nkey 38 0\nkey 13 0\nanswer second secret\nwait 3\n" +
                                              travel + digrocks + "wait 4\nstate\n" + leave);
    const std::string all2 = joined(again);
    EXPECT_GE(find(again, "say 1 Password changed."), 0) << all2;
    EXPECT_EQ(all2.find("secret"), std::string::npos) << "no password is ever printed";
    EXPECT_GE(find(again, "say 0 Connected.  "), 0) << all2;
    EXPECT_LT(find(again, "send *T*"), 0) << all2;
    EXPECT_EQ(count(again, "say 0 D 5.  The digging for rocks has finished."), 1) << all2;

    // The same account from another computer ends the first session with its reason; then
    // the server stops, and the second one hears why too.
    Player elsewhere("newbie");
    std::vector<std::string> second;
    bool stopped = false;
    auto third = newbie.play(server.url,
                             std::string(multiplayer) + "key 13 0\nanswer second secret\n" + travel + "wait 30\n",
                             [&](const std::string& l) {
                                 if (l.rfind("say 0 You are overseeing the plot: ", 0) == 0 && second.empty())
                                     second = elsewhere.play(server.url,
                                                             login("second secret") + travel + "wait 30\n",
                                                             [&](const std::string& l2) {
                                                                 if (!stopped &&
                                                                     l2.rfind("say 0 You are overseeing the plot: ", 0) == 0) {
                                                                     server.stop();
                                                                     stopped = true;
                                                                 }
                                                                 return true;
                                                             });
                                 return true;
                             });
    const std::string all3 = joined(third), all4 = joined(second);
    ASSERT_TRUE(stopped) << all3 << all4;
    EXPECT_GE(find(third, "say 0 Your account was opened on another computer.  You have been disconnected from the "
                          "server."),
              0)
        << all3;
    EXPECT_GE(find(second, "say 0 The server is shutting down for maintenance.  You have been disconnected from the "
                           "server."),
              0)
        << all4;
}
