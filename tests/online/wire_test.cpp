// The wire format's pure pieces: fields, tile codes, the account service's addresses.

#include "online/servicetext.h"
#include "wire/fields.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::wire;

// Each call returns the text up to the next CR and removes both from the buffer; once no CR is
// left it returns "" and leaves the rest as it is.
TEST(Nextpiece, TakesFieldsUpToEachCrAndLeavesATextWithoutOne) {
    std::string b = "abc\r12\rtail";
    EXPECT_EQ(nextpiece(b), "abc");
    EXPECT_EQ(nextpiece(b), "12");
    EXPECT_EQ(nextpiece(b), "");
    EXPECT_EQ(b, "tail"); // no CR: nothing taken
    std::string empty;
    EXPECT_EQ(nextpiece(empty), "");
}

TEST(Fields, MissingOrBrokenFieldsReadAsZeroOrEmpty) {
    // whole() cuts "7.9" to 7 and reads "x" as 0; an empty field is "" as text, and reads past the
    // end give 0.
    Fields f("7.9\r-3\rx\r\r");
    EXPECT_EQ(f.whole(), 7);
    EXPECT_EQ(f.whole(), -3);
    EXPECT_EQ(f.whole(), 0);
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.whole(), 0); // past the end
    Fields huge("99999999999999999999\r");
    // Numbers too large are held at INT_MAX.
    EXPECT_EQ(huge.whole(), 2147483647);
}

// tenths is the number times ten plus 1, 2 or 3 for the letters a, b or c, away from zero: "12a"
// gives 121 and "-6b" gives -62. An out-of-range "99999999" reads as 0, not as a clamped value.
TEST(Decodetile, LettersStandForTheFirstThreeTenths) {
    struct Case { const char* text; int tenths; };
    for (auto c : {Case{"0", 0}, Case{"2", 20}, Case{"12a", 121}, Case{"19c", 193}, Case{"-6", -60},
                   Case{"-6b", -62}, Case{"4.1", 41}, Case{"", 0}, Case{"junk", 0}, Case{"99999999", 0}})
        EXPECT_EQ(decodetile(c.text).tenths, c.tenths) << c.text;
}

// Scheme, user part, port, path and IPv6 brackets are removed.
TEST(Sitename, IsTheHostOfTheBaseAddress) {
    struct Case { const char* base; const char* site; };
    for (auto c : {Case{"http://localhost:8720/", "localhost"}, Case{"https://games.example.org/tw/", "games.example.org"},
                   Case{"http://[::1]:8720/", "::1"}, Case{"http://user@host.example:1/", "host.example"},
                   Case{"http://127.0.0.1/", "127.0.0.1"}})
        EXPECT_EQ(sitename(c.base), c.site) << c.base;
}

// Letters, digits and - _ . ~ pass through; every other byte becomes %XX in upper-case hex, one
// per byte.
TEST(Urlencode, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(urlencode("Anna-Lee_2.~"), "Anna-Lee_2.~");
    EXPECT_EQ(urlencode("a b&pass=x%\r\n"), "a%20b%26pass%3Dx%25%0D%0A");
    EXPECT_EQ(urlencode("\xc3\xa9"), "%C3%A9");
}

TEST(Serverinfo, ReadsHostAndPortWithOrWithoutTheLastLineBreak) {
    struct Case { const char* doc; bool ok; const char* host; int port; };
    for (auto c : {Case{"game.example\r\n8721\r\n", true, "game.example", 8721},
                   Case{"game.example\r\n8721", true, "game.example", 8721},
                   Case{"game.example\n8721\n", true, "game.example", 8721},
                   Case{"game.example\r\n", false, "game.example", 0}, Case{"h\r\n99999\r\n", false, "h", 0},
                   Case{"h\r\n87x\r\n", false, "h", 0}, Case{"", false, "", 0}}) {
        std::string host;
        int port = -1;
        EXPECT_EQ(serverinfo(c.doc, host, port), c.ok) << c.doc;
        // Host and port are compared only for accepted documents.
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}
