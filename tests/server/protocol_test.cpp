// The pure parts of the server: message parsing and writing, the HTTP reader, and
// the account service's rules (tokens, cookies, rate limits) on a clock we move.

#include "server/http.h"
#include "server/protocol.h"
#include "server/service.h"

#include <gtest/gtest.h>

using namespace tw::server;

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
        EXPECT_EQ(m.junk, c.junk) << c.line;
    }
}

TEST(Protocol, LineReaderKeepsPartialMessagesAndRefusesOverlongOnes) {
    LineReader r(16);
    EXPECT_TRUE(r.feed("*TT*a\r"));
    EXPECT_FALSE(r.next());
    EXPECT_TRUE(r.feed("1\r\n.\n*PAF*1\r2\r3\n\n*IT"));
    EXPECT_EQ(r.next(), "*TT*a\r1\r");
    EXPECT_EQ(r.next(), ".");
    EXPECT_EQ(r.next(), "*PAF*1\r2\r3");
    EXPECT_EQ(r.next(), "");
    EXPECT_FALSE(r.next());
    EXPECT_TRUE(r.feed("EMS*\n"));
    EXPECT_EQ(r.next(), "*ITEMS*");

    // Sixteen bytes without LF are allowed, seventeen are not; the reader stays broken.
    LineReader full(16);
    EXPECT_TRUE(full.feed(std::string(16, 'x')));
    EXPECT_FALSE(full.feed("y"));
    EXPECT_TRUE(full.broken());
    EXPECT_FALSE(full.feed("\n"));
    EXPECT_FALSE(full.next());
    EXPECT_EQ(full.pending(), 0u);

    // A long line inside one arrival after a good one is caught when it is reached.
    LineReader mixed(16);
    mixed.feed("*A*\n" + std::string(40, 'z'));
    EXPECT_EQ(mixed.next(), "*A*");
    EXPECT_FALSE(mixed.next());
    EXPECT_TRUE(mixed.broken());
}

TEST(Protocol, WritesFieldsWithoutLineBreaks) {
    EXPECT_EQ(Out("UPD").add(500).add(2.5).add(-3).add("a\rb\nc").done(), "*UPD*500\r2.5\r-3\ra b c\r\n");
    EXPECT_EQ(Out("SETUP").done(), "*SETUP*\n");
}

TEST(Protocol, WholeFieldsAreStrict) {
    struct Case {
        const char* text;
        std::optional<long long> v;
    };
    for (auto c : {Case{"5", 5}, Case{"+5", 5}, Case{"10", 10}, Case{"11", std::nullopt}, Case{"0", std::nullopt},
                   Case{"5.5", std::nullopt}, Case{" 5", std::nullopt}, Case{"", std::nullopt},
                   Case{"99999999999999999999", std::nullopt}, Case{"-1", std::nullopt}, Case{"5x", std::nullopt}})
        EXPECT_EQ(wholefield(c.text, 1, 10), c.v) << c.text;
}

TEST(Http, ReadsRequestsAndRefusesOversizedOnes) {
    HttpReader r;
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
    for (int i = 0; i <= maxheaders; ++i) head += "X-" + std::to_string(i) + ": 1\r\n";
    EXPECT_EQ(many.feed(head + "\r\n"), HttpState::TooLarge);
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
    EXPECT_EQ(t.query["user"], "Bob Smith");
    EXPECT_EQ(t.query["pass"], "p&ss=\r1");
    EXPECT_FALSE(splittarget("/a?x=%4", t));
    EXPECT_FALSE(splittarget("/a?x=%zz", t));

    struct Case {
        const char* header;
        const char* host;
    };
    for (auto c : {Case{"localhost:8720", "localhost"}, Case{"game.example.org", "game.example.org"},
                   Case{"[::1]:8720", "::1"}, Case{"127.0.0.1", "127.0.0.1"}, Case{"evil\r\nhost", ""},
                   Case{"a b", ""}, Case{"<script>", ""}, Case{"host:80x", ""}, Case{"[::1]x", ""}, Case{"", ""}})
        EXPECT_EQ(hostonly(c.header), c.host) << c.header;
}

namespace {

struct ServiceFixture : ::testing::Test {
    int counter = 0;
    Service svc{[](const std::string& a) { return a == "alice" || a == "Bob" ? "hash-of-" + a : std::string(); },
                [this](void* p, size_t n) {
                    auto* b = static_cast<unsigned char*>(p);
                    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(counter++ * 7);
                },
                "dummy"};
    HttpRequest get(const std::string& target, const std::string& cookie = "") {
        HttpRequest r;
        r.method = "GET";
        r.target = target;
        r.host = "play.example.org:8720";
        r.cookie = cookie;
        return r;
    }
    static std::string body(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }
    static std::string cookieof(const std::string& response) {
        size_t c = response.find("twlogin=");
        return c == std::string::npos ? "" : response.substr(c + 8, response.find(';', c) - c - 8);
    }
};

} // namespace

TEST_F(ServiceFixture, ServerInformationNamesTheHostUsedAndTheGamePort) {
    EXPECT_EQ(body(svc.handle(get("/zovazeduro/tidewrack2.txt"), "10.0.0.2", "10.0.0.1", 8721, 0).response),
              "play.example.org\r\n8721\r\n");
    HttpRequest r = get("/zovazeduro/tidewrack2.txt");
    r.host = "bad host";
    EXPECT_EQ(body(svc.handle(r, "10.0.0.2", "10.0.0.1", 8721, 0).response), "10.0.0.1\r\n8721\r\n");
    EXPECT_FALSE(body(svc.handle(get("/"), "x", "y", 1, 0).response).empty());
    EXPECT_NE(svc.handle(get("/nothing"), "x", "y", 1, 0).response.find("404"), std::string::npos);
}

TEST_F(ServiceFixture, LogInGivesACookieAndTheCookieAOneTimeTokenForThatAccount) {
    ServiceAnswer a = svc.handle(get("/ssl/gamein2.php?user=alice&pass=secret"), "10.0.0.2", "l", 1, 100);
    ASSERT_TRUE(a.pending);
    EXPECT_EQ(a.account, "alice");
    EXPECT_EQ(a.password, "secret");
    EXPECT_EQ(a.hash, "hash-of-alice");
    std::string ok = svc.finishlogin("alice", "10.0.0.2", true, 100);
    EXPECT_EQ(body(ok), "1");
    std::string cookie = cookieof(ok);
    ASSERT_FALSE(cookie.empty());

    // The cookie names the account even from another address; the token is URL-safe.
    std::string token = body(svc.handle(get("/zovazedurophp/ip.php", "twlogin=" + cookie), "::1", "l", 1, 101).response);
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_FALSE(svc.usetoken(token, "Bob", 102)) << "bound to alice";
    std::string again = body(svc.handle(get("/zovazedurophp/ip.php", "twlogin=" + cookie), "::1", "l", 1, 103).response);
    EXPECT_TRUE(svc.usetoken(again, "ALICE", 104)) << "account names ignore letter case";
    EXPECT_FALSE(svc.usetoken(again, "alice", 104)) << "used once";
    std::string late = body(svc.handle(get("/zovazedurophp/ip.php", "twlogin=" + cookie), "::1", "l", 1, 105).response);
    EXPECT_FALSE(svc.usetoken(late, "alice", 105 + tokenlife + 1)) << "stale";

    // Without a cookie: the latest log-in from the same address within a minute.
    std::string bycaller = body(svc.handle(get("/zovazedurophp/ip.php"), "10.0.0.2", "l", 1, 130).response);
    EXPECT_TRUE(svc.usetoken(bycaller, "alice", 131));
    EXPECT_EQ(body(svc.handle(get("/zovazedurophp/ip.php"), "10.0.0.9", "l", 1, 130).response), "none");
    EXPECT_EQ(body(svc.handle(get("/zovazedurophp/ip.php"), "10.0.0.2", "l", 1, 100 + loginmemory + 1).response),
              "none");
    EXPECT_FALSE(svc.usetoken("none", "alice", 131));
}

TEST_F(ServiceFixture, UnknownAccountsAreCheckedAgainstADummyAndNeverAccepted) {
    ServiceAnswer a = svc.handle(get("/ssl/gamein2.php?user=mallory&pass=x"), "10.0.0.3", "l", 1, 0);
    ASSERT_TRUE(a.pending);
    EXPECT_EQ(a.hash, "dummy");
    EXPECT_EQ(body(svc.finishlogin(a.account, "10.0.0.3", true, 0)), "0");
}

TEST_F(ServiceFixture, FailedLogInsAreLimitedPerAccountAndPerAddress) {
    for (int i = 0; i < failsperaccount; ++i) {
        ServiceAnswer a = svc.handle(get("/ssl/gamein2.php?user=alice&pass=guess"), "10.0.0." + std::to_string(i), "l", 1, 10);
        ASSERT_TRUE(a.pending);
        EXPECT_EQ(body(svc.finishlogin("alice", "10.0.0." + std::to_string(i), false, 10)), "0");
    }
    // Now even the right password from a fresh address gets "2" without a check.
    ServiceAnswer blocked = svc.handle(get("/ssl/gamein2.php?user=alice&pass=right"), "10.9.9.9", "l", 1, 11);
    EXPECT_FALSE(blocked.pending);
    EXPECT_EQ(body(blocked.response), "2");
    EXPECT_TRUE(svc.handle(get("/ssl/gamein2.php?user=Bob&pass=x"), "10.9.9.9", "l", 1, 11).pending);
    EXPECT_TRUE(svc.handle(get("/ssl/gamein2.php?user=alice&pass=right"), "10.9.9.9", "l", 1, 11 + failwindow + 1)
                    .pending);

    // One address trying many names.
    for (int i = 0; i < failsperaddress; ++i) svc.finishlogin("name" + std::to_string(i), "10.7.7.7", false, 50);
    EXPECT_EQ(body(svc.handle(get("/ssl/gamein2.php?user=Bob&pass=x"), "10.7.7.7", "l", 1, 51).response), "2");
}
