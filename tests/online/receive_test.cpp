// The receive loop where a transcript cannot reach it: arrivals cut at any byte, a
// message too long to keep, the handshake, hostile numbers and the end of a connection.

#include "connected.h"
#include "platform/keys.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::testing::Connected;
using tw::testing::Recorder;

namespace {

struct Receive : Connected<Recorder> {
    void SetUp() override {
        Connected::SetUp();
        withplot();
    }
    bool printed(const std::string& start) const {
        std::istringstream in(out.str());
        for (std::string l; std::getline(in, l);)
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }
};

} // namespace

TEST_F(Receive, AMessageCutAnywhereIsHandledOnceWhole) {
    const std::string msgs = "*SSAYS4*first\r\n.\n*ADD*STICK\r3\r11\r\n*SSAYS4*second\r\n";
    for (size_t cut = 0; cut <= msgs.size(); ++cut) {
        client.review.assign(1000, "");
        client.world.items = 0;
        arrive(msgs.substr(0, cut));
        arrive(msgs.substr(cut));
        EXPECT_EQ(client.review[1], "second") << cut;
        EXPECT_EQ(client.review[2], "first") << cut;
        EXPECT_EQ(client.world.items, 1) << cut;
        EXPECT_EQ(client.world.itemamount[1], 3) << cut;
        EXPECT_EQ(client.online.checkervar, 11) << cut;
    }
}

TEST_F(Receive, AMessageTooLongIsDroppedAndTheNextOneStillCounts) {
    std::string junk(tw::Online::maxmessage / 4, 'x');
    junk[0] = '*';
    for (int i = 0; i < 6; ++i) arrive(junk); // over the limit without a line end
    EXPECT_TRUE(printed("log A message from the server of over")) << out.str();
    arrive(junk + "\n*SSAYS4*after\r\n"); // the rest of the long one, then a good one
    EXPECT_EQ(client.review[1], "after");
}

TEST_F(Receive, TheHandshakeIsAnsweredOnceAndTheRestOfItsArrivalDropped) {
    client.settings.accountname = "anna";
    client.online.ipreply = "tok";
    arrive("T2heck?\n*SSAYS4*dropped\r\n");
    EXPECT_EQ(client.sent, (std::vector<std::string>{"*T2IN*2.7c\ranna\r0\r0\r0\rtok\r"}));
    EXPECT_EQ(client.review[1], "");
}

TEST_F(Receive, TheSequenceAsksForEachSkippedNumberAcrossTheWrap) {
    struct Case { int tseq; int n; std::vector<std::string> asked; };
    for (auto c : {Case{0, 3, {"*T*1\r", "*T*2\r"}}, Case{3, 4, {}}, Case{20, 1, {}}, Case{19, 2, {"*T*20\r", "*T*1\r"}},
                   Case{7, 7, {}}, Case{18, 1, {"*T*19\r", "*T*20\r"}}, Case{5, 99999, {}}, Case{5, -3, {}}}) {
        client.sent.clear();
        client.online.tseq = c.tseq;
        arrive("*T*" + std::to_string(c.n) + "\r\n");
        EXPECT_EQ(client.sent, c.asked) << c.tseq << " then " << c.n;
    }
}

TEST_F(Receive, HostileCountsAndCoordinatesChangeNothingOutsideTheTables) {
    arrive("*TILE*5\r0\r11\r1\r1\r\n*TILE*5\r-7\r3\r2\r2\r\n"); // off the field: no grid write
    arrive("*ITEMS*999999999\rA\r1\r\n");                       // the count is held to the table's limit
    EXPECT_EQ(client.world.items, maxitems);
    arrive("*TASKS*-5\r\n");
    EXPECT_EQ(client.world.tasks, 0);
    arrive("*WELCOME*n\rw\r1\r77\r-1\r12345\r0\r0\r5.5\r0\r0\r\n"); // perks the game does not know
    EXPECT_EQ(client.world.perk1[1], 0);
    EXPECT_EQ(client.world.fault[1], 0);
    EXPECT_EQ(client.world.connected, 2);
}

TEST_F(Receive, AStageBeyondAnyNumberIsHeldToTheLargest) {
    struct Case { const char* msg; int stage; };
    for (auto c : {Case{"*UPD*1\r2\r2\r2\r0\r150\r0\r700000000000\r10\r0\r\n", std::numeric_limits<int>::max()},
                   Case{"*WELCOME*n\rw\r1\r1\r2\r3\r0\r0\r-9000000000000000\r0\r0\r\n", std::numeric_limits<int>::min()}}) {
        // The story the stage starts waits for keys this script does not have: it ends there.
        try {
            arrive(c.msg);
        } catch (const ProgramEnd&) {
        }
        EXPECT_EQ(client.world.stage, c.stage) << c.msg;
    }
    EXPECT_EQ(wire::wholepart(std::nan("")), 0);
}

TEST_F(Receive, TheEndAndALostLogInLeaveNoGameAndALostGameReconnects) {
    // The server's END, and a connection lost before the log-in was welcomed, end the
    // game at once.
    for (int way = 0; way < 2; ++way) {
        SetUp();
        client.menunum = 0;
        if (way == 0) arrive("*END*\n");
        else client.world.connected = 1, client.online.Winsock1_Close(0, "");
        EXPECT_EQ(client.world.connected, 0) << way;
        EXPECT_EQ(client.world.plots, 0) << way;
        EXPECT_EQ(client.menunum, 1) << way;
        EXPECT_EQ(client.lastsaid, "You have been disconnected from the server.") << way;
        EXPECT_FALSE(client.online.reconnecting()) << way;
    }
    // A game the player was in: it stays while the client reconnects (the end to end
    // tests follow it), with the keys the reconnection's.
    auto press = [&](int code) {
        Event e;
        e.kind = EventKind::Key;
        e.code = code;
        client.handle(e);
    };
    for (int code : {0, 2}) {
        SetUp();
        client.menunum = 0;
        client.online.Winsock1_Close(code, "Connection reset by peer");
        EXPECT_TRUE(client.online.reconnecting()) << code;
        EXPECT_NE(client.world.connected, 0) << code;
        EXPECT_EQ(client.world.plots, 1) << code;
        EXPECT_EQ(client.menunum, 0) << code;
        EXPECT_EQ(client.lastsaid, "The connection to the server was lost.  Reconnecting in 1 second.  Press Escape to give up.");
        const int row = client.world.cury;
        press(key::down);
        EXPECT_EQ(client.world.cury, row) << "no key reaches the grid meanwhile";
        EXPECT_EQ(client.lastsaid, "Reconnecting to the server.  Press Escape to give up.");
        press(key::escape);
        EXPECT_FALSE(client.online.reconnecting()) << code;
        EXPECT_EQ(client.world.connected, 0) << code;
        EXPECT_EQ(client.menunum, 1) << code;
        EXPECT_EQ(client.lastsaid, "You have been disconnected from the server.");
    }
    // A connection that never opened says so, in words of its own, naming the address.
    SetUp();
    client.online.gamehost = "game.example.org";
    client.online.gameport = 8721;
    client.online.Winsock1_Close(1, "Connection refused");
    EXPECT_EQ(client.lastsaid, "The game server could not be reached at game.example.org, port 8721.  Please try again later.");
    EXPECT_EQ(client.world.connected, 0);
}

TEST_F(Receive, TheServersReasonForTheEndIsSaidInTheSameBreath) {
    struct Case { std::string msg; std::string said; };
    const std::string gone = "You have been disconnected from the server.";
    for (const Case& c : {Case{"*END*Your account was opened on another computer.\r\n",
                               "Your account was opened on another computer.  " + gone},
                          Case{"*END*The server is shutting down for maintenance.\r\n",
                               "The server is shutting down for maintenance.  " + gone},
                          // Control characters become blanks; a reason past 300 bytes is cut.
                          Case{"*END*  Kicked\x07 now \r\n", "Kicked  now  " + gone},
                          Case{"*END*" + std::string(400, 'x') + "\r\n", std::string(300, 'x') + "  " + gone},
                          Case{"*END*\r\n", gone}, Case{"*END*\n", gone}}) {
        SetUp();
        out.str("");
        arrive(c.msg);
        EXPECT_EQ(client.lastsaid, c.said) << c.msg;
        EXPECT_EQ(client.world.connected, 0);
        // One speech call: the reason is not cut off by the words after it.
        size_t voices = 0;
        std::istringstream in(out.str());
        for (std::string l; std::getline(in, l);) voices += l.rfind("say ", 0) == 0;
        EXPECT_EQ(voices, 1u) << out.str();
    }
}
