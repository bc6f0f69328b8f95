// What one address may take: connections open at once and log-ins a minute.

#include "harness.h"

#include "server/net/limits.h"

#include <gtest/gtest.h>

using namespace tw::server;
using namespace twtest;

namespace {

sockaddr_storage address(const char* text) {
    sockaddr_storage a{};
    if (std::strchr(text, ':')) {
        auto& a6 = reinterpret_cast<sockaddr_in6&>(a);
        a6.sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &a6.sin6_addr);
    } else {
        auto& a4 = reinterpret_cast<sockaddr_in&>(a);
        a4.sin_family = AF_INET;
        inet_pton(AF_INET, text, &a4.sin_addr);
    }
    return a;
}

TEST(AddressLimits, AnAddressCountsByItsIPv4AddressOrItsIPv6Network) {
    struct Case {
        const char* address;
        bool loopback_counted;
        const char* key;
    } cases[] = {
        {"203.0.113.7", false, "203.0.113.7"},
        {"::ffff:203.0.113.7", false, "203.0.113.7"},           // the same client over a dual-stack socket
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", false, "2001:db8:1:2::/64"},
        {"2001:db8:1:2::9", false, "2001:db8:1:2::/64"},        // one household's /64
        {"2001:db8:1:3::9", false, "2001:db8:1:3::/64"},
        {"127.0.0.1", false, ""},
        {"127.4.5.6", false, ""},
        {"::1", false, ""},
        {"::ffff:127.0.0.1", false, ""},
        {"127.0.0.1", true, "127.0.0.1"},
        {"::1", true, "::/64"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(addresskey(address(c.address), c.loopback_counted), c.key) << c.address;
}

TEST(AddressLimits, ConnectionsAndLogInsAreCountedPerAddress) {
    AddressLimits l(2, 3);
    EXPECT_TRUE(l.opened("a"));
    EXPECT_TRUE(l.opened("a"));
    EXPECT_FALSE(l.opened("a"));
    EXPECT_TRUE(l.opened("b"));  // another address is not touched
    EXPECT_TRUE(l.opened(""));   // an address not counted never fills
    l.closed("a");
    EXPECT_TRUE(l.opened("a"));
    EXPECT_EQ(l.open("a"), 2u);
    l.closed("a"), l.closed("a"), l.closed("a"); // one too many does no harm
    EXPECT_EQ(l.open("a"), 0u);

    // Three at once, then one every 20 s.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(l.login("a", 100)) << i;
    EXPECT_FALSE(l.login("a", 100));
    EXPECT_TRUE(l.login("b", 100));
    EXPECT_FALSE(l.login("a", 110));
    EXPECT_TRUE(l.login("a", 121));
    EXPECT_FALSE(l.login("a", 122));
    l.prune(1000); // full again: forgotten, and fresh when it comes back
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(l.login("a", 1000)) << i;

    AddressLimits none(0, 0);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(none.opened("a") && none.login("a", 0));
}

TEST(AddressLimits, TheServerRefusesAnAddressOverItsLimitsAndServesItAgainLater) {
    TempDir dir;
    adduser(dir.path, "alice", "secret");
    Server s(dir.path, 50, {"--limit-loopback", "--per-address", "3", "--logins-per-minute", "2"});
    const std::string ask = "/ssl/gamein2.php?user=alice&pass=secret";
    EXPECT_EQ(httpget(s.service, ask).body, "1");
    EXPECT_EQ(httpget(s.service, ask).body, "1");
    EXPECT_EQ(httpget(s.service, ask).body, "2\r\n30"); // the client asks the player to wait 30 s

    std::vector<std::unique_ptr<Game>> games;
    for (int i = 0; i < 3; ++i) {
        games.push_back(std::make_unique<Game>(s.game));
        EXPECT_EQ(games.back()->line(), "T2heck?") << i;
    }
    Game fourth(s.game);
    EXPECT_TRUE(fourth.closedby());
    EXPECT_EQ(httpget(s.service, "/").status, 0); // the account service counts too
    games.pop_back();
    // Once one has gone, the address is served again.
    for (double end = now() + 5; now() < end;) {
        Game again(s.game);
        if (again.line(0.5) == "T2heck?") return;
    }
    ADD_FAILURE() << "the address was not served again after a connection closed";
}

} // namespace
