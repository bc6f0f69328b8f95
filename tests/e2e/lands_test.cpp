// Lands end to end: real headless clients (--service) against the real server: a
// rival raids two lands and sends a cart from the job menu and the lands menu while
// their owners oversee them; a new plot is settled. The troops and goods are written
// into the server's store between two runs.

#include "harness.h"

#include "../server/harness.h"
#include "../server/landstore.h"

#include <atomic>
#include <thread>

using namespace twe2e;

namespace {

// My plots: the first plot; the log-in chain runs by itself; then the grid.
using keys::travel;
const std::string leave = std::string("state\n") + keys::leave;

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

/// Typing a word in a list narrows it to the entries that contain it.
static std::string typed(const std::string& word) {
    std::string out;
    for (char c : word) out += "key " + std::to_string(int(c)) + " 0\n";
    return out;
}

TEST(OnlineLands, RaidsOnADefendedAndAnUndefendedLandAndACartAreHeardByTheirOwners) {
    twtest::TempDir dir;
    for (const char* n : {"anna", "bob", "carol"}) twtest::adduser(dir.path, n, "pw");
    auto server = std::make_unique<twtest::Server>(dir.path, 20);
    for (const auto& [account, nick] :
         std::vector<std::pair<std::string, std::string>>{{"anna", "Anna"}, {"bob", "Bob"}, {"carol", "Carol"}}) {
        auto g = twtest::newplayer(*server, account, "pw", nick);
        g->send("*END*\n");
        ASSERT_TRUE(g->closedby());
    }
    ASSERT_EQ(server->stop(SIGTERM), 0);
    twtest::armies(dir.path, "anna", "carol");
    server = std::make_unique<twtest::Server>(dir.path, 20);
    const std::string url = "http://127.0.0.1:" + std::to_string(server->service) + "/";

    // Bob and Carol oversee their homesteads for a while; Anna starts once both are in.
    Player anna("anna"), bob("bob"), carol("carol");
    const std::string watch = login("pw") + travel + "state\nwait 25\n" + leave;
    // On her storehouse Anna narrows the jobs to one word, takes the land action, and
    // picks a land from the list (her own first, then Bob, then Carol): a pikeman
    // against Carol, a knight against Bob, then a cart of 10 rocks to Bob.
    auto action = [](const std::string& word, int downs) {
        std::string s = "key 13 0\n" + typed(word) + "key 40 0\nkey 13 0\nwait 2\n";
        for (int i = 0; i < downs; ++i) s += "key 40 0\n";
        return s + "key 13 1\n";
    };
    const std::string annas = login("pw") + travel + action("PIKEMAN", 3) + "wait 2\n" + action("KNIGHT", 2) +
                              "wait 2\n" + action("SUPPLIES", 2) + typed("ROCK") + "key 40 0\nkey 13 0\nanswer 10\n" +
                              "wait 10\n" + leave;
    std::atomic<bool> bobin{false}, carolin{false};
    auto ready = [](std::atomic<bool>& flag) {
        return [&flag](const std::string& l) {
            if (l.rfind("state ", 0) == 0) flag = true;
            return true;
        };
    };
    std::vector<std::string> a, b, c;
    std::thread tb([&] { b = bob.play(url, watch, ready(bobin)); });
    std::thread tc([&] { c = carol.play(url, watch, ready(carolin)); });
    for (double end = twtest::now() + 40; !(bobin && carolin) && twtest::now() < end;) usleep(50000);
    a = anna.play(url, annas);
    tb.join();
    tc.join();
    const std::string all = "--- Anna\n" + joined(a) + "--- Bob\n" + joined(b) + "--- Carol\n" + joined(c);
    ASSERT_TRUE(bobin && carolin) << all;

    // Anna's menus sent the attacks and the cart, and she heard how each went.
    EXPECT_GE(find(a, "send *ATTACK*Homestead of Carol\\r1\\r5\\r5\\r1\\r"), 0) << all;
    EXPECT_GE(find(a, "send *ATTACK*Homestead of Bob\\r2\\r5\\r5\\r1\\r"), 0) << all;
    EXPECT_GE(find(a, "send *CART*Homestead of Bob\\rROCK\\r10\\r5\\r5\\r1\\r"), 0) << all;
    EXPECT_TRUE(has(a, "say 0 Your pikeman was driven off by the defenses of Homestead of Carol and taken prisoner.")) << all;
    EXPECT_GE(find(a, "say 0 Your knight raided Homestead of Bob and carried back 25 rocks."), 0) << all;
    EXPECT_TRUE(has(a, "say 0 Your cart has reached Homestead of Bob with 10 rocks.")) << all;
    EXPECT_NE(statefield(a, "inventory").find("ROCK 65"), std::string::npos) << "50 + 25 - 10\n" << all;

    // Each owner heard what befell their land, and their inventory followed.
    EXPECT_TRUE(has(c, "say 0 A pikeman sent by Anna was driven off by the defenses of Homestead.")) << all;
    EXPECT_TRUE(has(b, "say 0 A knight sent by Anna raided Homestead and carried off 25 rocks.")) << all;
    EXPECT_TRUE(has(b, "say 0 A cart from Anna has arrived at Homestead with 10 rocks.")) << all;
    EXPECT_NE(statefield(b, "inventory").find("ROCK 185"), std::string::npos) << all;
    EXPECT_NE(statefield(c, "inventory").find("ROCK 200"), std::string::npos) << all;
    // The counters of the changes matched what each client applied: no resynchronisation.
    for (const auto& lines : {a, b, c})
        for (const std::string& l : lines) EXPECT_EQ(l.find("send *REPORT*"), std::string::npos) << l << "\n" << all;
}

TEST(OnlineLands, SettlingFromTheJobMenuFoundsAPlotThePlayerCanTravelTo) {
    twtest::TempDir dir;
    twtest::adduser(dir.path, "anna", "pw");
    auto server = std::make_unique<twtest::Server>(dir.path, 20);
    {
        auto g = twtest::newplayer(*server, "anna", "pw", "Anna");
        g->send("*END*\n");
        ASSERT_TRUE(g->closedby());
    }
    ASSERT_EQ(server->stop(SIGTERM), 0);
    twtest::edit(dir.path, [](twtest::PlayerRecord& r) {
        for (const auto& [code, n] : std::vector<std::pair<const char*, double>>{
                 {"LUMBER", 4}, {"BRICK", 2}, {"CART", 1}, {"HORSE", 1}, {"S.HAMMER", 2}, {"SHINGLES", 2}})
            twtest::give(r, code, n);
    });
    server = std::make_unique<twtest::Server>(dir.path, 20);
    const std::string url = "http://127.0.0.1:" + std::to_string(server->service) + "/";

    // On the storehouse: the jobs narrowed to "settle", the one found taken, the name
    // given; then the plot list (P), the second plot chosen.
    Player anna("anna");
    const std::string script = login("pw") + travel +
                               "key 13 0\nkey 83 0\nkey 69 0\nkey 84 0\nkey 84 0\nkey 76 0\nkey 69 0\nkey 40 0\nkey 13 0\n"
                               "answer Riverside\nwait 2\nstate\nkey 80 0\nwait 2\nkey 40 0\nkey 40 0\nkey 13 0\nwait 3\n" +
                               leave;
    auto lines = anna.play(url, script);
    const std::string all = joined(lines);
    int sent = find(lines, "send *SETTLE*Riverside\\r5\\r5\\r1\\r");
    ASSERT_GE(sent, 0) << all;
    EXPECT_GT(find(lines, "say 0 A storehouse has been built on a new plot of land.", sent), sent) << all;
    EXPECT_GT(find(lines, "send *TRAVEL*Riverside", sent), sent) << all;
    EXPECT_EQ(statefield(lines, "plots"), "2") << all;
    EXPECT_EQ(statefield(lines, "syncplot"), "Riverside") << all;
    EXPECT_NE(statefield(lines, "inventory"), "") << "the new plot's own starting supplies\n" << all;
}
