#include "presentation/translate.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tw;

namespace {
struct Loaded {
    explicit Loaded(const std::string& text) {
        table.load(text, [this](const std::string& l) { log.push_back(l); });
    }
    LanguageTable table;
    std::vector<std::string> log;
};
} // namespace

TEST(Translate, LongerSourcesFirstAndReplacementsAreCumulative) {
    Loaded l("Elvish\nmenu\nY\nMain menu\nX\n");
    EXPECT_EQ(l.table.Translate("Main menu"), "X");
    EXPECT_EQ(l.table.Translate("Main menu, the other menu"), "X, the other Y");
    // A later, shorter source is also found inside replacements already put in.
    Loaded c("L\nsticks\nmenu sticks\nmenu\nmenu!\n");
    EXPECT_EQ(c.table.Translate("sticks"), "menu! sticks");
    EXPECT_EQ(l.log, std::vector<std::string>{"Language set to Elvish"});
}

TEST(Translate, EqualLengthsLaterPairFirstAndCaseSensitive) {
    Loaded l("L\nab\n1\nbc\n2\n");
    // "bc" stands later in the file, so it is applied first: "abc" -> "a2".
    EXPECT_EQ(l.table.Translate("abc"), "a2");
    EXPECT_EQ(l.table.Translate("AB"), "AB");
    EXPECT_EQ(l.table.langfrom(), (std::vector<std::string>{"bc", "ab"}));
}

TEST(Translate, BlankLinesAndLoneLastSourceAreIgnored) {
    Loaded plain("L\nGrass\nGras\nWater\nWasser\n");
    Loaded blanks("L\n\nGrass\n\n\nGras\r\n\nWater\nWasser\n\n\nTrees\n\n");
    EXPECT_EQ(blanks.table.langcount(), 2);
    EXPECT_EQ(blanks.table.langfrom(), plain.table.langfrom());
    EXPECT_EQ(blanks.table.langto(), plain.table.langto());
}

TEST(Translate, EmptyTableChangesNothingAndOverflowKeepsTheFirstPairs) {
    LanguageTable empty;
    EXPECT_EQ(empty.Translate("Main menu"), "Main menu");

    std::string text = "L\n";
    for (int i = 0; i < LanguageTable::maxpairs + 5; ++i) text += "w" + std::to_string(i) + "\nr\n";
    Loaded l(text);
    EXPECT_EQ(l.table.langcount(), LanguageTable::maxpairs);
    EXPECT_EQ(l.table.Translate("w5999"), "r");
    const auto& from = l.table.langfrom();
    EXPECT_EQ(std::count(from.begin(), from.end(), "w6000"), 0);
    ASSERT_EQ(l.log.size(), 2u);
    EXPECT_EQ(l.log[1].rfind("ERROR in LOADLANGUAGEFILE: ", 0), 0u);
}

TEST(Translate, ReplacementsThatFeedThemselvesStopAtTheLimit) {
    // Sixty pairs each doubling every "s": 2^60 letters unless the growth is held.
    std::string file = "L\n";
    for (int i = 0; i < 60; ++i) file += "s\nss\n";
    Loaded l(file);
    const std::string out = l.table.Translate("sticks");
    EXPECT_LE(out.size(), LanguageTable::maxtranslated);
    EXPECT_GE(out.size(), LanguageTable::maxtranslated / 2) << "the pairs before the limit still apply";
    // A text already longer than the limit is still translated where it does not grow.
    Loaded b("L\nmenu\nMENU\n");
    const std::string big(LanguageTable::maxtranslated + 10, 'x');
    EXPECT_EQ(b.table.Translate(big + "menu"), big + "MENU");
}
