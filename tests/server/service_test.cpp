// The account service's rules on a clock we move: tokens only for the cookie that
// logged in, failed log-ins counted per account and address, bounded tables that lose
// their oldest entries only, IPv6 by /64, sign-ups and password changes.

#include "server/net/service.h"

#include <gtest/gtest.h>

#include <map>

using namespace tw::server;

namespace {

// Each test gets a fresh Service. Its account store is the `hashes` map, its random bytes come
// from `counter`, and `storecalls` counts every call into the store, so a test can show that a
// refused request never reached the store.
struct ServiceFixture : ::testing::Test {
    int counter = 0;
    // Keys must already be in the form foldname returns, because every callback indexes the map by
    // foldname of the name it is given; that is how "ALICE" finds "alice".
    std::map<std::string, std::string> hashes{{"alice", "hash-of-alice"}, {"bob", "hash-of-Bob"}};
    // Invite codes still unspent. The create callback erases a code only when an account is made
    // with it, so each code works once.
    std::vector<std::string> codes{"good-code"};
    int storecalls = 0;
    // The lookup answers an empty string for a name with no account; the service then checks the
    // password against the dummy hash instead.
    Service svc{Accounts{[this](const std::string& a) {
                             ++storecalls;
                             auto it = hashes.find(foldname(a));
                             return it == hashes.end() ? std::string() : it->second;
                         },
                         [this](const std::string& n, const std::string& h, const std::string& code) {
                             ++storecalls;
                             // An empty code means no invite was given: the code checks are
                             // skipped and the account is made whenever the folded name is free.
                             if (!code.empty()) {
                                 auto it = std::find(codes.begin(), codes.end(), code);
                                 // The code is checked before the name and erased only after the
                                 // name proves free, so a sign-up refused for a taken name keeps
                                 // its code for later.
                                 if (it == codes.end()) return NewAccount::BadCode;
                                 if (hashes.count(foldname(n))) return NewAccount::Taken;
                                 codes.erase(it);
                             }
                             if (hashes.count(foldname(n))) return NewAccount::Taken;
                             hashes[foldname(n)] = h;
                             return NewAccount::Made;
                         },
                         [this](const std::string& n, const std::string& h) {
                             ++storecalls;
                             hashes[foldname(n)] = h;
                         }},
                [this](void* p, size_t n) {
                    auto* b = static_cast<unsigned char*>(p);
                    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(counter++ * 7);
                },
                "dummy", 0};

    // The Host header carries a port; the server-information test expects the answer to name the
    // host without it.
    static HttpRequest get(const std::string& target, const std::string& cookie = "") {
        HttpRequest r;
        r.method = "GET";
        r.target = target;
        r.host = "play.example.org:8720";
        r.cookie = cookie;
        return r;
    }
    // Everything after the first blank line. A response without one would make find return npos,
    // and npos + 4 wraps to 3, so callers rely on every response having headers.
    static std::string body(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }
    static std::string cookieof(const std::string& response) {
        // Value of the twlogin cookie: skips the 8 characters of "twlogin=" and stops at the next
        // ';'. With no ';' the length underflows and substr takes the rest; with no cookie the
        // result is "".
        size_t c = response.find("twlogin=");
        return c == std::string::npos ? "" : response.substr(c + 8, response.find(';', c) - c - 8);
    }
    // Every request comes from a plain, non-TLS client. The local address and game port passed
    // here are what the server-information answer falls back to.
    ServiceAnswer ask(const std::string& target, const std::string& from, double now, const std::string& cookie = "") {
        return svc.handle(get(target, cookie), Client{from, false}, "10.0.0.1", 8721, now);
    }
    /// A log-in whose password check says `right`: the answer's body.
    std::string login(const std::string& user, const std::string& from, bool right, double now,
                      std::string* cookie = nullptr) {
        // A log-in that reaches the password check comes back pending, and this helper settles it
        // by setting work.ok before finish. Refusals decided earlier, such as locks or bad bytes,
        // return a response at once.
        ServiceAnswer a = ask("/ssl/gamein2.php?user=" + user + "&pass=x", from, now);
        if (!a.pending()) return body(a.response);
        a.work.ok = right;
        std::string r = svc.finish(a.work, now);
        // The cookie is set only by finish's response, never by the pending answer.
        if (cookie) *cookie = cookieof(r);
        return body(r);
    }
};

} // namespace

TEST_F(ServiceFixture, ServerInformationNamesTheHostUsedAndTheGamePort) {
    // With a usable Host the answer names it without its port, followed by the game port.
    EXPECT_EQ(body(ask("/zovazeduro/tidewrack2.txt", "10.0.0.2", 0).response), "play.example.org\r\n8721\r\n");
    HttpRequest r = get("/zovazeduro/tidewrack2.txt");
    r.host = "bad host";
    // A malformed Host makes the answer fall back to the local address passed to handle.
    EXPECT_EQ(body(svc.handle(r, Client{"10.0.0.2"}, "10.0.0.1", 8721, 0).response), "10.0.0.1\r\n8721\r\n");
    EXPECT_FALSE(body(ask("/", "x", 0).response).empty());
    // Unknown paths get a 404 status somewhere in the response.
    EXPECT_NE(ask("/nothing", "x", 0).response.find("404"), std::string::npos);
}

TEST_F(ServiceFixture, OnlyTheCookieOfTheLogInGetsATokenForItsAccount) {
    // The pending work carries the account, the typed password and the stored hash, so the check
    // needs nothing else from the service.
    ServiceAnswer a = ask("/ssl/gamein2.php?user=alice&pass=secret", "10.0.0.2", 100);
    ASSERT_TRUE(a.pending());
    EXPECT_EQ(a.work.account, "alice");
    EXPECT_EQ(a.work.password, "secret");
    EXPECT_EQ(a.work.hash, "hash-of-alice");
    a.work.ok = true;
    std::string ok = svc.finish(a.work, 100);
    EXPECT_EQ(body(ok), "1");
    std::string cookie = cookieof(ok);
    ASSERT_FALSE(cookie.empty());

    // The cookie names the account even from another address; the token is URL-safe.
    std::string token = body(ask("/zovazedurophp/ip.php", "::1", 101, "twlogin=" + cookie).response);
    // 32 characters, each from the URL-safe base64 alphabet.
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    // A token is bound to the account of the cookie that asked for it.
    EXPECT_FALSE(svc.usetoken(token, "Bob", 102)) << "bound to alice";
    // Two requests at the same second: only the later token stays live.
    std::string again = body(ask("/zovazedurophp/ip.php", "::1", 103, "twlogin=" + cookie).response);
    std::string newer = body(ask("/zovazedurophp/ip.php", "::1", 103, "twlogin=" + cookie).response);
    EXPECT_FALSE(svc.usetoken(again, "alice", 104)) << "one live token a cookie: asking again replaces it";
    EXPECT_TRUE(svc.usetoken(newer, "ALICE", 104)) << "account names ignore letter case";
    EXPECT_FALSE(svc.usetoken(newer, "alice", 104)) << "used once";
    std::string late = body(ask("/zovazedurophp/ip.php", "::1", 105, "twlogin=" + cookie).response);
    // A token asked for at 105 is refused once more than tokenlife has passed.
    EXPECT_FALSE(svc.usetoken(late, "alice", 105 + tokenlife + 1)) << "stale";

    // Nobody else gets a token: not from the same address, not with a made-up cookie.
    EXPECT_EQ(body(ask("/zovazedurophp/ip.php", "10.0.0.2", 101).response), "none");
    // A cookie value the service never issued is treated like no cookie at all.
    EXPECT_EQ(body(ask("/zovazedurophp/ip.php", "10.0.0.2", 101, "twlogin=guess").response), "none");
    // The literal "none" answer never works as a token.
    EXPECT_FALSE(svc.usetoken("none", "alice", 131));
}

TEST_F(ServiceFixture, UnknownAccountsAreCheckedAgainstADummyAndNeverAccepted) {
    // The unknown name still goes through a full check, against the dummy hash.
    ServiceAnswer a = ask("/ssl/gamein2.php?user=mallory&pass=x", "10.0.0.3", 0);
    ASSERT_TRUE(a.pending());
    EXPECT_EQ(a.work.hash, "dummy");
    // Even a check reported as passing cannot log in a name with no account.
    a.work.ok = true;
    EXPECT_EQ(body(svc.finish(a.work, 0)), "0");
}

TEST_F(ServiceFixture, NamesNoAccountCanHaveAndBytesThatAreNotUtf8ReachNoStore) {
    struct Case {
        const char* target;
        const char* answer;
    } cases[] = {
        {"/ssl/gamein2.php?user=alice%00&pass=x", "0"},
        {"/ssl/gamein2.php?user=%E2%84%AAate&pass=x", "0"}, // the Kelvin sign
        {"/ssl/gamein2.php?user=al+ice&pass=x", "0"},
        {"/ssl/gamein2.php?user=&pass=x", "0"},
        {"/ssl/gamein2.php?user=caf%C3%A9&pass=x", "0"},
        {"/ssl/gamein2.php?user=%FF&pass=x", "3\r\nThe request holds bytes that are not UTF-8 text."},
        {"/ssl/gamein2.php?user=alice&pass=%C0%AF", "3\r\nThe request holds bytes that are not UTF-8 text."},
        {"/ssl/gamein2.php?user=alice&pass=%ED%A0%80", "3\r\nThe request holds bytes that are not UTF-8 text."},
        {"/signup.php?user=%FF&pass=longenough", "0\r\nThe request holds bytes that are not UTF-8 text."},
        {"/password.php?user=alice&pass=x&new=caf%E9%E9%E9", "0\r\nThe request holds bytes that are not UTF-8 text."},
    };
    // Every case must be settled before any password check (never pending). Log-ins answer code 3
    // for bad bytes, while sign-ups and password changes answer code 0 with a reason.
    for (const Case& c : cases) {
        ServiceAnswer a = ask(c.target, "10.0.0.4", 5);
        EXPECT_FALSE(a.pending()) << c.target;
        EXPECT_EQ(body(a.response), c.answer) << c.target;
    }
    // No case reached the account store, not even for a lookup.
    EXPECT_EQ(storecalls, 0);
}

TEST_F(ServiceFixture, WrongPasswordsLockOneAddressOutOfOneAccountAndNeverTheOwner) {
    // failsperpair failures at time 10 lock this address out of this account.
    for (int i = 0; i < failsperpair; ++i) EXPECT_EQ(login("alice", "10.0.0.5", false, 10), "0");
    // That address waits, and hears how long.
    EXPECT_EQ(login("alice", "10.0.0.5", true, 20), "2\r\n" + std::to_string(int(failwindow) - 10));
    // The owner elsewhere logs in; the guesser may still use its own account.
    EXPECT_EQ(login("alice", "10.0.0.6", true, 20), "1");
    EXPECT_EQ(login("bob", "10.0.0.5", true, 20), "1");
    // Once the window has passed, the right password works again from that address.
    EXPECT_EQ(login("alice", "10.0.0.5", true, 10 + failwindow + 1), "1") << "the window passed";

    // Many addresses guessing one account: an address that has failed waits while the
    // account is under attack, one that has not is still checked.
    for (int i = 0; i < failsperaccount; ++i) EXPECT_EQ(login("bob", "10.1.0." + std::to_string(i), false, 400), "0");
    // While bob is under attack, an address that has failed is locked even with the right
    // password.
    EXPECT_EQ(login("bob", "10.1.0.0", true, 401).substr(0, 3), "2\r\n");
    // An address that has not failed gets checked; after one failure it waits like the rest.
    EXPECT_EQ(login("bob", "10.2.0.1", false, 401), "0") << "a fresh address gets one try";
    EXPECT_EQ(login("bob", "10.2.0.1", true, 402).substr(0, 3), "2\r\n");
    // An address that never failed still gets in with the right password.
    EXPECT_EQ(login("bob", "10.3.0.1", true, 402), "1");

    // One address guessing many accounts.
    for (int i = 0; i < failsperaddress; ++i) login("name" + std::to_string(i), "10.7.7.7", false, 500);
    EXPECT_EQ(login("bob", "10.7.7.7", true, 501).substr(0, 3), "2\r\n");
}

TEST_F(ServiceFixture, AnIPv6NetworkCountsAsOneAddressForFailedLogIns) {
    // The failures come from different hosts in one /64, so they add up to the limit of one
    // address.
    for (int i = 0; i < failsperaddress; ++i)
        login("name" + std::to_string(i), "2001:db8:1:2::" + std::to_string(i + 1), false, 10);
    EXPECT_EQ(login("bob", "2001:db8:1:2:ffff::1", true, 11).substr(0, 3), "2\r\n");
    EXPECT_EQ(login("bob", "2001:db8:1:3::1", true, 11), "1") << "the next /64 is another household";
}

TEST_F(ServiceFixture, AFullTableLosesItsOldestEntriesNotEveryLock) {
    // The table nearly full of old failures, then a lock, then a flood past the bound.
    for (size_t i = 0; i + 2 < maxentries; ++i)
        login("old" + std::to_string(i), "10." + std::to_string(i / 60000) + "." + std::to_string(i / 250 % 240) + "." +
                                              std::to_string(i % 250 + 1),
              false, 1);
    // The lock is made at time 2, newer than every entry from the first loop.
    for (int i = 0; i < failsperpair; ++i) login("alice", "192.0.2.1", false, 2);
    // 50 new failures at time 3 push the table past its bound, so older entries must go.
    for (int i = 0; i < 50; ++i) login("new" + std::to_string(i), "198.51.100." + std::to_string(i + 1), false, 3);
    // Only the oldest entries, from time 1, were dropped; the time-2 lock is still there.
    EXPECT_EQ(login("alice", "192.0.2.1", true, 4).substr(0, 3), "2\r\n") << "the lock survives the flood";
}

TEST_F(ServiceFixture, AddressLookupsAreLimitedAndCannotPushOutPendingTokens) {
    std::string cookie;
    ASSERT_EQ(login("alice", "10.0.0.8", true, 1, &cookie), "1");
    std::string token = body(ask("/zovazedurophp/ip.php", "10.0.0.8", 1, "twlogin=" + cookie).response);
    ASSERT_EQ(token.size(), 32u);
    int refused = 0;
    // 200 lookups from one address within one second, with a cookie that names no session.
    for (int i = 0; i < 200; ++i)
        if (ask("/zovazedurophp/ip.php", "10.0.0.9", 2, "twlogin=x").response.find(" 429 ") != std::string::npos)
            ++refused;
    // Exactly lookupsperminute requests are answered; every other one gets a 429.
    EXPECT_EQ(refused, 200 - lookupsperminute);
    // The flood of lookups did not push the pending token out.
    EXPECT_TRUE(svc.usetoken(token, "alice", 3));
}

TEST_F(ServiceFixture, SignUpsByTheRulesAndNothingMadeForARefusal) {
    // Each call stands for a passing check. finish stores work.newhash, so the new account's hash
    // is "new-hash".
    auto signup = [&](const std::string& q, const std::string& from = "10.5.0.1", double now = 10) {
        ServiceAnswer a = ask("/signup.php?" + q, from, now);
        if (!a.pending()) return body(a.response);
        a.work.ok = true;
        a.work.newhash = "new-hash";
        return body(svc.finish(a.work, now));
    };
    // A new Service starts with sign-ups closed.
    EXPECT_EQ(signup("user=carol&pass=secret1"), "0\r\nSign-ups are closed on this server. Ask its host for an account.");
    svc.setsignup(SignupMode::Invite);
    EXPECT_EQ(signup("user=carol&pass=secret1&code="),
              "0\r\nThis server makes accounts only with an invite code. Ask its host for one.");
    EXPECT_EQ(signup("user=carol&pass=secret1&code=bad-code"), "0\r\nThat invite code is wrong or was used already.");
    // The taken check folds letter case, and the refusal leaves the code unspent.
    EXPECT_EQ(signup("user=ALICE&pass=secret1&code=good-code"), "0\r\nThat account name is taken. Please choose another.");
    EXPECT_EQ(signup("user=carol%00&pass=secret1&code=good-code").substr(0, 3), "0\r\n");
    // A five-character password is refused, since at least six are needed.
    EXPECT_EQ(signup("user=carol&pass=short&code=good-code"), "0\r\nA password needs at least 6 characters.");
    // None of the refusals above spent the code or made the account.
    EXPECT_EQ(codes.size(), 1u);
    EXPECT_EQ(hashes.count("carol"), 0u);
    EXPECT_EQ(signup("user=carol&pass=secret1&code=good-code"), "1");
    EXPECT_EQ(hashes["carol"], "new-hash");
    // The code was spent by carol's sign-up.
    EXPECT_EQ(signup("user=dave&pass=secret1&code=good-code"), "0\r\nThat invite code is wrong or was used already.");

    // Wrong codes count against the address like accounts made.
    svc.setsignup(SignupMode::Open);
    // signupsperhour accounts from one address all succeed; the next is refused with a wait in
    // minutes.
    for (int i = 0; i < signupsperhour; ++i)
        EXPECT_EQ(signup("user=p" + std::to_string(i) + "&pass=secret1", "10.5.0.4"), "1");
    EXPECT_EQ(signup("user=toomany&pass=secret1", "10.5.0.4"),
              "0\r\nToo many accounts were made from your address lately. Please try again in 12 minutes.");
    EXPECT_EQ(hashes.count("toomany"), 0u);
    // The limit counts per address, so another address may still sign up.
    EXPECT_EQ(signup("user=toomany&pass=secret1", "10.5.0.2"), "1") << "another address";

    // With TLS on, a password over plain HTTP is refused with a reason.
    svc.settls(true);
    // With TLS on, a password sent over plain HTTP is refused with code 0 for a sign-up and code 3
    // for a log-in.
    EXPECT_EQ(signup("user=erin&pass=secret1", "10.5.0.3").substr(0, 3), "0\r\n");
    EXPECT_EQ(login("alice", "10.5.0.3", true, 20).substr(0, 3), "3\r\n");
    // The same log-in from a TLS client reaches the password check.
    ServiceAnswer secure = svc.handle(get("/ssl/gamein2.php?user=alice&pass=x"), Client{"10.5.0.3", true}, "l", 1, 20);
    EXPECT_TRUE(secure.pending());
}

TEST_F(ServiceFixture, APasswordChangeNeedsTheOldPasswordAndEndsOldCookies) {
    std::string cookie;
    ASSERT_EQ(login("alice", "10.6.0.1", true, 1, &cookie), "1");
    auto change = [&](const std::string& q, bool right) {
        // Each call stands for a check whose outcome is `right`; finish stores work.newhash as the
        // new hash.
        ServiceAnswer a = ask("/password.php?" + q, "10.6.0.1", 2);
        if (!a.pending()) return body(a.response);
        a.work.ok = right;
        a.work.newhash = "changed";
        return body(svc.finish(a.work, 2));
    };
    // A new password that is too short is refused even when the old one is right.
    EXPECT_EQ(change("user=alice&pass=old&new=tiny", true), "0\r\nA password needs at least 6 characters.");
    EXPECT_EQ(change("user=alice&pass=wrong&new=longer1", false), "0\r\nThe account name or the old password is wrong.");
    // An unknown account gets the same message as a wrong old password.
    EXPECT_EQ(change("user=nobody&pass=x&new=longer1", true), "0\r\nThe account name or the old password is wrong.");
    // No refused change touched the stored hash.
    EXPECT_EQ(hashes["alice"], "hash-of-alice");
    // The account name matches whatever its letter case.
    EXPECT_EQ(change("user=Alice&pass=old&new=longer1", true), "1");
    EXPECT_EQ(hashes["alice"], "changed");
    // After the change, the cookie from the earlier log-in no longer yields a token.
    EXPECT_EQ(body(ask("/zovazedurophp/ip.php", "10.6.0.1", 3, "twlogin=" + cookie).response), "none");
}

TEST_F(ServiceFixture, TheSignUpPageAnnouncesWhatWentWrongAndKeepsMarkupAsText) {
    svc.setsignup(SignupMode::Invite);
    HttpRequest r = get("/signup");
    // In invite mode the page also offers an invite code field, and a fresh page shows no alert.
    std::string page = body(svc.handle(r, Client{"10.8.0.1"}, "l", 1, 1).response);
    EXPECT_NE(page.find("<label for=\"user\">Account name</label>"), std::string::npos) << page;
    EXPECT_NE(page.find("<label for=\"code\">Invite code</label>"), std::string::npos) << page;
    EXPECT_NE(page.find("<form method=\"post\" action=\"/signup\">"), std::string::npos) << page;
    EXPECT_EQ(page.find("role=\"alert\""), std::string::npos);
    r.method = "POST";
    // A POST sends its fields in the body, form-encoded; the name decodes to "<b>me you", which
    // breaks the naming rule.
    r.body = "user=%3Cb%3Eme+you&pass=secret1&pass2=secret1&code=good-code";
    page = body(svc.handle(r, Client{"10.8.0.1"}, "l", 1, 1).response);
    EXPECT_NE(page.find("<p role=\"alert\">An account name is 1 to 64 characters: English letters, digits and signs, "
                        "without spaces.</p>"),
              std::string::npos)
        << page;
    // The refused name is put back into its field with the markup escaped, and no raw tag remains
    // anywhere in the page.
    EXPECT_NE(page.find("value=\"&lt;b&gt;me you\""), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}
