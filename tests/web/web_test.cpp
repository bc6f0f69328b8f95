// The game in a browser, end to end: the real server serves the page at /play, headless
// Chromium loads it and presses keys as a keyboard does, and what the player's screen
// reader would say is read from the page's live region.

#include "webplayer.h"

#include "e2e/storeseed.h"

#include <algorithm>
#include <cstdlib>
#include <map>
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
    // The keys' sounds were started, and the strip of the last text is drawn for a
    // sighted helper.
    EXPECT_EQ(web.browser().eval("String(TW.stats.sounds.length > 5)"), "true");
    EXPECT_EQ(web.browser().eval("String((() => { const d = document.getElementById('tw-canvas').getContext('2d')"
                                 ".getImageData(0, 0, 400, 40).data; for (let i = 0; i < d.length; i += 4)"
                                 " if (d[i] > 200 && d[i + 1] > 200 && d[i + 2] > 200) return true; return false; })())"),
              "true");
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
    const std::string load = "key 40 0\nkey 40 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer ";
    web.play("key 32 0\n" + load + "farm\n");
    EXPECT_TRUE(web.heard("Game loaded.", 10)) << joined(web.said());

    // A game saved by the program on the desktop, uploaded into the page, loads there.
    const fs::path folder = tempfolder("websave");
    twtest::addsounds(folder);
    std::ofstream(folder / "s.txt") << "seed 1\n" << newgame << "key 27 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer desk\n";
    std::system(("'" + std::string(TW_GAME_BIN) + "' --headless --script '" + (folder / "s.txt").string() + "' --dir '" +
                 folder.string() + "' >/dev/null 2>&1")
                    .c_str());
    ASSERT_TRUE(fs::is_regular_file(folder / "desk"));
    ASSERT_TRUE(web.upload("tw-import", (folder / "desk").string()));
    ASSERT_TRUE(web.waitfor("String(TW.files().includes('desk'))", 5));
    web.play("key 27 0\n" + load + "desk\n");
    EXPECT_TRUE(web.waitfor("String(window.twsaid.filter(t => t === 'Game loaded.').length === 2)", 10)) << joined(web.said());
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST(WebClient, AWebPlayerAndANativePlayerChatAndTradeOnOneServer) {
    // Anna (the native client) has a store building and 5 rocks; Bobby plays in the
    // browser with 500 coins and no rocks.
    Server server;
    server.options = {"--web", TW_WEB_DIR};
    seedstore(server.data);
    server.adduser("anna", "pw");
    server.adduser("bob", "pw");
    server.start();
    Player anna("anna");

    // Anna's store sells up to 3 rocks for 30 coins each (as in the native market test).
    const char* leave = leavestore;
    auto a1 = anna.play(server.url, login("pw") + keys::travel + sellrocks());
    ASSERT_GE(find(a1, "say 0 Your store now sells up to 3 rocks for 30 coins each."), 0) << joined(a1);

    // Bobby opens the page, accepts the agreement, types his account name and password,
    // and travels to his plot; Anna is on hers meanwhile and greets him.
    WebPlayer web("trade");
    ASSERT_TRUE(web.open(server.url + "play/"));
    std::vector<std::string> a;
    std::thread ta([&] {
        a = anna.play(server.url, login("pw") + keys::travel + "wait 12\n" + keys::chat("hello from linux") +
                                      "wait 30\n" + leave);
    });
    web.play("key 32 0\nkey 40 0\nkey 13 0\nkey 13 1\n"
             "key 40 0\nkey 40 0\nkey 40 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer bob\n"
             "key 40 0\nkey 13 0\nanswer pw\n" +
             std::string(keys::travel));
    const bool greeted = web.heard("Anna says.  hello from linux", 30);
    // He answers, then buys a rock in the marketplace with Shift+Enter.
    web.play(keys::chat("hello from the web") + "wait 1\nkey 192 1\nwait 2\nkey 40 0\nkey 13 1\n");
    const bool bought = web.heard("You bought 1 rock from Anna for 30 coins.", 10);
    ta.join();
    const std::string all = "--- web\n" + joined(web.said()) + "--- Anna\n" + joined(a);
    EXPECT_TRUE(web.heard("You are overseeing the plot: ", 1)) << all;
    EXPECT_TRUE(greeted) << all;
    EXPECT_GE(find(a, "say 1 Bobby says.  hello from the web"), 0) << all;
    EXPECT_TRUE(bought) << all;
    EXPECT_GE(find(a, "say 0 Bobby bought 1 rock from your store for 30 coins."), 0) << all;

    // On disk: one rock and 30 coins moved.
    server.stop();
    const auto after = storedplayers(server.data);
    EXPECT_EQ(after.at("anna").coins, 528);
    EXPECT_EQ(after.at("bob").coins, 470);
}

TEST(WebClient, ANewPlayerMakesAnAccountFromThePageAndIsWelcomedAllOverHttpsAndWss) {
    // The server holds a throw-away certificate, which this browser takes on trust.
    const fs::path certs = tempfolder("webcerts");
    const std::string cert = (certs / "cert.pem").string(), key = (certs / "key.pem").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -keyout '" +
                           key + "' -out '" + cert +
                           "' -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1")
                              .c_str()),
              0);
    Server server;
    server.options = {"--web", TW_WEB_DIR, "--signup", "open", "--cert", cert, "--key", key};
    server.start();
    const std::string https = "https://" + server.url.substr(std::string("http://").size());
    WebPlayer web("account", {"--ignore-certificate-errors"});
    ASSERT_TRUE(web.open(https + "play/?seed=1"));
    EXPECT_EQ(web.browser().eval("location.protocol"), "https:");
    // The agreement, Create account (name, password twice, no invite code), Connect with
    // the new password, the first set-up, the story skipped.
    web.play("key 32 0\nkey 40 0\nkey 13 0\nkey 13 1\n"
             "key 40 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer webby\nanswer web secret\nanswer web secret\nanswer\n"
             "key 38 0\nkey 38 0\nkey 13 0\nanswer web secret\nwait 3\n" +
             keys::setup("Webby") + "wait 3\nkey 32 0\n");
    EXPECT_TRUE(web.heard("Connected.  Welcome to the kingdom, Webby.", 20)) << joined(web.said());
    const auto said = web.said();
    const std::string site = https.substr(0, https.size() - 1);
    EXPECT_NE(std::find(said.begin(), said.end(),
                        "Account webby created on " + site +
                            ".  It is now your account name: accept the user agreement and choose Connect to log in."),
              said.end())
        << joined(said);
    // The password was never spoken, only a star for each letter.
    EXPECT_EQ(joined(said).find("secret"), std::string::npos);
    std::error_code ec;
    fs::remove_all(certs, ec);
}

TEST(WebClient, APlayerWithoutAScreenReaderHearsTheBrowsersVoiceInstead) {
    WebServer server;
    WebPlayer web("voice");
    // The choice made on the page (here by its address), kept for the next visit.
    ASSERT_TRUE(web.open(server.url + "play/?voice=browser"));
    // The browser's voice, stood in for: what it was asked to say.
    web.browser().eval("String((() => { window.twvoice = []; Object.defineProperty(window, 'speechSynthesis', "
                       "{value: {cancel() { window.twvoice.push(''); }, speak(u) { window.twvoice.push(u.text); }}}); "
                       "return true; })())");
    web.play("key 32 0\nkey 40 0\nkey 13 0\n");
    ASSERT_TRUE(web.waitfor("String(window.twvoice.some(t => t.startsWith('Welcome to Tidewrack 2')))", 10))
        << web.browser().eval("JSON.stringify(window.twvoice)");
    EXPECT_TRUE(web.waitfor("String(window.twvoice.includes('User agreement.  Press Right arrow to read it, then hold "
                            "shift and press enter to accept it.'))",
                            5));
    // Every text cuts off the one before, and the live region stays quiet.
    EXPECT_EQ(web.browser().eval("String(window.twvoice[0] === '')"), "true");
    EXPECT_TRUE(web.said().empty()) << joined(web.said());
    EXPECT_EQ(web.browser().eval("String(document.getElementById('tw-voice').checked)"), "true");
    EXPECT_EQ(web.browser().eval("localStorage.getItem('tw-voice')"), "browser");
}

TEST(WebClient, KeysGiveTheWindowsCodes) {
    WebServer server;
    WebPlayer web("keys");
    ASSERT_TRUE(web.open(server.page()));
    // (KeyboardEvent.code, .key) -> the code the window gives for the same key.
    struct Key {
        const char* code;
        const char* key;
        int vk;
    };
    const std::vector<Key> keys = {
        {"KeyA", "a", 'A'}, {"KeyQ", "a", 'A'} /* AZERTY: the layout's letter */, {"KeyZ", "Z", 'Z'},
        {"Digit0", "0", '0'}, {"Digit1", "!", '1'}, {"F1", "F1", 112}, {"F12", "F12", 123},
        {"Enter", "Enter", 13}, {"NumpadEnter", "Enter", 13}, {"Space", " ", 32}, {"Escape", "Escape", 27},
        {"Backspace", "Backspace", 8}, {"Tab", "Tab", 9}, {"ShiftLeft", "Shift", 16}, {"ControlRight", "Control", 17},
        {"AltLeft", "Alt", 18}, {"ArrowLeft", "ArrowLeft", 37}, {"ArrowDown", "ArrowDown", 40},
        {"PageUp", "PageUp", 33}, {"End", "End", 35}, {"Home", "Home", 36}, {"Insert", "Insert", 45},
        {"Delete", "Delete", 46}, {"Numpad1", "1", '1'}, {"Numpad1", "End", 35}, {"Numpad5", "Clear", 12},
        {"Numpad0", "Insert", 45}, {"NumpadDecimal", ".", 190}, {"NumpadDecimal", "Delete", 46},
        {"NumpadMultiply", "*", 106}, {"NumpadAdd", "+", 107}, {"NumpadSubtract", "-", 109},
        {"NumpadDivide", "/", 191}, {"Semicolon", ";", 186}, {"Equal", "=", 187}, {"Comma", ",", 188},
        {"Minus", "-", 189}, {"Period", ".", 190}, {"Slash", "/", 191}, {"Backquote", "`", 192},
        {"BracketLeft", "[", 219}, {"Backslash", "\\", 220}, {"BracketRight", "]", 221}, {"Quote", "'", 222},
        {"IntlBackslash", "<", 226}, {"ContextMenu", "ContextMenu", 93}, {"AudioVolumeUp", "AudioVolumeUp", 0},
    };
    for (const Key& k : keys) {
        const std::string got = web.browser().eval("String(TW.keycode({code: " + Browser::quote(k.code) +
                                                   ", key: " + Browser::quote(k.key) + "}))");
        EXPECT_EQ(got, std::to_string(k.vk)) << k.code << " " << k.key;
    }
}
