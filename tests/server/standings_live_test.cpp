// The standings through the real server: gifts, scores and places over the game
// protocol, the public page over HTTP, and the page as a browser reads it.

#include "harness.h"
#include "outboxes.h"

#include "server/world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace twtest;

namespace {

constexpr int64_t monday = 1797206400; // Monday 14 December 2026, 00:00 UTC

std::string clockarg(int64_t t) { return std::to_string(t); }

/// The SCORE answer's three numbers, joined by blanks.
std::string askscore(Game& g) {
    g.send("*SCORE*\n");
    auto m = g.expect("SCORE");
    if (!m || m->fields.size() < 3) return "none";
    return m->fields[0] + " " + m->fields[1] + " " + m->fields[2];
}

TEST(StandingsLive, AGiftChangesScoreAndPlaceAndThePageShowsIt) {
    TempDir dir;
    adduser(dir.path, "anna", "pw1");
    adduser(dir.path, "bob", "pw2");
    // Ten seconds into the week: 100 coins are worth 672 points for a quarter hour.
    Server server(dir.path, 50, {"--clock", clockarg(monday + 10)});
    auto a = newplayer(server, "anna", "pw1", "Anna");
    auto b = newplayer(server, "bob", "pw2", "Bob");
    chain(*a);
    chain(*b);
    auto upd = a->expect("UPD");
    ASSERT_TRUE(upd);
    EXPECT_EQ(upd->fields.at(8), "672");

    EXPECT_EQ(askscore(*a), "0 1 1");
    a->send("*DON*100\r\n");
    auto thanks = a->expect("SSAYS");
    ASSERT_TRUE(thanks);
    EXPECT_EQ(thanks->fields.at(0), "The king thanks you for your gift of 100 coins.  Your score rises by 672 points.");
    upd = a->expect("UPD");
    ASSERT_TRUE(upd);
    EXPECT_EQ(upd->fields.at(0), "400");
    EXPECT_EQ(askscore(*a), "672 1 0");
    EXPECT_EQ(askscore(*b), "0 2 0");
    // More than she has: refused, the coins told again.
    a->send("*DON*500\r\n");
    auto no = a->expect("SSAYS");
    ASSERT_TRUE(no);
    EXPECT_EQ(no->fields.at(0), "You only have 400 coins.  Your gift was not sent.");

    HttpAnswer page = httpget(server.service, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<td>1</td><th scope=\"row\">Anna</th><td>672</td>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("<li>Anna</li>\n<li>Bob</li>"), std::string::npos) << page.body;
}

/// Runs headless Chromium on `url`; the DOM it built, "" when it could not run.
std::string browse(const std::string& url, const std::string& profile) {
    const std::string out = profile + "/dom.html";
    std::string cmd = "timeout 60 chromium --headless --disable-gpu --no-first-run --user-data-dir='" + profile +
                      "' --dump-dom '" + url + "' > '" + out + "' 2>/dev/null";
    if (geteuid() == 0) cmd = "timeout 60 chromium --no-sandbox" + cmd.substr(std::string("timeout 60 chromium").size());
    if (std::system(cmd.c_str()) != 0) return "";
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(StandingsLive, ABrowserReadsThePageAndAMarkupNicknameStaysText) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it): the page is not loaded in a browser";
    TempDir dir;
    const std::string evil = "<b>Bold</b><script>document.title='owned'</script><img src=x onerror=alert(1)>&amp;";
    {
        // A nickname no client could choose, written straight into the world.
        Quiet quiet;
        auto store = tw::server::opensqlite(dir.path);
        tw::server::World world(*store, quiet, {}, 7);
        world.setclock([] { return monday + 3600; });
        world.tick();
        world.makeplayer("evil", evil, 1, 2, 3).s.score[1] = 1344;
        world.makeplayer("kim", "Kim", 1, 2, 3).s.score[1] = 672;
        world.persist();
    }
    Server server(dir.path, 50, {"--clock", clockarg(monday + 3600)});
    TempDir profile;
    const std::string dom = browse("http://127.0.0.1:" + std::to_string(server.service) + "/", profile.path);
    ASSERT_FALSE(dom.empty()) << "chromium did not load the page";
    EXPECT_NE(dom.find("<html lang=\"en\">"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<title>Tidewrack 2: kingdom standings</title>"), std::string::npos) << "no script ran\n" << dom;
    EXPECT_NE(dom.find("<h1>Kingdom standings</h1>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<caption>This week's standings</caption>"), std::string::npos) << dom;
    // The nickname is one text in its cell, not elements: the browser writes its
    // characters back escaped.
    EXPECT_NE(dom.find("<td>1</td><th scope=\"row\">&lt;b&gt;Bold&lt;/b&gt;&lt;script&gt;document.title='owned'"
                       "&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;&amp;amp;</th><td>1344</td>"),
              std::string::npos)
        << dom;
    EXPECT_NE(dom.find("<td>2</td><th scope=\"row\">Kim</th><td>672</td>"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<script"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<img"), std::string::npos) << dom;
    EXPECT_NE(dom.find("A gift of 100 coins to the king now earns 668 points."), std::string::npos) << dom;
}

} // namespace

namespace {

TEST(StandingsLive, WithTwoProcessesEveryPlayerHoldsAPlaceOnEither) {
    UseBackend backend;
    if (!backend.start(Backend::PostgreSQL)) GTEST_SKIP() << backend.why;
    TempDir dir1, dir2;
    // Account 1 (anna) belongs to the first process, 2 (bob) to the second.
    adduser(dir1.path, "anna", "pw");
    adduser(dir1.path, "bob", "pw");
    Server one(dir1.path, 50, {"--shard", "1/2", "--clock", clockarg(monday + 10)});
    Server two(dir2.path, 50, {"--shard", "2/2", "--clock", clockarg(monday + 10)});
    auto a = newplayer(one, "anna", "pw", "Anna");
    auto b = newplayer(two, "bob", "pw", "Bobby");
    chain(*a);
    chain(*b);
    b->send("*DON*100\r\n");
    auto thanks = b->expect("SSAYS");
    ASSERT_TRUE(thanks);
    EXPECT_EQ(askscore(*b), "672 1 0");
    // The gift is stored with the second process's turn, and told to the first with it.
    std::string seen;
    for (double end = now() + 5; now() < end && seen != "0 2 0"; usleep(50000)) seen = askscore(*a);
    EXPECT_EQ(seen, "0 2 0");
    HttpAnswer page = httpget(one.service, "/");
    EXPECT_NE(page.body.find("<td>1</td><th scope=\"row\">Bobby</th><td>672</td>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("<li>Anna</li>\n<li>Bobby</li>"), std::string::npos) << page.body;
}

} // namespace
