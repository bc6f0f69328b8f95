// The game server's message parser and dispatcher: a world with two players, the one
// logged in on session 1 sending arbitrary bytes, cut into arrivals as the input says,
// with the clock moving between them. The other player's coins, items and name must
// stay his, and what was persisted must load into a new world.
//
// Input: pieces separated by the byte 0xFF. A piece starting with 0xFD moves the clock
// (the next byte: that many ticks, times 4); one starting with 0xFC closes the session
// and opens a new one that has not greeted yet; any other is bytes from the client.

#include "game/version.h"
#include "memstore.h"
#include "server/net/loop.h"
#include "server/world/world.h"
#include "wire/lines.h"
#include "wire/toserver.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace tw;
using namespace tw::server;
using tw::wire::Message;
using tw::wire::parseline;
using tw::wire::LineReader;

namespace {

struct Quiet final : Outbox {
    void send(SessionId, const std::string&) override {}
    void end(SessionId) override {}
    void log(const std::string&) override {}
};

bool goodtoken(const std::string& t, const std::string&) { return t == "good"; }

void login(World& w, SessionId id, const std::string& account) {
    w.opensession(id);
    w.receive(id, parseline(wire::Login{tw::gameversion, account, "good"}.encode()));
    w.receive(id, parseline(wire::Travel{"Homestead"}.encode()));
    for (auto tag : {wire::tag::items, wire::tag::tasks, wire::tag::sales, wire::tag::quests, wire::tag::msgs})
        w.receive(id, parseline(wire::ask(tag)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    twfuzz::MemStore store;
    Quiet out;
    World world(store, out, goodtoken, 7);
    int64_t clock = 1797206400; // a Monday, 00:00 UTC: the standings' week begins
    world.setclock([&] { return clock; });
    Player& bob = world.makeplayer("bob", "bobx", 1, 2, 3);
    world.makeplayer("alice", "alicex", 4, 5, 6);
    login(world, 2, "bob");
    login(world, 1, "alice");
    world.persist();
    const double bobcoins = bob.s.coins[1];
    const int bobitems = bob.s.items;

    SessionId session = 1;
    LineReader lines(maxgameline);
    size_t start = 0;
    for (int pieces = 0; start <= size && pieces < 64; ++pieces) {
        size_t end = start;
        while (end < size && data[end] != 0xFF) ++end;
        const std::string_view piece(reinterpret_cast<const char*>(data) + start, end - start);
        start = end + 1;
        if (!piece.empty() && uint8_t(piece[0]) == 0xFD) {
            const int n = piece.size() > 1 ? uint8_t(piece[1]) * 4 : 1;
            for (int k = 0; k < n; ++k) world.tick();
        } else if (!piece.empty() && uint8_t(piece[0]) == 0xFB) {
            // The calendar moves on by hours (a week is 168), then the clock ticks.
            clock += (piece.size() > 1 ? uint8_t(piece[1]) : 1) * int64_t(3600);
            world.tick();
        } else if (!piece.empty() && uint8_t(piece[0]) == 0xFC) {
            world.closesession(session);
            world.opensession(++session);
            lines = LineReader(maxgameline);
        } else {
            // As the event loop reads a connection (server/loop.cpp).
            if (!lines.feed(piece)) break;
            while (auto line = lines.next()) {
                Message m = parseline(*line);
                if (!m.junk) world.receive(session, m);
            }
            if (lines.broken()) break;
        }
        world.persist();
    }
    if (bob.s.coins[1] != bobcoins || bob.s.items != bobitems || bob.nickname != "bobx") std::abort();
    if (world.standingspage().find("<script") != std::string::npos) std::abort();
    world.persist();
    // What was stored loads again.
    World again(store, out, goodtoken, 7);
    if (!again.player("alice") || !again.player("bob")) std::abort();
    return 0;
}
