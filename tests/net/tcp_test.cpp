// The game server connection against a peer on loopback: connecting by name and by
// address, data both ways in any split, the three ways a connection ends, and a server
// that stops reading.

#include "loopback.h"

#include "platform/net/tcp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using tw::Event;
using tw::EventKind;
using tw::TcpLink;

namespace {

/// Runs the link until `done` holds or 5 s pass; everything it gave is in `got`.
bool pumpuntil(TcpLink& link, std::deque<Event>& got, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!link.pollonce(50, got) && !link.isopen()) return done();
    }
    return true;
}

std::string alldata(const std::deque<Event>& got) {
    std::string r;
    for (auto& e : got)
        if (e.kind == EventKind::NetData) r += e.text;
    return r;
}

const Event* closeevent(const std::deque<Event>& got) {
    for (auto& e : got)
        if (e.kind == EventKind::NetClose) return &e;
    return nullptr;
}

TEST(TcpLink, ConnectsByNameOrAddressAndCarriesSplitDataBothWays) {
    twtest::Listener server(true);
    std::vector<std::string> hosts = {"127.0.0.1", "localhost"};
    if (server.ipv6()) hosts.insert(hosts.end(), {"::1", "[::1]"});
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        TcpLink link;
        std::deque<Event> got;
        link.open(host, server.port(), got);
        ASSERT_TRUE(link.isopen());
        int peer = server.accept();
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(pumpuntil(link, got, [&] { return link.connected(); }));

        // Sent before and after the connect completes; the peer sees the bytes as given.
        std::string error;
        ASSERT_TRUE(link.send("*T2IN*2.7c\r\n", error)) << error;
        ASSERT_TRUE(link.send(".\n", error)) << error;
        EXPECT_EQ(twtest::readsome(peer, 14), "*T2IN*2.7c\r\n.\n");

        // A message in two arrivals reaches the game whole, in order.
        twtest::sendall(peer, "*T*3\r");
        ASSERT_TRUE(pumpuntil(link, got, [&] { return alldata(got) == "*T*3\r"; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        twtest::sendall(peer, "\n*END*\n");
        ASSERT_TRUE(pumpuntil(link, got, [&] { return alldata(got) == "*T*3\r\n*END*\n"; }));
        EXPECT_EQ(closeevent(got), nullptr);

        // The server closes: code 0, and nothing stays open.
        close(peer);
        ASSERT_TRUE(pumpuntil(link, got, [&] { return closeevent(got) != nullptr; }));
        EXPECT_EQ(closeevent(got)->code, 0);
        EXPECT_FALSE(link.isopen());
        EXPECT_EQ(got.back().kind, EventKind::NetClose);
        EXPECT_FALSE(link.send("late", error));
    }
}

TEST(TcpLink, ConnectionsThatCannotOpenSayWhy) {
    struct Case {
        std::string host;
        int port;
        bool atonce; // known to fail before any packet goes out
    };
    for (const Case& c : {Case{"127.0.0.1", twtest::closedport(), false}, Case{"127.0.0.1", 0, true},
                          Case{"127.0.0.1", 70000, true}, Case{"", 8721, true}}) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        TcpLink link;
        std::deque<Event> got;
        link.open(c.host, c.port, got);
        if (c.atonce) {
            EXPECT_FALSE(got.empty());
        }
        ASSERT_TRUE(pumpuntil(link, got, [&] { return closeevent(got) != nullptr; }));
        EXPECT_EQ(got.size(), 1u);
        EXPECT_EQ(closeevent(got)->code, 1);
        EXPECT_FALSE(closeevent(got)->text.empty());
        EXPECT_FALSE(link.isopen());
    }
    TcpLink link;
    std::deque<Event> got;
    link.open("127.0.0.1", twtest::closedport(), got);
    pumpuntil(link, got, [&] { return closeevent(got) != nullptr; });
    ASSERT_NE(closeevent(got), nullptr);
    EXPECT_EQ(closeevent(got)->text, "Connection refused");
}

TEST(TcpLink, ABrokenConnectionAndAClosedOneAreTold) {
    twtest::Listener server;
    TcpLink link;
    std::deque<Event> got;
    link.open("127.0.0.1", server.port(), got);
    int peer = server.accept();
    ASSERT_TRUE(pumpuntil(link, got, [&] { return link.connected(); }));
    // The server resets the connection (what a crashed server's machine does).
    twtest::sendall(peer, "last words\n");
    linger hard{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    std::string error;
    link.send("*TT*5\r\n", error); // unread by the server: the close becomes a reset
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    close(peer);
    ASSERT_TRUE(pumpuntil(link, got, [&] { return closeevent(got) != nullptr; }));
    EXPECT_EQ(closeevent(got)->code, 2);
    EXPECT_EQ(closeevent(got)->text, "Connection reset by peer");

    // Closing by our side: no event, and the link can open again.
    got.clear();
    link.open("127.0.0.1", server.port(), got);
    peer = server.accept();
    ASSERT_TRUE(pumpuntil(link, got, [&] { return link.connected(); }));
    link.close();
    EXPECT_FALSE(link.pollonce(10, got));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(twtest::readsome(peer, 1, 1000), ""); // the server sees the close
    close(peer);
}

TEST(TcpLink, AServerThatStopsReadingNeverBlocksTheGameAndMemoryStaysBounded) {
    twtest::Listener server;
    TcpLink link;
    std::deque<Event> got;
    link.open("127.0.0.1", server.port(), got);
    int peer = server.accept();
    ASSERT_TRUE(pumpuntil(link, got, [&] { return link.connected(); }));
    std::string chunk(64 * 1024, 'x'), error;
    auto start = std::chrono::steady_clock::now();
    bool refused = false;
    for (int i = 0; i < 400 && !refused; ++i) refused = !link.send(chunk, error);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(refused);
    EXPECT_EQ(error, "the server is not taking what is sent");
    EXPECT_LE(link.queued(), TcpLink::maxqueued);
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(link.isopen());
    // Once the server reads again, what waited goes out.
    size_t before = link.queued();
    std::thread reader([&] { twtest::readsome(peer, size_t(64) << 20, 1500); });
    pumpuntil(link, got, [&] { return link.queued() == 0; });
    reader.join();
    EXPECT_LT(link.queued(), before);
    close(peer);
}

} // namespace
