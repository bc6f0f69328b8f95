// The real tidewrack-server on loopback, driven by our own small client: the log-in
// over HTTP, the greeting, the log-in chain, play, and what the server does with bad
// clients and a kill -9.

#include "game/nickname.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <map>

using namespace twtest;

namespace {

struct Live : OnEachStore {
    void SetUp() override {
        OnEachStore::SetUp();
        if (IsSkipped()) return;
        adduser(dir.path, "alice", "apple pie");
        adduser(dir.path, "bob", "b0b&=?");
        server = std::make_unique<Server>(dir.path, 20);
    }

    std::unique_ptr<Game> greet(const std::string& account, const std::string& token) {
        return twtest::greet(*server, account, token);
    }
    std::unique_ptr<Game> newplayer(const std::string& account, const std::string& password, const std::string& nick) {
        return twtest::newplayer(*server, account, password, nick);
    }
};

} // namespace

TEST_P(Live, AccountServiceAnswersTheFourRequests) {
    HttpAnswer info = httpget(server->service, "/zovazeduro/tidewrack2.txt", "Host: localhost:8720\r\n");
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.body, "localhost\r\n" + std::to_string(server->game) + "\r\n");
    EXPECT_EQ(httpget(server->service, "/zovazeduro/tidewrack2.txt", "Host: <bad>\r\n").body,
              "127.0.0.1\r\n" + std::to_string(server->game) + "\r\n");
    EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=alice&pass=wrong").body, "0");
    EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=nobody&pass=x").body, "0");
    HttpAnswer ok = httpget(server->service, "/ssl/gamein2.php?user=bob&pass=" + urlencode("b0b&=?"));
    EXPECT_EQ(ok.body, "1");
    EXPECT_FALSE(ok.setcookie.empty());
    EXPECT_FALSE(httpget(server->service, "/").body.empty());
    EXPECT_EQ(httpget(server->service, "/secret.txt").status, 404);

    // An account made, or a password changed, while the server runs counts at once.
    adduser(dir.path, "carol", "first");
    EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=carol&pass=first").body, "1");
    adduser(dir.path, "Carol", "second");
    EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=carol&pass=first").body, "0");
    EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=CAROL&pass=second").body, "1");
}

TEST_P(Live, FromSetUpThroughTheLogInChainToAFinishedJob) {
    auto bob = newplayer("bob", "b0b&=?", "Bobby");
    const std::string token = login(*server, "alice", "apple pie");
    auto g = std::make_unique<Game>(server->game);
    // The question comes alone: nothing follows until the greeting.
    EXPECT_EQ(g->line(), "T2heck?");
    EXPECT_FALSE(g->line(0.3));
    g->send("*T2IN*2.7c\ralice\r0\r0\r0\r" + token + "\r\n");
    ASSERT_TRUE(g->expect("SETUP"));
    for (const char* refused : {"*SETUP*a\r1\r2\r3\r\n", "*SETUP*bobby\r1\r2\r3\r\n", "*SETUP*Alicia\r1\r1\r3\r\n",
                                "*SETUP*Alicia\r1\r2\r10\r\n", "*SETUP*Ali\x01ia\r1\r2\r3\r\n"}) {
        g->send(refused);
        auto err = g->expect("ERR");
        ASSERT_TRUE(err) << refused;
        EXPECT_FALSE(err->fields.at(0).empty());
        EXPECT_TRUE(g->expect("SETUP")) << refused;
    }
    // The nickname rule is the client's own, word for word: two characters are too few
    // however many bytes they take, a letter outside A to Z is named as the reason.
    for (const std::string nick : {"\xc3\x87" "a", "\xc3\x87" "abcdefghijk"}) {
        g->send("*SETUP*" + nick + "\r1\r2\r3\r\n");
        auto err = g->expect("ERR");
        ASSERT_TRUE(err) << nick;
        EXPECT_EQ(err->fields.at(0), tw::nicknameproblem(nick));
        EXPECT_NE(err->fields.at(0), "");
        EXPECT_TRUE(g->expect("SETUP")) << nick;
    }
    g->send("*SETUP*Alicia\r1\r2\r3\r\n");
    auto welcome = g->expect("WELCOME");
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->fields.at(0), "Alicia");
    EXPECT_EQ(welcome->fields.at(2), "500");
    EXPECT_EQ(welcome->fields.at(10), "1");
    EXPECT_EQ(welcome->fields.at(11), "Homestead");
    ASSERT_TRUE(g->expect("PLIST"));

    // Someone else's plot is not for travelling to.
    g->send("*TRAVEL*Elsewhere\r\n");
    EXPECT_TRUE(g->expect("SSAYS"));
    g->send("*TRAVEL*Homestead\r\n");
    auto plot = g->expect("PLOT");
    ASSERT_TRUE(plot);
    ASSERT_EQ(plot->fields.size(), 208u);
    EXPECT_EQ(plot->fields[202], "2") << "workers";
    g->send("*ITEMS*\n");
    ASSERT_TRUE(g->expect("ITEMS"));
    g->send("*TASKS*\n");
    EXPECT_EQ(g->expect("TASKS")->fields, std::vector<std::string>{"0"});
    g->send("*SALES*\n");
    ASSERT_TRUE(g->expect("SALES"));
    g->send("*QUESTS*\n");
    auto quests = g->expect("QUESTS");
    ASSERT_TRUE(quests);
    ASSERT_EQ(quests->fields.size(), 16u);
    EXPECT_EQ(quests->fields[0].rfind("Quest: ", 0), 0u);
    g->send("*MSGS*\n");
    EXPECT_EQ(g->expect("MSGS")->fields, (std::vector<std::string>{"0", "0"}));

    // A job: started by "*TS*", finished by the clock (60 ticks of 20 ms).
    Plot p = readplot(*plot);
    int x = 0, y = 0;
    ASSERT_TRUE(findtile(p, {"2", "4.1", "14.3"}, x, y));
    g->send("*TT*Collect sticks\r" + at(x, y) + "\n");
    auto ts = g->expect("TS");
    ASSERT_TRUE(ts);
    EXPECT_EQ(ts->fields.back(), "60");
    auto add = g->expect("ADD", 10);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->fields.at(0), "STICK");
    auto report = g->expect("SSAYS2");
    ASSERT_TRUE(report);
    EXPECT_NE(report->fields.at(0).find("Sticks have been collected."), std::string::npos);
    auto upd = g->expect("UPD");
    ASSERT_TRUE(upd);
    EXPECT_EQ(upd->fields.at(6), add->fields.at(2)) << "the counter of the last *ADD*";

    // A refused job: the notice and an update with the worker and energy as they are.
    // Digging needs open grass, which no tree tile is ("Pick apples" would start on an
    // apple tree in fruit, which the plot may have put here).
    g->send("*TT*Dig for rocks\r" + at(x, y) + "\n");
    auto no = g->expect("SSAYS");
    ASSERT_TRUE(no);
    auto back = g->expect("UPD");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fields.at(3), "2");

    // Resynchronisation and the plot list again.
    g->send("*SYNC*Homestead\r\n");
    auto plot2 = g->expect("PLOT2");
    ASSERT_TRUE(plot2);
    EXPECT_EQ(plot2->fields.size(), 207u);
    g->send("*PLIST*\n");
    EXPECT_EQ(g->expect("PLIST")->fields, (std::vector<std::string>{"1", "Homestead"}));
    g->send("*ITEMS2*\n");
    EXPECT_TRUE(g->expect("ITEMS2"));
    g->send("*TASKS2*\n");
    EXPECT_TRUE(g->expect("TASKS2"));
    g->send("*WHOO*\n");
    EXPECT_NE(g->expect("SSAYS")->fields.at(0).find("Bobby"), std::string::npos);
    g->send("*END*\n");
    EXPECT_TRUE(g->closedby());
}

TEST_P(Live, AGreetingWithoutAValidTokenIsRefused) {
    newplayer("bob", "b0b&=?", "Bobby");
    const std::string alices = login(*server, "alice", "apple pie");
    ASSERT_FALSE(alices.empty());
    struct Case {
        std::string account, token;
    };
    for (const auto& c : {Case{"alice", "none"}, Case{"alice", ""}, Case{"bob", alices}, Case{"alice", "x\x7f<"}}) {
        auto g = greet(c.account, c.token);
        auto err = g->expect("ERR");
        ASSERT_TRUE(err) << c.account << " " << c.token;
        EXPECT_TRUE(g->closedby()) << c.account << " " << c.token;
    }
    // The token was spent by the refused greeting with bob's name.
    auto g = greet("alice", alices);
    EXPECT_TRUE(g->expect("ERR"));
    // A greeting that never comes, or another message first, does not log in.
    auto early = std::make_unique<Game>(server->game);
    early->line();
    early->send("*PLIST*\n");
    EXPECT_TRUE(early->expect("ERR"));
    EXPECT_TRUE(early->closedby());
}

TEST_P(Live, ASecondLogInEndsTheFirstSession) {
    auto first = newplayer("alice", "apple pie", "Alicia");
    auto second = greet("alice", login(*server, "alice", "apple pie"));
    auto welcome = second->expect("WELCOME");
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->fields.at(0), "Alicia");
    EXPECT_TRUE(first->expect("END"));
    EXPECT_TRUE(first->closedby());
    chain(*second);
}

TEST_P(Live, BruteForceIsRateLimited) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=alice&pass=guess" + std::to_string(i)).body, "0");
    EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=alice&pass=" + urlencode("apple pie")).body.substr(0, 3),
              "2\r\n");
    EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=bob&pass=" + urlencode("b0b&=?")).body, "1")
        << "another account is not locked out";
}

TEST_P(Live, JunkAndOverlongMessagesDropOnlyTheirSender) {
    auto alice = newplayer("alice", "apple pie", "Alicia");
    chain(*alice);

    // Junk bytes on the game port: ignored, the connection stays.
    auto junk = std::make_unique<Game>(server->game);
    junk->line();
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes += char((i * 37 + 11) % 256);
    junk->send(bytes + "\n*T2IN*\n*TT*\r\r\r\r\n");
    // Two MB without a line feed: dropped.
    auto big = std::make_unique<Game>(server->game);
    big->line();
    big->send(std::string(2 * 1024 * 1024, 'A'));
    EXPECT_TRUE(big->closedby(10));
    // HTTP: an endless header, a bad escape, a bad method.
    EXPECT_EQ(httpget(server->service, "/", "X: " + std::string(64 * 1024, 'h') + "\r\n").status, 431);
    EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=%zz").status, 400);

    // The player already in plays on.
    alice->send("*PLIST*\n.\n");
    EXPECT_TRUE(alice->expect("PLIST"));
    EXPECT_TRUE(server->running());
    auto again = greet("bob", login(*server, "bob", "b0b&=?"));
    EXPECT_TRUE(again->expect("SETUP"));
}

TEST_P(Live, KillNineLosesNothingTheClientWasToldAndTheTaskResumes) {
    server.reset(); // one server at a time runs a world
    server = std::make_unique<Server>(dir.path, 50); // a slower clock: 90 ticks are 4.5 s
    auto g = newplayer("alice", "apple pie", "Alicia");
    std::map<std::string, double> items;
    Plot p = chain(*g, &items);
    int x = 0, y = 0;
    ASSERT_TRUE(findtile(p, {"0", "0.1"}, x, y));
    g->send("*TT*Dig for rocks\r" + at(x, y) + "\n");
    auto ts = g->expect("TS");
    ASSERT_TRUE(ts);
    const double started = now();
    // Eat something the plot holds, so the client has been told of a change.
    std::string food;
    for (const char* f : {"APPLE", "MUSHROOM", "OLIVES", "GRAPES"})
        if (items.count(f) && items[f] >= 1) food = f;
    if (!food.empty()) {
        g->send("*EAT*" + food + "\r1\r\n");
        auto add = g->expect("ADD");
        ASSERT_TRUE(add);
        items[add->fields[0]] += std::stod(add->fields[1]);
    }
    usleep(1000 * 1000);
    EXPECT_EQ(server->stop(SIGKILL), -1);
    const double before = now() - started;
    // A second of downtime, which must not count against the task.
    usleep(1000 * 1000);
    const double restarted = now();
    server = std::make_unique<Server>(dir.path, 50);
    auto again = greet("alice", login(*server, "alice", "apple pie"));
    ASSERT_TRUE(again->expect("WELCOME"));
    again->send("*TRAVEL*Homestead\r\n");
    ASSERT_TRUE(again->expect("PLOT"));
    again->send("*ITEMS*\n");
    auto it = again->expect("ITEMS");
    ASSERT_TRUE(it);
    std::map<std::string, double> now_;
    for (size_t i = 1; i + 1 < it->fields.size(); i += 2) now_[it->fields[i]] += std::stod(it->fields[i + 1]);
    EXPECT_EQ(now_, items);
    again->send("*TASKS*\n");
    auto tasks = again->expect("TASKS");
    ASSERT_TRUE(tasks);
    ASSERT_EQ(tasks->fields.size(), 6u);
    EXPECT_EQ(tasks->fields[1], "Dig for rocks");
    const int left = std::stoi(tasks->fields[5]);
    const double ran = before + (now() - restarted);
    EXPECT_LT(left, 90);
    EXPECT_NEAR(left, 90 - ran / 0.05, 8) << "the time left, not the time since";
    auto rocks = again->expect("SSAYS2", left * 0.05 + 10);
    ASSERT_TRUE(rocks);
    EXPECT_NE(rocks->fields[0].find("The digging for rocks has finished."), std::string::npos);
}

TEST_P(Live, ASlowRequestIsDroppedAndOthersAreServedMeanwhile) {
    int fd = connectto(server->service);
    const std::string part = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ASSERT_EQ(send(fd, part.data(), part.size(), MSG_NOSIGNAL), ssize_t(part.size()));
    EXPECT_EQ(httpget(server->service, "/").status, 200);
    const double start = now();
    char b[256];
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 15000), 1);
    EXPECT_EQ(recv(fd, b, sizeof b, 0), 0) << "closed without an answer";
    EXPECT_LT(now() - start, 13);
    close(fd);
}

TEST_P(Live, StopsCleanlyOnSigterm) {
    auto g = newplayer("alice", "apple pie", "Alicia");
    EXPECT_EQ(server->stop(SIGTERM), 0);
    EXPECT_TRUE(g->closedby());
}

TW_ON_BOTH_STORES(Live);
