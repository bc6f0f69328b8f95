// The window's event loop wakes for the game server's socket: what the server sends,
// and its close, come out of waitevent like keys do, without polling.

#include "net/loopback.h"

#include "platform/sdl/sdlplatform.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using tw::Event;
using tw::EventKind;

/// The next network event, skipping clock ticks; Quit after 5 s.
Event nextnet(tw::SdlPlatform& p) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Event e;
    while (std::chrono::steady_clock::now() < end) {
        if (p.waitevent(e, true) && (e.kind == EventKind::NetData || e.kind == EventKind::NetClose)) return e;
    }
    e = Event{};
    return e;
}

TEST(SdlNet, TheEventLoopWakesForTheServer) {
    tw::SdlPlatform p(TW_SOURCE_DIR);
    twtest::Listener server;
    p.netopen("127.0.0.1", server.port());
    int peer = server.accept();
    ASSERT_GE(peer, 0);
    std::string error;
    EXPECT_TRUE(p.netsend("*T2IN*\r\n", error)) << error; // may go out once connected
    twtest::sendall(peer, "T2heck?");
    Event e = nextnet(p);
    EXPECT_EQ(e.kind, EventKind::NetData);
    EXPECT_EQ(e.text, "T2heck?");
    EXPECT_EQ(twtest::readsome(peer, 8), "*T2IN*\r\n");

    // Arrivals keep coming after the first one was handled.
    twtest::sendall(peer, "*WELCOME*\n");
    e = nextnet(p);
    EXPECT_EQ(e.text, "*WELCOME*\n");
    close(peer);
    e = nextnet(p);
    EXPECT_EQ(e.kind, EventKind::NetClose);
    EXPECT_EQ(e.code, 0);

    // A refused connection is told as one too; a new one works after it.
    p.netopen("127.0.0.1", twtest::closedport());
    e = nextnet(p);
    EXPECT_EQ(e.kind, EventKind::NetClose);
    EXPECT_EQ(e.code, 1);
    p.netopen("127.0.0.1", server.port());
    peer = server.accept();
    twtest::sendall(peer, "again");
    EXPECT_EQ(nextnet(p).text, "again");
    // Closed by the game: nothing more comes, even what was on its way.
    twtest::sendall(peer, "unread");
    p.netclose();
    Event none;
    EXPECT_FALSE(p.waitevent(none, false) && (none.kind == EventKind::NetData || none.kind == EventKind::NetClose));
    close(peer);
    EXPECT_EQ(p.servicebase(), "http://localhost:8720/");
}

} // namespace
