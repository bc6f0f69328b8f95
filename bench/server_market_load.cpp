// Load run of the game server on loopback: N simulated players (default 1,000) who
// chat on four channels and trade in the marketplace, for D seconds (default 60).
//
// Before the server starts, every player is made in its data folder with a store
// building that sells one item at a price no other store asks, so a purchase names
// its seller. Then each player logs in through the account service and loads its
// plot, and for the run:
//   - says a line on its channel (player i on channel i % 4 + 1) every 20 s on average;
//   - buys one unit of a random other player's offer every 10 s on average, one
//     purchase at a time;
//   - pages through the whole marketplace every 60 s on average;
//   - sends the keep-alive every 15 s.
// It prints p50/p99/max of the time from a SAY to its arrival at the last
// listener on that channel (the server sends every line to everyone; a client keeps
// its own channel), of the time from a BUY to the seller's SALE, and of a
// whole marketplace browse; the server's CPU use and resident memory over the run.
// Not a test: run it by hand.
//
//   build/bench/server_market_load [players] [seconds] [say every] [buy every] [browse every]
//
// The last three are the mean seconds between one player's lines, purchases and
// whole browses (defaults 20, 10 and 60; 0 leaves that out).

#include "loadclient.h"

#include "game/items.h"
#include "server/rules/market.h"
#include "wire/toserver.h"

#include <sodium.h>

#include <deque>
#include <random>
#include <unordered_map>

using namespace twbench;

namespace {

constexpr int channels = 4;
const char* const goods[] = {"ROCK", "STICK", "LOG", "CLAY", "APPLE", "FIREWOOD", "LUMBER", "BRICK"};

std::string itemof(int i) { return goods[size_t(i) % std::size(goods)]; }
int64_t priceof(int i) { return 10 + i; }

struct Sim {
    std::unique_ptr<Game> game;
    int channel = 1;
    double nextsay = 0, nextbuy = 0, nextbrowse = 0, nextping = 0;
    int said = 0;
    bool buying = false;
    int buyingfrom = -1;
    bool browsing = false;
    double browsestart = 0;
    int browsed = 0;
    std::string buf;
};

struct Line {
    double sent = 0;
    double first = 0; ///< when the first listener heard it
    int waiting = 0;  ///< listeners still to hear it
};

/// What the run measured and sent.
struct Tally {
    std::unordered_map<std::string, Line> lines;
    std::vector<std::deque<std::pair<int, double>>> purchases; ///< per seller: buyer, sent
    std::vector<double> saylat, sayfirst, buylat, browselat;
    long says = 0, buys = 0, bought = 0, refused = 0, browses = 0;
};

/// Every player made in the data folder `dir`, with a store building that sells one
/// item at a price no other store asks, so a purchase names its seller.
void makeplayers(const std::string& dir, int players) {
    auto store = tw::server::opensqlite(dir);
    Quiet quiet;
    tw::server::World w(*store, quiet, nullptr, 11);
    tw::GameEvents none;
    for (int i = 0; i < players; ++i) {
        tw::server::Player& p =
            w.makeplayer("load" + std::to_string(i), "Trader" + std::to_string(i), 1, 2, 3);
        p.s.coins[1] = 1000000;
        p.s.tile[1][1][1] = tw::server::storetile;
        tw::additem(p.s, none, 1, itemof(i), 100000);
        p.stores.push_back({1, 1, 1, itemof(i), priceof(i), 1000000, i + 1});
        p.dirty = true;
    }
    w.persist();
    setpasswords(*store, numbered("load", players));
}

/// What arrived for player `who`: lines heard, purchases and sales, marketplace pages.
void hear(Sim& s, size_t who, Tally& tally) {
    const double arrived = readstamped(s.game->fd(), s.buf);
    size_t pos = 0;
    for (size_t lf; (lf = s.buf.find('\n', pos)) != std::string::npos; pos = lf + 1) {
        const std::string line = s.buf.substr(pos, lf - pos);
        if (tw::wire::hastag(line, tw::wire::tag::say)) {
            auto f = fieldsof(line, 5);
            if (f.size() < 3 || std::atoi(f[1].c_str()) != s.channel) continue;
            auto it = tally.lines.find(f[2]);
            if (it == tally.lines.end()) continue;
            if (it->second.first == 0) {
                it->second.first = arrived;
                tally.sayfirst.push_back((arrived - it->second.sent) * 1000);
            }
            if (--it->second.waiting == 0) {
                tally.saylat.push_back((arrived - it->second.sent) * 1000);
                tally.lines.erase(it);
            }
        } else if (tw::wire::hastag(line, tw::wire::tag::sale)) {
            auto& q = tally.purchases[who];
            if (q.empty()) continue;
            tally.buylat.push_back((arrived - q.front().second) * 1000);
            q.pop_front();
        } else if (tw::wire::hastag(line, tw::wire::tag::ssays) && s.buying) {
            s.buying = false;
            if (line.find("You bought", 7) == 7) {
                ++tally.bought;
            } else {
                ++tally.refused;
                auto& q = tally.purchases[size_t(s.buyingfrom)];
                auto mine = std::find_if(q.begin(), q.end(), [&](const auto& e) { return e.first == int(who); });
                if (mine != q.end()) q.erase(mine);
            }
        } else if (tw::wire::hastag(line, tw::wire::tag::mall) && s.browsing) {
            auto f = fieldsof(line, 6);
            if (f.empty()) continue;
            s.browsed += std::atoi(f[0].c_str());
            if (f.back() == "1") {
                s.game->send(tw::wire::Mall{s.browsed}.encode() + "\n");
            } else {
                s.browsing = false;
                tally.browselat.push_back((arrived - s.browsestart) * 1000);
                ++tally.browses;
            }
        }
    }
    s.buf.erase(0, pos);
}

} // namespace

int main(int argc, char** argv) {
    const int players = argc > 1 ? std::max(2, std::atoi(argv[1])) : 1000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
    // Mean seconds between one player's lines, purchases and browses (0: never).
    const double sayevery = argc > 3 ? std::atof(argv[3]) : 20;
    const double buyevery = argc > 4 ? std::atof(argv[4]) : 10;
    const double browseevery = argc > 5 ? std::atof(argv[5]) : 60;
    if (sodium_init() < 0) return 1;
    TempDir dir;
    const double s0 = now();
    makeplayers(dir.path, players);
    Server server(dir.path, 1000);
    std::printf("server pid %d, %d players made in %.1f s\n", int(server.pid()), players, now() - s0);

    std::vector<Sim> sims(static_cast<size_t>(players));
    const double t0 = now();
    for (int i = 0; i < players; ++i) {
        Sim& s = sims[size_t(i)];
        const std::string name = "load" + std::to_string(i);
        if (!enter(server, s.game, name)) return std::fprintf(stderr, "no plot for %s\n", name.c_str()), 1;
        s.channel = i % channels + 1;
    }
    std::printf("logged in %d players in %.1f s\n", players, now() - t0);
    std::vector<int> onchannel(channels + 1, 0);
    for (const Sim& s : sims) ++onchannel[size_t(s.channel)];

    int ep = watchall(sims, [](const Sim& s) { return s.game->fd(); });
    for (const Sim& s : sims) {
        int one = 1;
        setsockopt(s.game->fd(), SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    }
    std::mt19937 rng(42);
    auto after = [&](double mean) { return std::exponential_distribution<double>(1.0 / mean)(rng); };
    const double start = wall();
    for (Sim& s : sims) {
        s.nextsay = sayevery > 0 ? start + after(sayevery) : 1e300;
        s.nextbuy = buyevery > 0 ? start + after(buyevery) : 1e300;
        s.nextbrowse = browseevery > 0 ? start + after(browseevery) : 1e300;
        s.nextping = start + std::uniform_real_distribution<double>(0, 15)(rng);
    }
    const double cpu0 = cputime(server.pid()), self0 = selfcpu();
    Tally tally;
    tally.purchases.resize(sims.size());
    std::vector<epoll_event> events(1024);
    while (wall() < start + seconds) {
        const double t = wall();
        for (size_t i = 0; i < sims.size(); ++i) {
            Sim& s = sims[i];
            if (t >= s.nextping) {
                s.game->send(".\n");
                s.nextping += 15;
            }
            if (t >= s.nextsay) {
                const std::string text = "line " + std::to_string(i) + "." + std::to_string(++s.said);
                tally.lines[text] = {wall(), 0, onchannel[size_t(s.channel)] - 1};
                s.game->send(tw::wire::Say{s.channel, text}.encode() + "\n");
                s.nextsay = t + after(sayevery);
                ++tally.says;
            }
            if (t >= s.nextbuy && !s.buying) {
                int seller = int(rng() % sims.size());
                if (seller == int(i)) seller = (seller + 1) % int(sims.size());
                s.buying = true;
                s.buyingfrom = seller;
                tally.purchases[size_t(seller)].emplace_back(int(i), wall());
                s.game->send(tw::wire::Buy{itemof(seller), priceof(seller)}.encode() + "\n");
                s.nextbuy = t + after(buyevery);
                ++tally.buys;
            }
            if (t >= s.nextbrowse && !s.browsing) {
                s.browsing = true;
                s.browsestart = wall();
                s.browsed = 0;
                s.game->send(tw::wire::Mall{0}.encode() + "\n");
                s.nextbrowse = t + after(browseevery);
            }
        }
        int n = epoll_wait(ep, events.data(), int(events.size()), 1);
        for (int k = 0; k < n; ++k) {
            const size_t who = events[size_t(k)].data.u64;
            hear(sims[who], who, tally);
        }
    }
    const double elapsed = wall() - start;
    const double cpu = cputime(server.pid()) - cpu0, self = selfcpu() - self0;
    std::printf("%ld lines said, %ld purchases asked (%ld bought, %ld refused), %ld whole browses over %.0f s\n",
                tally.says, tally.buys, tally.bought, tally.refused, tally.browses, elapsed);
    show("SAY to first listener", tally.sayfirst);
    show("SAY to every listener", tally.saylat);
    show("BUY to seller's SALE", tally.buylat);
    show("whole marketplace", tally.browselat);
    std::printf("lines still unheard by someone: %zu\n", tally.lines.size());
    std::printf("server CPU %.1f %% of one core, resident memory %.1f MiB\n", 100 * cpu / elapsed,
                double(rsskb(server.pid())) / 1024);
    std::printf("this driver's CPU %.1f %% of one core; load average at the end %s", 100 * self / elapsed, [] {
        std::ifstream f("/proc/loadavg");
        std::string l;
        std::getline(f, l);
        return (l + "\n");
    }().c_str());
    server.stop(SIGTERM);
    return 0;
}
