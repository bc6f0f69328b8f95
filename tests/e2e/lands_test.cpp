// Lands end to end: real headless clients (--service) overseeing their plots while a
// rival, speaking the protocol directly, raids them and sends a cart. The troops and
// goods are written into the server's store between two runs.

#include "harness.h"

#include "../server/harness.h"
#include "../server/landstore.h"

#include <atomic>
#include <thread>

using namespace twe2e;

namespace {

// My plots: the first plot; the log-in chain runs by itself; then the grid.
const char* travel = "wait 3\nkey 32 0\nwait 1\nkey 40 0\nkey 13 0\nwait 3\n";
const char* leave = "state\nkey 27 0\nkey 38 0\nkey 13 0\nwait 1\n";

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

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

    // Bob and Carol oversee their homesteads for a while; Anna acts once both are in.
    Player bob("bob"), carol("carol");
    const std::string script = login("pw") + travel + "state\nwait 12\n" + leave;
    std::atomic<bool> bobin{false}, carolin{false};
    auto ready = [](std::atomic<bool>& flag) {
        return [&flag](const std::string& l) {
            if (l.rfind("state ", 0) == 0) flag = true;
            return true;
        };
    };
    std::vector<std::string> b, c;
    std::thread tb([&] { b = bob.play(url, script, ready(bobin)); });
    std::thread tc([&] { c = carol.play(url, script, ready(carolin)); });
    for (double end = twtest::now() + 40; !(bobin && carolin) && twtest::now() < end;) usleep(50000);

    auto anna = twtest::greet(*server, "anna", twtest::login(*server, "anna", "pw"));
    EXPECT_TRUE(anna->expect("WELCOME"));
    twtest::chain(*anna);
    anna->send("*ATTACK*Homestead of Carol\r1\r5\r5\r1\r\n");
    auto lost = anna->expect("SSAYS2");
    anna->send("*ATTACK*Homestead of Bob\r2\r5\r5\r1\r\n");
    auto raid = anna->expect("SSAYS2");
    anna->send("*CART*Homestead of Bob\rROCK\r10\r5\r5\r1\r\n");
    auto arrived = anna->expect("SSAYS2", 15);
    tb.join();
    tc.join();
    const std::string all = "--- Bob\n" + joined(b) + "--- Carol\n" + joined(c);
    ASSERT_TRUE(bobin && carolin) << all;

    ASSERT_TRUE(lost && raid && arrived) << all;
    EXPECT_EQ(lost->fields.at(0), "Your pikeman was driven off by the defenses of Homestead of Carol and taken prisoner.");
    EXPECT_EQ(raid->fields.at(0).rfind("Your knight raided Homestead of Bob and carried back 25 rocks.", 0), 0u);
    EXPECT_EQ(arrived->fields.at(0), "Your cart has reached Homestead of Bob with 10 rocks.");

    // Each owner heard what befell their land, and their inventory followed.
    EXPECT_TRUE(has(c, "say 0 A pikeman sent by Anna was driven off by the defenses of Homestead.")) << all;
    EXPECT_TRUE(has(b, "say 0 A knight sent by Anna raided Homestead and carried off 25 rocks.")) << all;
    EXPECT_TRUE(has(b, "say 0 A cart from Anna has arrived at Homestead with 10 rocks.")) << all;
    EXPECT_NE(statefield(b, "inventory").find("ROCK 185"), std::string::npos) << all;
    EXPECT_NE(statefield(c, "inventory").find("ROCK 200"), std::string::npos) << all;
    // The counters of the changes matched what each client applied: no resynchronisation.
    for (const auto& lines : {b, c})
        for (const std::string& l : lines) EXPECT_EQ(l.find("send *REPORT*"), std::string::npos) << l << "\n" << all;
}
