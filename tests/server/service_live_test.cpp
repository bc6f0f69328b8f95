// The account service of the real server, attacked from loopback as a stranger would:
// names and bytes no account can have, wrong passwords from other addresses, a proxy's
// forwarded addresses, floods of lookups and refused log-ins with the memory measured.

#include "harness.h"

#include <gtest/gtest.h>

using namespace twtest;

namespace {

/// One request sent from the loopback address `source` (127.0.0.0/8 is all loopback).
HttpAnswer httpfrom(int port, const std::string& source, const std::string& target, const std::string& extra = "",
                    const std::string& method = "GET", const std::string& body = "") {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &me.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
        close(fd);
        throw std::runtime_error("cannot bind " + source);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return {};
    }
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
    if (!body.empty())
        req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    return httpexchange(fd, req);
}

std::string loginfrom(const Server& s, const std::string& source, const std::string& user, const std::string& pass,
                      const std::string& extra = "") {
    return httpfrom(s.service, source, "/ssl/gamein2.php?user=" + urlencode(user) + "&pass=" + urlencode(pass), extra)
        .body;
}

struct ServiceLive : OnEachStore {
    void SetUp() override {
        OnEachStore::SetUp();
        if (IsSkipped()) return;
        adduser(dir.path, "alice", "apple pie");
        adduser(dir.path, "Kate", "kate's secret");
    }
    void start(std::vector<std::string> extra = {}) { server = std::make_unique<Server>(dir.path, 50, extra); }
};

TW_ON_BOTH_STORES(ServiceLive);

} // namespace

// Bytes that are not UTF-8 stopped a PostgreSQL server; a NUL or a Kelvin sign found the
// real account in the database and made a twin in memory. Now none reaches a store.
TEST_P(ServiceLive, NamesNoAccountCanHaveAndBytesThatAreNotUtf8AreRefusedBeforeAnyStore) {
    start();
    struct Case {
        std::string target, answer;
    } cases[] = {
        {"/ssl/gamein2.php?user=%FF&pass=x", "3\r\nThe request holds bytes that are not UTF-8 text."},
        {"/ssl/gamein2.php?user=caf%E9&pass=x", "3\r\nThe request holds bytes that are not UTF-8 text."},
        {"/ssl/gamein2.php?user=alice&pass=%FF%FE", "3\r\nThe request holds bytes that are not UTF-8 text."},
        {"/ssl/gamein2.php?user=alice%00&pass=apple+pie", "0"},
        {"/ssl/gamein2.php?user=%E2%84%AAate&pass=kate%27s+secret", "0"}, // the Kelvin sign for K
        {"/ssl/gamein2.php?user=" + std::string(4000, 'a') + "&pass=x", "0"},
        {"/zovazedurophp/ip.php?x=%FF", ""},
        {"/signup.php?user=%FF&pass=x", "0\r\nThe request holds bytes that are not UTF-8 text."},
        {"/password.php?user=alice%00&pass=apple+pie&new=longer+one", "0\r\nThe account name or the old password is wrong."},
    };
    for (const Case& c : cases) {
        HttpAnswer a = httpget(server->service, c.target);
        if (c.answer.empty()) EXPECT_EQ(a.status, 400) << c.target;
        else EXPECT_EQ(a.body, c.answer) << c.target.substr(0, 80);
    }
    ASSERT_TRUE(server->running());
    EXPECT_EQ(httpget(server->service, "/health").status, 200);
    // The real accounts are untouched and log in, with their kingdoms, as before.
    auto kate = newplayer(*server, "kate", "kate's secret", "Katie");
    chain(*kate);
    EXPECT_EQ(login(*server, "alice", "apple pie").size(), 32u);
    std::ifstream log(dir.path + "/server.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("stopping"), std::string::npos) << all;
}

// Without a cookie the lookup handed out a token for the last log-in from the same
// address: behind a proxy, anyone's kingdom.
TEST_P(ServiceLive, ATokenGoesOnlyToTheSessionThatLoggedIn) {
    start();
    HttpAnswer ok = httpget(server->service, "/ssl/gamein2.php?user=alice&pass=" + urlencode("apple pie"));
    ASSERT_EQ(ok.body, "1");
    EXPECT_EQ(httpget(server->service, "/zovazedurophp/ip.php").body, "none");
    EXPECT_EQ(httpget(server->service, "/zovazedurophp/ip.php", "Host: 127.0.0.1\r\nCookie: twlogin=guess\r\n").body,
              "none");
    const std::string token =
        httpget(server->service, "/zovazedurophp/ip.php", "Host: 127.0.0.1\r\nCookie: twlogin=" + ok.setcookie + "\r\n")
            .body;
    ASSERT_EQ(token.size(), 32u);
    auto g = greet(*server, "alice", token);
    EXPECT_TRUE(g->expect("SETUP"));
}

// Five wrong passwords from anywhere locked the owner out everywhere, again and again.
TEST_P(ServiceLive, WrongPasswordsFromOneAddressDoNotLockTheOwnerOutElsewhere) {
    start();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(loginfrom(*server, "127.0.0.2", "alice", "guess"), "0") << i;
    EXPECT_EQ(loginfrom(*server, "127.0.0.2", "alice", "apple pie").substr(0, 3), "2\r\n");
    EXPECT_EQ(loginfrom(*server, "127.0.0.3", "alice", "apple pie"), "1");
    // Many addresses guessing: each that failed waits, a new one is still heard.
    for (int a = 4; a < 9; ++a)
        for (int i = 0; i < 2; ++i) loginfrom(*server, "127.0.0." + std::to_string(a), "alice", "guess");
    EXPECT_EQ(loginfrom(*server, "127.0.0.4", "alice", "apple pie").substr(0, 3), "2\r\n");
    EXPECT_EQ(loginfrom(*server, "127.0.0.9", "alice", "apple pie"), "1");
}

// Behind a proxy every player came from 127.0.0.1: the address it forwards counts.
TEST_P(ServiceLive, BehindATrustedProxyTheForwardedAddressCountsIPv6ByItsNetwork) {
    start({"--trust-proxy", "127.0.0.1"});
    auto via = [&](const std::string& player, const std::string& pass, const std::string& user = "alice") {
        return loginfrom(*server, "127.0.0.1", user, pass, "X-Forwarded-For: 198.51.100.7, " + player + "\r\n");
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(via("203.0.113.5", "guess"), "0");
    EXPECT_EQ(via("203.0.113.5", "apple pie").substr(0, 3), "2\r\n");
    EXPECT_EQ(via("203.0.113.6", "apple pie"), "1");
    // Twenty failures from one IPv6 network, each from another address in it.
    for (int i = 1; i <= 20; ++i) via("2001:db8:1:2::" + std::to_string(i), "guess", "name" + std::to_string(i));
    EXPECT_EQ(via("[2001:db8:1:2:aaaa::1]", "apple pie").substr(0, 3), "2\r\n");
    EXPECT_EQ(via("2001:db8:1:3::1", "apple pie"), "1");
    // Another peer's forwarded address is not believed.
    for (int i = 0; i < 5; ++i)
        loginfrom(*server, "127.0.0.2", "alice", "guess", "X-Forwarded-For: 203.0.113." + std::to_string(20 + i) + "\r\n");
    EXPECT_EQ(loginfrom(*server, "127.0.0.2", "alice", "apple pie", "X-Forwarded-For: 203.0.113.99\r\n").substr(0, 3),
              "2\r\n");
}

// 20,001 lookups in a minute dropped every pending token.
TEST_P(ServiceLive, AddressLookupsAreLimitedAndAPendingTokenSurvivesAFlood) {
    start({"--limit-loopback"});
    HttpAnswer ok = httpget(server->service, "/ssl/gamein2.php?user=alice&pass=" + urlencode("apple pie"));
    ASSERT_EQ(ok.body, "1");
    const std::string token =
        httpget(server->service, "/zovazedurophp/ip.php", "Host: 127.0.0.1\r\nCookie: twlogin=" + ok.setcookie + "\r\n")
            .body;
    int refused = 0;
    for (int i = 0; i < 60; ++i)
        if (httpfrom(server->service, "127.0.0.5", "/zovazedurophp/ip.php").status == 429) ++refused;
    EXPECT_EQ(refused, 30);
    auto g = greet(*server, "alice", token);
    EXPECT_TRUE(g->expect("SETUP"));
}

// Refused log-ins leave nothing behind, and failures from many addresses fill bounded
// tables (scripts/refused_logins.py measures 24,000 of each from outside).
TEST_P(ServiceLive, RefusedLogInsLeaveNoMemoryBehind) {
    if (GetParam() == Backend::PostgreSQL) GTEST_SKIP() << "no store is reached: one store shows it";
    start({"--limit-loopback"});
    for (int i = 0; i < 40; ++i) httpget(server->service, "/ssl/gamein2.php?user=u" + std::to_string(i) + "&pass=x");
    const long before = residentkib(server->pid());
    int refused = 0;
    for (int i = 0; i < 4000; ++i)
        if (httpget(server->service, "/ssl/gamein2.php?user=v" + std::to_string(i) + "&pass=x").body.substr(0, 3) ==
            "2\r\n")
            ++refused;
    const long after = residentkib(server->pid());
    EXPECT_EQ(refused, 4000);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps every freed block aside (up to 256 MB) before reusing it, so
    // short-lived request buffers show as growth here: the normal build holds the bound.
    (void)before;
    (void)after;
#else
    EXPECT_LT(after - before, 1024 * memoryslack) << before << " KiB before, " << after << " KiB after";
#endif
}

namespace {

/// `tidewrack-server invite COUNT` on the test's store: the codes it printed.
std::vector<std::string> invites(const std::string& dir, int count) {
    std::string cmd = std::string("'") + TW_SERVER_BIN + "' invite " + std::to_string(count) + " --data '" + dir + "'";
    for (const std::string& a : databaseargs()) cmd += " '" + a + "'";
    std::vector<std::string> codes;
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return codes;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::string c(line);
        while (!c.empty() && (c.back() == '\n' || c.back() == '\r')) c.pop_back();
        codes.push_back(c);
    }
    pclose(p);
    return codes;
}

} // namespace

TEST_P(ServiceLive, SignUpWithAnInviteCodeOnceThenLogInAndChangeThePassword) {
    start(); // closed, as by default
    EXPECT_EQ(httpget(server->service, "/signup.php?user=newbie&pass=seaside1&code=").body,
              "0\r\nSign-ups are closed on this server. Ask its host for an account.");
    server.reset();
    const std::vector<std::string> codes = invites(dir.path, 2);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_NE(codes[0], codes[1]);
    start({"--signup", "invite"});
    auto signup = [&](const std::string& user, const std::string& pass, const std::string& code) {
        return httpget(server->service, "/signup.php?user=" + urlencode(user) + "&pass=" + urlencode(pass) +
                                            "&code=" + urlencode(code))
            .body;
    };
    const std::string wrongcode = "0\r\nThat invite code is wrong or was used already.";
    EXPECT_EQ(signup("newbie", "seaside1", ""),
              "0\r\nThis server makes accounts only with an invite code. Ask its host for one.");
    EXPECT_EQ(signup("newbie", "seaside1", "abcd-efgh-ijkm-npqr"), wrongcode);
    EXPECT_EQ(signup("ALICE", "seaside1", codes[0]), "0\r\nThat account name is taken. Please choose another.");
    EXPECT_EQ(signup("new\xe2\x84\xaa", "seaside1", codes[0]).substr(0, 3), "0\r\n");
    EXPECT_EQ(signup("newbie", "sea", codes[0]), "0\r\nA password needs at least 6 characters.");
    EXPECT_EQ(login(*server, "newbie", "seaside1"), "") << "nothing was made for a refusal";
    EXPECT_EQ(signup("newbie", "seaside1", codes[0]), "1");
    EXPECT_EQ(signup("other", "seaside1", codes[0]), wrongcode) << "a code is good once";
    EXPECT_EQ(signup("NEWBIE", "seaside1", codes[1]), "0\r\nThat account name is taken. Please choose another.");
    EXPECT_EQ(signup("other", "seaside1", codes[1]), "1") << "a refused sign-up did not use the code up";

    auto g = newplayer(*server, "newbie", "seaside1", "Newbie");
    EXPECT_EQ(httpget(server->service, "/password.php?user=newbie&pass=wrong&new=harbour2").body,
              "0\r\nThe account name or the old password is wrong.");
    EXPECT_EQ(httpget(server->service, "/password.php?user=Newbie&pass=seaside1&new=harbour2").body, "1");
    EXPECT_EQ(login(*server, "newbie", "seaside1"), "");
    EXPECT_EQ(login(*server, "newbie", "harbour2").size(), 32u);
    // Restarted, the server still knows both accounts and the new password.
    server.reset();
    start();
    EXPECT_EQ(login(*server, "newbie", "harbour2").size(), 32u);
    EXPECT_EQ(login(*server, "other", "seaside1").size(), 32u);
}

// /metrics: loopback itself, or the token; a player forwarded by a proxy is not loopback.
TEST_P(ServiceLive, MetricsAnswerLoopbackOrTheTokenAndCountWhatHappens) {
    if (GetParam() == Backend::PostgreSQL) GTEST_SKIP() << "nothing of the store: one store shows it";
    start({"--trust-proxy", "127.0.0.1", "--metrics-token", "s3cret"});
    auto alice = newplayer(*server, "alice", "apple pie", "Alicia");
    chain(*alice);
    httpget(server->service, "/ssl/gamein2.php?user=%FF&pass=x");
    HttpAnswer m = httpget(server->service, "/metrics");
    EXPECT_EQ(m.status, 200);
    for (const char* line : {"tidewrack_players_online 1\n", "tidewrack_connections{port=\"game\"} 1\n",
                             "tidewrack_messages_total{tag=\"ITEMS\"} 1\n", "tidewrack_refusals_total{cause=\"not_utf8\"} 1\n",
                             "tidewrack_loop_turn_seconds_bucket{le=\"+Inf\"} ", "tidewrack_commit_seconds_count "})
        EXPECT_NE(m.body.find(line), std::string::npos) << line << "\n" << m.body;
    const std::string forwarded = "Host: 127.0.0.1\r\nX-Forwarded-For: 203.0.113.9\r\n";
    EXPECT_EQ(httpget(server->service, "/metrics", forwarded).status, 403);
    EXPECT_EQ(httpget(server->service, "/metrics", forwarded + "Authorization: Bearer wrong\r\n").status, 403);
    EXPECT_EQ(httpget(server->service, "/metrics", forwarded + "Authorization: Bearer s3cret\r\n").status, 200);
}
