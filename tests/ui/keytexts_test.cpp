// The pure rules of the key handler and the fixed menus.

#include "ui/keytexts.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(Nickname, RulesAreTestedInTheirOrder) {
    struct Case {
        const char* name;
        const char* problem;
    };
    for (auto c : {
             Case{"", "Canceled."},
             Case{"ab\rcd", "Nicknames may not contain a return character."},
             // Any control character: a line feed would end the set-up message early.
             Case{"ab\ncd", "Nicknames may not contain a return character."},
             Case{"a\tb_", "Nicknames may not contain a return character."},
             Case{"abc\x7f", "Nicknames may not contain a return character."},
             Case{"a_b", "Nicknames may not contain an underscore."}, // before the length
             Case{"ab\"c", "Nicknames may not contain quotes."},
             Case{"ab", "Nicknames must be between 3 and 12 characters long."},
             Case{"abcdefghijklm", "Nicknames must be between 3 and 12 characters long."},
             Case{"ab c.", "Nicknames may not contain spaces."}, // the blank is tested first
             Case{"ab.c", "Nicknames may not contain punctuation."},
             Case{"ab@c", "Nicknames may not contain punctuation."},
             Case{"ab`c", "Nicknames may not contain punctuation."},
             Case{"ab~c", "Nicknames may not contain punctuation."},
             Case{"ab\\c", "Nicknames may not contain punctuation."},
             Case{"abc", ""},
             Case{"abcdefghijkl", ""},
             Case{"Mira2", ""},
             // Characters are counted, not bytes: "Ça" is two, too few; twelve with a
             // letter outside A to Z are not too many, and the letter is the reason.
             Case{"\xc3\x87" "a", "Nicknames must be between 3 and 12 characters long."},
             Case{"\xc3\x87" "abcdefghijk", "Nicknames may only contain the letters A to Z and digits."},
             Case{"Mir\xc3\xa9" "ille", "Nicknames may only contain the letters A to Z and digits."},
         })
        EXPECT_EQ(nicknameproblem(c.name), c.problem) << '"' << c.name << '"';
    // Every one of the thirty punctuation characters is refused.
    for (char p : std::string(",.?!/\\|@#$%^&*()-=+[]{}<>:;'`~"))
        EXPECT_EQ(nicknameproblem(std::string("ab") + p + "c"), "Nicknames may not contain punctuation.") << p;
}

TEST(SettingKeys, CyclesWrapAndClamp) {
    // Home four times comes back to where it started, through every name.
    int g = 2;
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) names.push_back(graphicsname(g = nextgraphics(g)));
    EXPECT_EQ(g, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"Stretched detailed graphics", "Graphics off", "Basic graphics",
                                               "Detailed graphics"}));
    EXPECT_EQ(nextmenuvoice(2), 0);
    EXPECT_EQ(menuvoicename(nextmenuvoice(0)), "Voice and synth menus");

    struct Step {
        int from;
        bool up;
        int to;
    };
    for (auto c : {Step{98, true, 100}, Step{100, true, 100}, Step{3, false, 1}, Step{1, false, 1}, Step{85, false, 80}})
        EXPECT_EQ(stepmusicvol(c.from, c.up), c.to) << c.from;
    for (auto c : {Step{1, false, 1}, Step{10, true, 10}, Step{2, true, 3}}) EXPECT_EQ(stepsapirate(c.from, c.up), c.to);
    for (auto c : {Step{99, true, 1}, Step{1, false, 99}, Step{17, true, 18}}) EXPECT_EQ(stepchannel(c.from, c.up), c.to);
    EXPECT_EQ(nextspeechmode(3), 0);
    EXPECT_EQ(nextspeechmode(2), 3);

    int r = 0;
    for (int i = 0; i < 6; ++i) r = nextradiomode(r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(radioname(5), "Radio off");
    EXPECT_EQ(radioname(1), "Filtered radio (whispers, friends, clan, and team)");
}

TEST(SettingKeys, ChannelNames) {
    EXPECT_EQ(channelname(1), "English chat.");
    EXPECT_EQ(channelname(17), "Russian chat.");
    EXPECT_EQ(channelname(18), "Miscellaneous.");
    EXPECT_EQ(channelname(99), "Miscellaneous.");
    EXPECT_EQ(channelname(79), "Klingon chat. Just kidding, this one is Miscellaneous too.");
}

TEST(Reports, WorkersAndCoins) {
    struct Case {
        double f, w;
        const char* text;
    };
    for (auto c : {Case{3, 5, "3 available workers and 2 busy workers."}, Case{0, 4, "No available workers and 4 busy workers."},
                   Case{2, 2, "2 available workers."}, Case{1, 2, "1 available worker and 1 busy worker."},
                   Case{0, 0, "No available workers."}, Case{7, 3, "3 available workers."}})
        EXPECT_EQ(freeworkerstext(c.f, c.w), c.text) << c.f << " of " << c.w;
    EXPECT_EQ(workerstext(3, 6), "3 out of a maximum of 6 workers.");
    EXPECT_EQ(coinstext(0), "No coins.");
    EXPECT_EQ(coinstext(1), "1 coin.");
    EXPECT_EQ(coinstext(250), "250 coins.");
    EXPECT_EQ(coinstext(2.5), "2.5 coins.");
}

TEST(History, NewestFirstAndTheReaderKeepsItsMessage) {
    std::vector<std::string> review(1000);
    int pos = 0;
    intoreview(review, pos, "");
    EXPECT_EQ(review[1], "");
    // After 1000 messages the oldest is gone: position 999 holds the 999th newest.
    for (int i = 1; i <= 1000; ++i) intoreview(review, pos, "m" + std::to_string(i));
    EXPECT_EQ(review[1], "m1000");
    EXPECT_EQ(review[999], "m2");
    // Reading position 5, a new message arrives: position 6 holds the message being read.
    pos = 5;
    std::string reading = review[5];
    intoreview(review, pos, "new");
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(review[size_t(pos)], reading);
    // At position 1 the reader stays with the newest.
    pos = 1;
    intoreview(review, pos, "newer");
    EXPECT_EQ(pos, 1);
    // At the far end the position cannot go beyond 999.
    pos = 999;
    intoreview(review, pos, "newest");
    EXPECT_EQ(pos, 999);
}

TEST(History, BracketSteps) {
    std::vector<std::string> empty(1000);
    EXPECT_EQ(reviewstep(empty, 0, 221, 0), 0); // nothing to read
    EXPECT_EQ(reviewstep(empty, 0, 219, 0), 0);

    std::vector<std::string> fifteen(1000);
    int pos = 0;
    for (int i = 1; i <= 15; ++i) intoreview(fifteen, pos, "m" + std::to_string(i));
    EXPECT_EQ(reviewstep(fifteen, 0, 221, 1), 10);  // Shift+right: ten steps
    EXPECT_EQ(reviewstep(fifteen, 10, 221, 1), 15); // stops at the oldest
    EXPECT_EQ(reviewstep(fifteen, 15, 221, 0), 15);
    EXPECT_EQ(reviewstep(fifteen, 3, 219, 1), 0); // Shift+left: ten back, not below 0
    EXPECT_EQ(reviewstep(fifteen, 3, 219, 0), 2);
    EXPECT_EQ(reviewstep(fifteen, 3, 221, 2), 3); // another modifier only repeats
}

TEST(Cheats, EightWordsEightGifts) {
    ASSERT_EQ(cheats().size(), 8u);
    for (const Cheat& c : cheats()) {
        std::string w = c.word;
        EXPECT_EQ(w.find(' '), std::string::npos) << w;
        for (char ch : w) EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << w; // compared upper-cased
    }
}
