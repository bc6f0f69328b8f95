// Choosing a server by its address, the list of servers kept in the player's folder, and
// the account service's short answers.

#include "online/servers.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(Serveraddress, TakesEveryFormAndRefusesWhatCannotBeAnAddress) {
    struct Case {
        const char* typed;
        const char* base;    ///< "" when refused
        const char* problem; ///< the beginning of the spoken reason
    };
    for (auto c : {
             Case{"game.example.org", "http://game.example.org:8720/", ""},
             Case{"  Game.Example.org  ", "http://game.example.org:8720/", ""},
             Case{"game.example.org:9000", "http://game.example.org:9000/", ""},
             Case{"127.0.0.1", "http://127.0.0.1:8720/", ""},
             Case{"HTTPS://games.example.org/tw", "https://games.example.org:8720/tw/", ""},
             Case{"https://games.example.org:443/", "https://games.example.org:443/", ""},
             Case{"http://[::1]:8720", "http://[::1]:8720/", ""},
             Case{"[::1]", "http://[::1]:8720/", ""},
             Case{"::1", "http://[::1]:8720/", ""},
             Case{"example.org.", "http://example.org.:8720/", ""},
             Case{"", "", "No address was typed."},
             Case{"game example.org", "", "An address may not contain blanks"},
             Case{"game\x01.org", "", "An address may not contain blanks"},
             Case{"g\xc3\xa9nial.fr", "", "An address may only contain the letters A to Z"},
             Case{"ftp://game.example.org", "", "Only addresses beginning with http://"},
             Case{"game.example.org?x=1", "", "An address may not contain a question mark"},
             Case{"user:pw@game.example.org", "", "An address may not contain a name or password"},
             Case{"game_example!.org", "", "A server's name may only contain letters"},
             Case{"game..org", "", "A server's name may not have two dots"},
             Case{".game.org", "", "A server's name may not have two dots"},
             Case{"-game.org", "", "A part of a server's name may not begin or end"},
             Case{"game.org:0", "", "The port after the colon"},
             Case{"game.org:65536", "", "The port after the colon"},
             Case{"game.org:", "", "The port after the colon"},
             Case{"game.org:80x", "", "The port after the colon"},
             Case{"http://", "", "The address names no server."},
             Case{":8720", "", "The address names no server."},
             Case{"[::1", "", "The address opens a square bracket"},
             Case{"[zz::1]", "", "That is not an IPv6 address."},
             Case{"game.org/a b", "", "An address may not contain blanks"},
             Case{"game.org/a\"b", "", "The part of the address after"},
         }) {
        std::string problem;
        auto base = serveraddress(c.typed, problem);
        // value_or("") turns a refusal into "", which is why the base column uses "" for refused
        // addresses.
        EXPECT_EQ(base.value_or(""), c.base) << c.typed;
        // Only the start of the reason is compared, so the wording after it can change without
        // breaking the test.
        EXPECT_TRUE(problem.starts_with(c.problem)) << c.typed << ": " << problem;
        // A refused address must always carry a reason, whatever prefix the table expects.
        if (!base) {
            EXPECT_FALSE(problem.empty()) << c.typed;
        }
    }
}

TEST(Servername, IsWhatThePlayerTypedWithoutTheUsualParts) {
    struct Case { const char* base; const char* name; };
    for (auto c : {Case{"http://localhost:8720/", "localhost"}, Case{"http://game.example.org:9000/", "game.example.org:9000"},
                   Case{"https://g.example.org:8720/", "https://g.example.org"}, Case{"http://g.org:8720/tw/", "g.org/tw"},
                   Case{"http://[::1]:8720/", "[::1]"}, Case{"", ""}})
        EXPECT_EQ(servername(c.base), c.name) << c.base;
}

TEST(Serverlist, KeepsTheChosenOneAndTheLastFiveUsedThroughItsFile) {
    ServerList list;
    for (const char* b : {"http://a:8720/", "http://b:8720/", "http://c:8720/", "http://d:8720/", "http://e:8720/",
                          "http://f:8720/", "http://c:8720/"})
        list.use(b);
    // Traced: after a to f the list is f,e,d,c,b and a has fallen off; using c again moves it to
    // the front rather than adding a copy, so b stays and the list is c,f,e,d,b.
    EXPECT_EQ(list.chosen, "http://c:8720/");
    EXPECT_EQ(list.used, (std::vector<std::string>{"http://c:8720/", "http://f:8720/", "http://e:8720/", "http://d:8720/",
                                                   "http://b:8720/"}));
    std::vector<std::string> problems;
    // The list written to text and read back must match field for field and log nothing.
    ServerList back = readservers(writeservers(list), problems);
    EXPECT_EQ(back.chosen, list.chosen);
    EXPECT_EQ(back.used, list.used);
    EXPECT_TRUE(problems.empty());

    // A file edited by hand: junk lines are left out and logged, the rest is kept.
    back = readservers("chosen=ftp://x\r\nhttp://ok.example:1/\nnot an address\n\n# note\nok.example:1\n", problems);
    // A chosen line with an ftp address is refused, so no server is chosen.
    EXPECT_EQ(back.chosen, "");
    // "ok.example:1" reads as the same base as the line above it, and the list keeps it only once.
    EXPECT_EQ(back.used, (std::vector<std::string>{"http://ok.example:1/"}));
    // The round trip left problems empty, so this count covers only this read.
    EXPECT_EQ(problems.size(), 2u);
}

// The code is the first character only ("10" gives "1"), after leading blanks; the text is the
// second line only, with a tab turned into a blank and other control bytes dropped.
TEST(Serviceanswer, ReadsTheCodeAndASafeSentence) {
    struct Case { const char* body; const char* code; const char* text; };
    for (auto c : {Case{"1", "1", ""}, Case{" 1\r\n", "1", ""}, Case{"0\r\nThat name is taken.", "0", "That name is taken."},
                   Case{"2\r\n600\r\n", "2", "600"}, Case{"3\r\nUse https.\r\nextra", "3", "Use https."},
                   Case{"", "", ""}, Case{"10", "1", ""}, Case{"0\r\na\tb\x1b", "0", "a b"}})
        EXPECT_EQ(serviceanswer(c.body).code, c.code) << c.body;
    // The loop checks only the code, so the text is checked here.
    EXPECT_EQ(serviceanswer("0\r\nThat name is taken.").text, "That name is taken.");
    EXPECT_EQ(serviceanswer("0\r\na\tb\x1b").text, "a b");
    // A long reason is cut at 300 bytes, never inside a character.
    std::string longer = "0\r\n" + std::string(299, 'x') + "\xc3\xa9" + "yyy";
    // 3 + 299 + 2 bytes: a 300-byte cut would fall between the two bytes of the last character, so
    // the text stops after the 299 x's.
    EXPECT_EQ(serviceanswer(longer).text, std::string(299, 'x'));
}

// Whole minutes round up, so 61 seconds is "2 minutes"; a count of 1 takes the singular.
TEST(Waittext, SaysSecondsThenWholeMinutesRoundedUp) {
    EXPECT_EQ(waittext(1), "1 second");
    EXPECT_EQ(waittext(45), "45 seconds");
    EXPECT_EQ(waittext(60), "1 minute");
    EXPECT_EQ(waittext(61), "2 minutes");
    EXPECT_EQ(waittext(900), "15 minutes");
    // Zero reads as the smallest wait shown.
    EXPECT_EQ(waittext(0), "1 second");
}

// An empty answer means the name is accepted; anything else is the reason it is refused.
TEST(Accountname, IsOneToSixtyFourVisibleCharacters) {
    EXPECT_EQ(accountnameproblem("anna"), "");
    EXPECT_EQ(accountnameproblem("a.b-c_9!"), "");
    EXPECT_NE(accountnameproblem(""), "");
    // 65 characters is one past the limit.
    EXPECT_NE(accountnameproblem(std::string(65, 'a')), "");
    EXPECT_NE(accountnameproblem("an na"), "");
    // Punctuation is accepted, but bytes outside ASCII are not.
    EXPECT_NE(accountnameproblem("\xc3\xa9mile"), "");
}
