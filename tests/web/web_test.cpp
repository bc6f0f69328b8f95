// The game in a browser, end to end: the real server serves the page at /play, headless
// Chromium loads it and presses keys as a keyboard does, and what the player's screen
// reader would say is read from the page's live region.

#include "webplayer.h"

#include <algorithm>
#include <thread>

using namespace twweb;

namespace {

/// The title skipped; New game with two perks and a fault; the story skipped; the job
/// on the first tile taken (its livestock arrives about fifteen seconds later).
const char* newgame =
    "key 32 0\n"
    "key 40 0\nkey 40 0\nkey 13 0\n"
    "key 40 0\nkey 13 0\nkey 40 0\nkey 13 0\nkey 40 0\nkey 13 0\nkey 40 0\nkey 13 0\n"
    "key 32 0\n"
    "key 13 0\nkey 40 0\nkey 13 0\n";

const char* finished = "You have gained 1 lamb.";

/// A server with the web client in its web folder.
struct WebServer : Server {
    explicit WebServer(const std::vector<std::string>& accounts = {}) {
        options = {"--web", TW_WEB_DIR, "--signup", "open"};
        for (auto& a : accounts) adduser(a, "pw");
        start();
    }
    std::string page() const { return url + "play/?seed=1"; }
};

/// What the headless runner's voice says for `script`, in a fresh program folder with
/// the same files the page has (sounds, texts, the user agreement).
std::vector<std::string> voiced(const std::string& script) {
    const fs::path folder = tempfolder("webvoice");
    twtest::addsounds(folder);
    fs::copy(fs::path(TW_SOURCE_DIR) / "assets" / "texts", folder / "texts", fs::copy_options::recursive);
    fs::copy(fs::path(TW_SOURCE_DIR) / "assets" / "user agreement.txt", folder / "user agreement.txt");
    std::ofstream(folder / "s.txt", std::ios::binary) << "seed 1\n" << script;
    std::vector<std::string> lines;
    const std::string cmd = std::string("timeout 60 '") + TW_GAME_BIN + "' --headless --script '" +
                            (folder / "s.txt").string() + "' --dir '" + folder.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[65536];
    while (p && fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        if (l.rfind("voice ", 0) == 0 && l.size() > 6) lines.push_back(l.substr(6));
    }
    if (p) pclose(p);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return lines;
}

/// `lines` up to and including the first that contains `part`.
std::vector<std::string> upto(std::vector<std::string> lines, const std::string& part) {
    auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    if (at != lines.end()) lines.erase(at + 1, lines.end());
    return lines;
}

} // namespace

TEST(WebClient, ThePageFromTheServerSaysWhatTheHeadlessRunnerSaysForTheSameKeys) {
    ASSERT_TRUE(fs::exists(fs::path(TW_WEB_DIR) / "tidewrack.wasm")) << "build the web client first: scripts/web.sh";
    WebServer server;
    WebPlayer web("speaks");
    ASSERT_TRUE(web.ok());
    ASSERT_TRUE(web.open(server.page())) << "the page did not start the game";
    web.play(newgame);
    ASSERT_TRUE(web.heard(finished, 40)) << joined(web.said());

    const std::vector<std::string> expected = upto(voiced(std::string(newgame) + "tick 40\n"), finished);
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(expected.back().find(finished), std::string::npos) << joined(expected);
    // The welcome and main menu, the perks of a new game, the story's hint, the plot,
    // the job taken and its end: the same texts in the same order.
    EXPECT_EQ(joined(upto(web.said(), finished)), joined(expected));
    EXPECT_NE(joined(expected).find("Main menu."), std::string::npos);

    // The first screen did not wait for the sounds: only what has been played so far
    // was fetched, not the whole folder.
    const std::string fetched = web.browser().eval(
        "String(performance.getEntriesByType('resource').filter(e => e.name.includes('/play/data/sounds/')).length)");
    EXPECT_GT(std::stoi(fetched), 0);
    EXPECT_LT(std::stoi(fetched), 60);
}

TEST(WebClient, ASavedGameIsThereWhenThePlayerComesBackAndTypedNamesAreEchoed) {
    WebServer server;
    WebPlayer web("saves");
    ASSERT_TRUE(web.open(server.page()));
    web.play(std::string(newgame) + "key 27 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer farm\n");
    ASSERT_TRUE(web.heard("Game saved.", 10)) << joined(web.said());
    // Each typed letter was said as it was typed.
    const auto said = web.said();
    const auto prompt = std::find_if(said.begin(), said.end(),
                                     [](const std::string& s) { return s.rfind("Enter the file name to save", 0) == 0; });
    ASSERT_NE(prompt, said.end()) << joined(said);
    EXPECT_EQ(std::vector<std::string>(prompt + 1, std::min(prompt + 5, said.end())),
              (std::vector<std::string>{"f", "a", "r", "m"}));
    // The browser's storage has it once the page has written it back.
    ASSERT_TRUE(web.waitfor("String(TW.files().includes('farm'))", 5));

    // The next day: the page loaded again, the game found under its name.
    ASSERT_TRUE(web.reload());
    web.play("key 32 0\nkey 40 0\nkey 40 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer farm\n");
    EXPECT_TRUE(web.heard("Game loaded.", 10)) << joined(web.said());
}

TEST(WebClient, AWebPlayerAndANativePlayerChatOnOneServer) {
    WebServer server({"bob"});
    WebPlayer web("chat");
    ASSERT_TRUE(web.open(server.page()));
    Player bob("bob");

    // The web player accepts the agreement, makes an account from the game, connects,
    // sets up and says hello; Bob, on the native client, answers.
    const std::string webs =
        "key 32 0\nkey 40 0\nkey 13 0\nkey 13 1\n"
        "key 40 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer webby\nanswer web secret\nanswer web secret\nanswer\n"
        "key 38 0\nkey 38 0\nkey 13 0\nanswer web secret\n" +
        keys::setupandtravel("Webby") + "wait 6\n" + keys::chat("hello from the web") + "wait 10\n";
    const std::string bobs = login("pw") + keys::setupandtravel("Bob") + "wait 10\n" + keys::chat("hello from linux") +
                             "wait 8\n" + keys::leave;
    std::vector<std::string> b;
    std::thread tb([&] { b = bob.play(server.url, bobs); });
    web.play(webs);
    tb.join();
    const std::string all = "--- web\n" + joined(web.said()) + "--- Bob\n" + joined(b);
    EXPECT_TRUE(web.heard("Account webby created", 1)) << all;
    EXPECT_TRUE(std::find(b.begin(), b.end(), "say 1 Webby says.  hello from the web") != b.end()) << all;
    EXPECT_TRUE(web.heard("Bob says.  hello from linux", 5)) << all;
}
