// Flood run of the game server on loopback: one client asks for marketplace and land
// pages as fast as the message limit lets an honest-looking client (45 a second by
// default) while another player asks for its plot list every 100 ms. With 1,000
// sellers of 99 stores each (99,000 stores, as the limits allow) and 10 plots each
// (9,999 lands, the most there can be), it prints the other player's answer times
// (p50/p99/max) and the server's CPU use for each phase:
//   idle   nobody floods (the baseline);
//   mall   STORE (the same offer again) and MALL pages in turn;
//   land   LAND pages.
// Not a test: run it by hand, loopback only; it stops by itself.
//
//   build/bench/server_mall_flood [sellers] [seconds a phase] [messages a second] [phases]
//
// phases: a comma-separated choice of idle, mall and land (default all three).

#include "loadclient.h"

#include "game/items.h"
#include "server/rules/lands.h"
#include "server/rules/market.h"
#include "wire/toserver.h"

#include <sodium.h>

using namespace twbench;

namespace {

const char* const goods[] = {"ROCK", "STICK", "LOG", "CLAY", "APPLE", "FIREWOOD", "LUMBER", "BRICK"};

} // namespace

int main(int argc, char** argv) {
    const int sellers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20;
    const double rate = argc > 3 ? std::atof(argv[3]) : 45;
    const std::string phases = argc > 4 ? argv[4] : "idle,mall,land";
    if (sodium_init() < 0) return 1;
    TempDir dir;
    const double s0 = now();
    {
        auto store = tw::server::opensqlite(dir.path);
        Quiet quiet;
        tw::server::World w(*store, quiet, nullptr, 11);
        tw::GameEvents none;
        int64_t since = 1;
        for (int i = 0; i < sellers; ++i) {
            tw::server::Player& p = w.makeplayer("seller" + std::to_string(i), "Seller" + std::to_string(i), 1, 2, 3);
            tw::GameState& s = p.s;
            for (const char* g : goods) tw::additem(s, none, 1, g, 100000);
            for (int k = 0; k < tw::server::maxstores; ++k) {
                const int x = k / 10 + 1, y = k % 10 + 1;
                s.tile[1][x][y] = tw::server::storetile;
                p.stores.push_back({1, x, y, goods[size_t(k) % std::size(goods)], 2 + int64_t(i) * tw::server::maxstores + k,
                                    1000000, since++});
            }
            // The most plots a kingdom may hold, so the land list is as long as it can be.
            const int plots = std::min(tw::server::plotsperplayer, (tw::server::maxlands - 2) / sellers + 1);
            s.growplots(plots);
            for (int t = 2; t <= plots; ++t) {
                s.plotname[t] = "Field" + std::to_string(t);
                s.plotowner[t] = 1;
            }
            s.plots = std::max(s.plots, plots);
            p.dirty = true;
        }
        for (const char* who : {"flood", "watch"}) {
            tw::server::Player& p = w.makeplayer(who, std::string(who) + "er", 1, 2, 3);
            p.s.tile[1][1][1] = tw::server::storetile;
            tw::additem(p.s, none, 1, "ROCK", 100);
            p.dirty = true;
        }
        w.persist();
        setpasswords(*store, std::vector<std::string>{"flood", "watch"});
    }
    Server server(dir.path, 1000);
    std::printf("server pid %d: %d sellers, %d stores, made in %.1f s\n", int(server.pid()), sellers,
                sellers * tw::server::maxstores, now() - s0);
    std::unique_ptr<Game> flood, watch;
    if (!enter(server, flood, "flood", "", false, 10) || !enter(server, watch, "watch", "", false, 10))
        return std::fprintf(stderr, "log-in failed\n"), 1;

    for (const char* phase : {"idle", "mall", "land"}) {
        if (("," + phases + ",").find(std::string(",") + phase + ",") == std::string::npos) continue;
        std::vector<double> waits;
        std::string fbuf, wbuf;
        long answers = 0, sent = 0;
        const double c0 = cputime(server.pid()), t0 = now();
        double nextflood = t0, nextwatch = t0, asked = 0;
        int offset = 0;
        while (now() < t0 + seconds) {
            const double t = now();
            if (std::string(phase) != "idle" && t >= nextflood) {
                nextflood += 1 / rate;
                if (std::string(phase) == "mall") {
                    if (sent % 2 == 0) flood->send(tw::wire::Store{"ROCK", 1, 1, 7, 5}.encode() + "\n");
                    else flood->send(tw::wire::Mall{offset}.encode() + "\n"), offset = (offset + 50) % 1000;
                } else {
                    flood->send(tw::wire::Land{offset}.encode() + "\n");
                    offset = (offset + 50) % tw::server::maxlands;
                }
                ++sent;
            }
            if (asked == 0 && t >= nextwatch) {
                watch->send(tw::wire::ask(tw::wire::tag::plist) + "\n");
                asked = t;
                nextwatch = t + 0.1;
            }
            pollfd p[2] = {{flood->fd(), POLLIN, 0}, {watch->fd(), POLLIN, 0}};
            poll(p, 2, 2);
            answers += long(takelines(flood->fd(), fbuf).size());
            for (const std::string& l : takelines(watch->fd(), wbuf))
                if (tw::wire::hastag(l, tw::wire::tag::plist) && asked > 0) {
                    waits.push_back(now() - asked);
                    asked = 0;
                }
        }
        const double cpu = (cputime(server.pid()) - c0) / (now() - t0) * 100;
        std::printf("%-5s sent %5ld answered %5ld  other player: n %4zu p50 %8.2f ms p99 %8.2f ms max %8.2f ms  server CPU %5.1f %%\n",
                    phase, sent, answers, waits.size(), percentile(waits, 0.5) * 1000, percentile(waits, 0.99) * 1000,
                    percentile(waits, 1.0) * 1000, cpu);
        std::fflush(stdout);
        if (!server.running()) return std::fprintf(stderr, "the server stopped\n"), 1;
    }
    server.stop(SIGTERM);
    return 0;
}
