// Making an account on the service's own page, by keyboard alone in headless Chromium
// (no script of ours runs there: the page has none), then logging in with the real
// client.

#include "browser.h"
#include "harness.h"

using namespace twe2e;

TEST(SignUp, ThePageByKeyboardAnnouncesARefusedNameAcceptsAGoodOneAndTheGameLogsIn) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    Server server;
    server.options = {"--signup", "open"};
    server.start();
    fs::path profile = tempfolder("chromium");
    {
        Browser b(profile.string());
        ASSERT_TRUE(b.ok());
        ASSERT_TRUE(b.open(server.url + "signup")) << "chromium did not load the page";
        EXPECT_EQ(b.eval("document.activeElement.id"), "user") << "the name box has the focus";
        EXPECT_EQ(b.eval("document.querySelector('label[for=user]').textContent"), "Account name");

        // The form by keyboard: the name, the password twice, Enter.
        auto submit = [&b](const std::string& name) {
            b.type(name);
            b.tab();
            b.type("tide&wrack 2");
            b.tab();
            b.type("tide&wrack 2");
            b.mark();
            b.enter();
            return b.waitloaded();
        };

        // A name with a space: refused, and the reason is in an alert.
        ASSERT_TRUE(submit("new player"));
        EXPECT_EQ(b.eval("document.querySelector('[role=alert]').textContent"),
                  "An account name is 1 to 64 characters: English letters, digits and signs, without spaces.");
        EXPECT_EQ(b.eval("document.activeElement.id"), "user");
        EXPECT_EQ(b.eval("document.activeElement.value"), "new player") << "what was typed is kept";

        // The name mended: the account is made.
        b.clear();
        ASSERT_TRUE(submit("Newbie"));
        EXPECT_EQ(b.eval("document.querySelector('[role=alert]').textContent"),
                  "The account Newbie is ready. Log in from the game with this name and password.");
    }
    // Chromium's helper processes may still be writing there for a moment after it is
    // killed: what is left goes with the next clean-up of the temporary folder.
    std::error_code ec;
    fs::remove_all(profile, ec);

    Player newbie("Newbie");
    auto lines = newbie.play(server.url, login("tide&wrack 2") + "wait 3\nkey 27 0\nwait 1\n");
    const std::string all = joined(lines);
    EXPECT_GE(find(lines, "http ssl/gamein2.php?user=Newbie&pass=***"), 0) << all;
    EXPECT_GE(find(lines, "send *T2IN*2.7c\\rNewbie\\r"), 0) << "the game greeted with a token\n" << all;
    EXPECT_GE(find(lines, "say 2 Because this is your first time"), 0) << all;
}
