// The pure parts of the server: message parsing and writing, and the HTTP reader (the
// account service's rules are in service_test.cpp).

#include "server/net/http.h"
#include "wire/fields.h"
#include "wire/lines.h"

#include <gtest/gtest.h>

using namespace tw::server;
using tw::wire::Message;
using tw::wire::parseline;
using tw::wire::Out;
using tw::wire::wholefield;
using tw::wire::LineReader;

TEST(Protocol, ParsesClientMessages) {
    struct Case {
        std::string line, tag;
        std::vector<std::string> fields;
        bool keepalive, junk;
    };
    for (const auto& c : {
             Case{"*TT*Collect sticks\r3\r4\r1\r", "TT", {"Collect sticks", "3", "4", "1"}, false, false},
             Case{"*PAF*1\r2\r3", "PAF", {"1", "2", "3"}, false, false}, // the fault ends with LF, not CR
             Case{"*ITEMS*", "ITEMS", {}, false, false},
             Case{"*REPORT*Checkervar fail= Add\r", "REPORT", {"Checkervar fail= Add"}, false, false},
             Case{"*T2IN*2.7c\rbob\r0\r0\r0\rtok\r", "T2IN", {"2.7c", "bob", "0", "0", "0", "tok"}, false, false},
             Case{".", "", {}, true, false},
             Case{"", "", {}, false, true},
             Case{"hello", "", {}, false, true},
             Case{"**", "", {}, false, true},
             Case{"*tt*x\r", "", {}, false, true},
             Case{"*TT", "", {}, false, true},
         }) {
        Message m = parseline(c.line);
        EXPECT_EQ(m.tag, c.tag) << c.line;
        EXPECT_EQ(m.fields, c.fields) << c.line;
        EXPECT_EQ(m.keepalive, c.keepalive) << c.line;
        // Each case gives one line as it arrives without its LF, with the tag, fields and flags
        // parseline should give. The CR after the last field may be left out, as in the PAF case,
        // which still gives three fields. A lone "." is a keepalive. An empty line, a lowercase or
        // empty tag, or a missing closing star is junk.
        EXPECT_EQ(m.junk, c.junk) << c.line;
    }
}

TEST(Protocol, LineReaderKeepsPartialMessagesAndRefusesOverlongOnes) {
    // The limit counts the bytes of a line still waiting for its LF.
    LineReader r(16);
    EXPECT_TRUE(r.feed("*TT*a\r"));
    // Half a line yields nothing and stays buffered for the next feed.
    EXPECT_FALSE(r.next());
    // One arrival completes the TT line and carries a keepalive, a whole message, an empty line
    // and the start of another.
    EXPECT_TRUE(r.feed("1\r\n.\n*PAF*1\r2\r3\n\n*IT"));
    // Only the LF is removed, so the CR of "\r\n" stays as the last field's end.
    EXPECT_EQ(r.next(), "*TT*a\r1\r");
    EXPECT_EQ(r.next(), ".");
    EXPECT_EQ(r.next(), "*PAF*1\r2\r3");
    // An empty line is handed on, not skipped, so parseline can mark it junk.
    EXPECT_EQ(r.next(), "");
    EXPECT_FALSE(r.next());
    EXPECT_TRUE(r.feed("EMS*\n"));
    EXPECT_EQ(r.next(), "*ITEMS*");

    // Sixteen bytes without LF are allowed, seventeen are not; the reader stays broken.
    LineReader full(16);
    EXPECT_TRUE(full.feed(std::string(16, 'x')));
    EXPECT_FALSE(full.feed("y"));
    EXPECT_TRUE(full.broken());
    // Once broken, the reader refuses every feed, even one that would end the line.
    EXPECT_FALSE(full.feed("\n"));
    EXPECT_FALSE(full.next());
    // The buffered bytes are dropped when the reader breaks.
    EXPECT_EQ(full.pending(), 0u);

    // A long line inside one arrival after a good one is caught when it is reached.
    LineReader mixed(16);
    mixed.feed("*A*\n" + std::string(40, 'z'));
    EXPECT_EQ(mixed.next(), "*A*");
    // The 40 bytes with no LF are over the limit, so next yields nothing and breaks the reader.
    EXPECT_FALSE(mixed.next());
    EXPECT_TRUE(mixed.broken());
}

TEST(Protocol, WritesFieldsWithoutLineBreaks) {
    // Each field is followed by CR and the message by LF. A CR or LF inside a field becomes a
    // space, so "a\rb\nc" is written as "a b c".
    EXPECT_EQ(Out("UPD").add(500).add(2.5).add(-3).add("a\rb\nc").done(), "*UPD*500\r2.5\r-3\ra b c\r\n");
    EXPECT_EQ(Out("SETUP").done(), "*SETUP*\n");
}

TEST(Protocol, WholeFieldsAreStrict) {
    struct Case {
        const char* text;
        std::optional<long long> v;
    };
    // The bounds are 1 to 10, inclusive. A leading plus is accepted. Text outside the bounds, a
    // fraction, whitespace, empty text, a number too big for long long, or trailing characters all
    // give nullopt.
    for (auto c : {Case{"5", 5}, Case{"+5", 5}, Case{"10", 10}, Case{"11", std::nullopt}, Case{"0", std::nullopt},
                   Case{"5.5", std::nullopt}, Case{" 5", std::nullopt}, Case{"", std::nullopt},
                   Case{"99999999999999999999", std::nullopt}, Case{"-1", std::nullopt}, Case{"5x", std::nullopt}})
        EXPECT_EQ(wholefield(c.text, 1, 10), c.v) << c.text;
}

TEST(Http, ReadsRequestsAndRefusesOversizedOnes) {
    HttpReader r;
    // A request is NeedMore until the blank line ends its headers.
    EXPECT_EQ(r.feed("GET /ssl/gamein2.php?user=a HTTP/1.1\r\nHost: example.org:8720\r\n"), HttpState::NeedMore);
    EXPECT_EQ(r.feed("Cookie: x=1; twlogin=abc\r\n\r\n"), HttpState::Done);
    EXPECT_EQ(r.request().method, "GET");
    EXPECT_EQ(r.request().target, "/ssl/gamein2.php?user=a");
    EXPECT_EQ(cookievalue(r.request().cookie, "twlogin"), "abc");
    EXPECT_EQ(hostonly(r.request().host), "example.org");

    HttpReader big;
    EXPECT_EQ(big.feed("GET / HTTP/1.1\r\nX: " + std::string(maxhead, 'a')), HttpState::TooLarge);
    HttpReader many;
    std::string head = "GET / HTTP/1.1\r\n";
    // The loop runs from 0 to maxheaders, making one header more than allowed.
    for (int i = 0; i <= maxheaders; ++i) head += "X-" + std::to_string(i) + ": 1\r\n";
    EXPECT_EQ(many.feed(head + "\r\n"), HttpState::TooLarge);
    // The bad cases are a request line without target or version, a version that is not HTTP, a
    // header without a colon, and a control byte in the target.
    for (const char* bad : {"GET\r\n\r\n", "GET / FTP/1\r\n\r\n", "GET / HTTP/1.1\r\nNoColon\r\n\r\n",
                            "GET /\x01 HTTP/1.1\r\n\r\n"}) {
        HttpReader b;
        EXPECT_EQ(b.feed(bad), HttpState::Bad) << bad;
    }
}

TEST(Http, DecodesQueriesAndValidatesHosts) {
    Target t;
    ASSERT_TRUE(splittarget("/ssl/gamein2.php?user=Bob+Smith&pass=p%26ss%3D%0D1&user=other", t));
    EXPECT_EQ(t.path, "/ssl/gamein2.php");
    // A plus becomes a space. Of the two user values, the first is kept.
    EXPECT_EQ(t.query["user"], "Bob Smith");
    EXPECT_EQ(t.query["pass"], "p&ss=\r1");
    // A short escape or one that is not hexadecimal makes splittarget fail.
    EXPECT_FALSE(splittarget("/a?x=%4", t));
    EXPECT_FALSE(splittarget("/a?x=%zz", t));

    struct Case {
        const char* header;
        const char* host;
    };
    // The port and IPv6 brackets are removed. CR or LF, spaces, angle brackets, a port that is not
    // numeric, text after a bracket, or an empty header give an empty host.
    for (auto c : {Case{"localhost:8720", "localhost"}, Case{"game.example.org", "game.example.org"},
                   Case{"[::1]:8720", "::1"}, Case{"127.0.0.1", "127.0.0.1"}, Case{"evil\r\nhost", ""},
                   Case{"a b", ""}, Case{"<script>", ""}, Case{"host:80x", ""}, Case{"[::1]x", ""}, Case{"", ""}})
        EXPECT_EQ(hostonly(c.header), c.host) << c.header;
}
