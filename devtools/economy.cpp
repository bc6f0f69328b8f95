// The economy check. A search in rounds: every job whose tile, items and stage are
// within reach is done once, its rewards join what is within reach, the land grows,
// and so on until nothing new can be done. The round a job is first done in is kept:
// the bot uses it to prefer the simplest way to make something.

#include "devtools/economy.h"

#include "devtools/tools.h"
#include "game/items.h"
#include "game/jobs.h"
#include "game/joblang.h"
#include "game/names/tiletype.h"

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

namespace tw::devtools {

namespace {

// Turns a number in a job string into the tenths code used throughout, which growall reads as the
// whole part times ten plus a stage digit.
int tenths(std::string_view v) { return TileCode::of(val(v)).tenths; }

// A prefix test. When s is shorter than p, substr gives all of s, which cannot equal the longer p.
bool startswith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

/// The item codes a random reward can turn into, as the finishing rules draw them.
const std::map<std::string, std::vector<std::string>>& randomitems() {
    // Built once. A reward that names one of these keys counts as gaining every item in its list,
    // since any of them may be drawn.
    static const std::map<std::string, std::vector<std::string>> m{
        {"RANDOMFOOD", {"APPLE", "POTATO", "CORN"}},
        {"RANDOMCASH", {"C.SEED", "H.SEED", "OLIVES", "BARLEY", "GRAPES", "BEET", "FLOWERS", "WHEAT"}},
        {"RANDOMLIVE", {"EGG", "CALF", "HORSE", "LAMB"}},
    };
    return m;
}

/// Codes that read and change something other than an inventory row.
bool pseudo(std::string_view code) {
    // reach keeps these codes out of its item set. It handles a MAXPOP gain on its own, as room
    // for people.
    for (std::string_view p : {"COIN", "ENERGY", "WORKER", "SLAVE", "MAXPOP", "LOSTPOP", "SCORE", "POPROOM", "HELP",
                               "SPEED", "ONLINE", "OFFLINE"})
        if (samecode(code, p)) return true;
    return false;
}

/// One growth pass's possible changes, repeated until nothing new appears: grass grows
/// tall, apple trees, beehives, cows and sheep get their produce, crops ripen.
void growall(std::set<int>& surface) {
    // Repeats until a pass adds nothing. Each pass walks a copy of the set, so codes added during
    // a pass are only looked at in the next one. Grass, apple trees, beehives and the codes 80 and
    // 120 move one step (0 to 1, 40 to 41). A crop climbs one stage per pass until stage 3: 100
    // gives 101, then 102, then 103.
    bool changed = true;
    while (changed) {
        changed = false;
        for (int c : std::set<int>(surface)) {
            int next = -1;
            int whole = c / 10, stage = c % 10;
            if (c == 0 || c == 40 || c == 70 || c == 80 || c == 120) next = c + 1;
            bool crop = whole == 10 || whole == 11 || whole == 14 || (whole >= 16 && whole <= 21);
            if (crop && stage < 3) next = c + 1;
            if (next >= 0 && surface.insert(next).second) changed = true;
        }
    }
}

// A requirement of 0 is met by the tenths code 0 or 1.
bool tilewithin(const std::set<int>& surface, int v) {
    // The value 0 (grass) also accepts tall grass.
    return surface.count(v) || (v == 0 && surface.count(1));
}

// Gives the code text followed by its name in brackets, or the code text alone when the name is
// empty. Callers pass layer 1 for the surface and 2 for the underground.
std::string tiletext(int code, int layer) {
    TileCode c{code};
    std::string name = tilename(c, layer);
    return tilecodetext(c) + (name.empty() ? "" : " (" + name + ")");
}

} // namespace

// Requirement brackets: STAGE= sets the story stage, TIMEx is ignored, T= lists alternative
// surface tiles, D= names one underground tile, and any other bracket is an item need whose amount
// is dropped. Gift brackets give tile gains, dirt gains or items. Only the upper bound of an
// amount decides whether an item counts as gained.
JobShape jobshape(const std::string& requires_, const std::string& gives) {
    JobShape j;
    std::string_view rest = requires_;
    while (!rest.empty()) {
        std::string_view b = nextbracket(rest);
        if (startswith(b, "STAGE=")) {
            j.stage = int(val(b.substr(6)));
        } else if (startswith(b, "TIMEx")) {
        } else if (startswith(b, "T=")) {
            j.surface = true;
            std::string_view list = b.substr(2);
            // At most three slash-separated tiles are kept; can() accepts a job when any one of
            // them is within reach.
            for (int k = 0; k < 3 && !list.empty(); ++k) {
                size_t slash = list.find('/');
                j.tiles.push_back(tenths(list.substr(0, slash)));
                list = slash == std::string_view::npos ? std::string_view() : list.substr(slash + 1);
            }
        } else if (startswith(b, "D=")) {
            j.under = true;
            j.dirt = tenths(b.substr(2));
        } else {
            std::string code(splitamount(b).code);
            if (code == "ONLINE") j.online = true;
            j.needs.push_back(code);
        }
    }
    rest = gives;
    while (!rest.empty()) {
        std::string_view b = nextbracket(rest);
        // A chance prefix such as "x%" is cut off, so a reward that only may be given still counts
        // as gained.
        if (size_t pct = b.find('%'); pct != std::string_view::npos) b = b.substr(pct + 1);
        // A bracket can hold several parts joined by '+'. Each part is read on its own after any
        // leading '*' is removed.
        while (!b.empty()) {
            size_t plus = b.find('+');
            std::string_view part = b.substr(0, plus);
            b = plus == std::string_view::npos ? std::string_view() : b.substr(plus + 1);
            if (startswith(part, "*")) part = part.substr(1);
            if (startswith(part, "T=")) {
                j.tilegains.push_back(tenths(part.substr(2)));
            } else if (startswith(part, "D=")) {
                j.dirtgains.push_back(tenths(part.substr(2)));
            } else if (part == "GROW" || part == "REVEAL" || part == "HELP" || startswith(part, "SPEEDx")) {
                // These act on tiles and tasks that are already within reach.
            } else if (auto r = randomitems().find(std::string(part)); r != randomitems().end()) {
                j.gains.insert(j.gains.end(), r->second.begin(), r->second.end());
            } else {
                Split s = splitamount(part);
                double most = amountvalue(s);
                // For a range such as "0-2", the amount after the dash decides: 2 > 0, so the item
                // counts as gained. A part whose most is 0 or less gains nothing.
                if (size_t dash = s.amount.find('-'); dash != std::string_view::npos) most = val(s.amount.substr(dash + 1));
                if (most > 0) j.gains.emplace_back(s.code);
            }
        }
    }
    return j;
}

std::vector<JobShape> jobshapes(const GameState& s) {
    // Slot 0 stays empty because jobs are numbered from 1, matching the GameState arrays.
    std::vector<JobShape> shapes(size_t(s.jobs) + 1);
    for (int i = 1; i <= s.jobs; ++i) shapes[size_t(i)] = jobshape(s.requires_[size_t(i)], s.gives[size_t(i)]);
    return shapes;
}

Reach reach(const GameState& s, const StartPlot& start, int stage) { return reach(jobshapes(s), start, stage); }

Reach reach(const std::vector<JobShape>& shapes, const StartPlot& start, int stage) {
    const int jobs = int(shapes.size()) - 1;
    Reach r;
    r.items = start.items;
    r.surface = start.surface;
    r.underground = start.underground;
    r.poproom = start.poproom;
    r.round.assign(size_t(jobs) + 1, -1);
    // Grows the start before round 0, so produce and ripe crops already count as there.
    growall(r.surface);
    // Deposits join only while the underground is open. Otherwise they come in on the round a job
    // opens it.
    if (r.underground) r.dirt = start.deposits;

    // A job can be done when its stage is no later than `stage` and it is not online-only. Any one
    // of its surface tiles must be within reach, and so must its deposit. COIN, ENERGY, WORKER and
    // OFFLINE needs always pass, POPROOM needs the room flag, and every other need must already be
    // an item within reach.
    auto can = [&](const JobShape& j) {
        if (j.stage > stage || j.online) return false;
        if (j.surface) {
            bool any = false;
            for (int v : j.tiles) any = any || tilewithin(r.surface, v);
            if (!any) return false;
        }
        if (j.under && !(r.underground && r.dirt.count(j.dirt))) return false;
        for (const std::string& c : j.needs) {
            if (c == "OFFLINE" || c == "COIN" || c == "ENERGY" || c == "WORKER") continue;
            if (c == "POPROOM") {
                if (!r.poproom) return false;
                continue;
            }
            if (!r.items.count(c)) return false;
        }
        return true;
    };

    // Each round first collects every undone job that can be done, and only then applies their
    // gains. The round number is therefore the depth of the job: a job that needs an item first
    // given in round 0 gets round 1. Each job is done once, so the loop stops after at most jobs +
    // 1 rounds.
    for (int round = 0;; ++round) {
        std::vector<int> done;
        for (int i = 1; i <= jobs; ++i)
            if (r.round[size_t(i)] < 0 && can(shapes[size_t(i)])) done.push_back(i);
        if (done.empty()) break;
        for (int i : done) {
            const JobShape& j = shapes[size_t(i)];
            r.round[size_t(i)] = round;
            for (int t : j.tilegains) r.surface.insert(t);
            for (int d : j.dirtgains) {
                r.dirt.insert(d);
                // A mine exit, a tunnel or a cache opens the underground: tunnels can be
                // dug from them through every kind of tile, so every deposit is in reach.
                if (d == 20 || d == 30 || d == 180) r.underground = true;
            }
            for (const std::string& g : j.gains) {
                if (g == "MAXPOP") r.poproom = true;
                else if (!pseudo(g)) r.items.insert(g);
            }
        }
        growall(r.surface);
        // Once the underground is open, every deposit of the start joins dirt. Inserting them
        // again each round is harmless, since dirt is a set.
        if (r.underground) r.dirt.insert(start.deposits.begin(), start.deposits.end());
    }
    return r;
}

// Plot t starts with the items it holds in a positive amount and with every tile of its 10 by 10
// surface. Its deposits count as revealed. The underground counts as open when any dirt tile is
// one of the three opening codes.
StartPlot startof(GameState& s, int t) {
    StartPlot p;
    for (int i = 1; i <= s.items; ++i)
        if (s.itemplot[size_t(i)] == t && s.itemamount[size_t(i)] > 0) p.items.insert(s.itemcode[size_t(i)]);
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            p.surface.insert(s.tile[size_t(t)][size_t(x)][size_t(y)].tenths);
            TileCode d = s.dirt[size_t(t)][size_t(x)][size_t(y)];
            p.deposits.insert(d.revealed().tenths);
            if (d == TileCode::whole(2) || d == TileCode::whole(3) || d == TileCode::whole(18)) p.underground = true;
        }
    p.poproom = hasitem(s, t, "POPROOM") > 0;
    return p;
}

namespace {

/// The gems in the order of the bits of NewPlot::gems, with their underground codes.
constexpr const char* gemnames[] = {"ruby", "emerald", "topaz", "saphire", "diamond"};
// Index g matches bit g of NewPlot::gems and gemnames[g]: bit 0 is ruby at 100, and bit 4 is
// diamond at 140.
constexpr int gemcodes[] = {100, 110, 120, 130, 140};

/// The undergrounds searched: every deposit; the limestone with no salt in it, or none
/// at all (salt is laid only where limestone is); one kind of gem missing. A plot may
/// hold a single kind of gem, but a job that needs two kinds is told apart only when
/// each is missing alone.
struct Underground {
    // 31 sets all five gem bits. 30, 29, 27, 23 and 15 each clear one of them, so ruby, emerald,
    // topaz, saphire and diamond in turn are missing.
    bool limestone, salt;
    int gems;
};
constexpr Underground undergrounds[] = {{true, true, 31}, {true, false, 31}, {false, false, 31}, {true, true, 30},
                                        {true, true, 29}, {true, true, 27},  {true, true, 23},   {true, true, 15}};

} // namespace

// For example: "APPLE, C.SEED, EGG, a lake, no apple trees, no beehives, limestone, salt, ruby,
// emerald, topaz, saphire, diamond".
std::string NewPlot::text() const {
    std::string t = food + ", " + seed + ", " + live;
    t += lake ? ", a lake" : ", no lake";
    t += apples ? ", apple trees" : ", no apple trees";
    t += hives ? ", beehives" : ", no beehives";
    t += limestone ? ", limestone" : ", no limestone";
    t += salt ? ", salt" : ", no salt";
    for (int g = 0; g < 5; ++g) t += std::string(gems >> g & 1 ? ", " : ", no ") + gemnames[g];
    return t;
}

// Gives 3 x 8 x 5 x 7 x 8 = 6720 kinds of plot. Layout bit 1 is the lake, bit 2 the apple trees
// and bit 4 the beehives. Starting at 1 leaves out the plot that has none of the three.
std::vector<NewPlot> newplots() {
    std::vector<NewPlot> v;
    for (const char* food : {"APPLE", "POTATO", "CORN"})
        for (const char* seed : {"C.SEED", "H.SEED", "OLIVES", "BARLEY", "GRAPES", "BEET", "FLOWERS", "WHEAT"})
            for (const char* live : {"EGG", "CALF", "HORSE", "LAMB", "PIGLET"})
                for (int layout = 1; layout < 8; ++layout)
                    for (const Underground& u : undergrounds)
                        v.push_back(NewPlot{food, seed, live, bool(layout & 1), bool(layout & 2), bool(layout & 4),
                                            u.limestone, u.salt, u.gems});
    return v;
}

StartPlot startof(const NewPlot& p) {
    StartPlot s;
    // A new plot starts with exactly one food, one seed and one livestock item.
    s.items = {p.food, p.seed, p.live};
    // Grass, tall grass, trees, stone, swamps and the storehouse are on every plot.
    s.surface = {0, 1, 20, 30, 230, 300};
    if (p.lake) s.surface.insert({10, 220});
    if (p.apples) s.surface.insert({40, 41});
    if (p.hives) s.surface.insert({70, 71});
    // Dirt, stone, coal and the ores are under every plot; limestone, salt and each
    // kind of gem only under some.
    s.deposits = {10, 40, 50, 60, 70, 80, 90, 170};
    if (p.limestone) s.deposits.insert(150);
    if (p.salt) s.deposits.insert(160);
    for (int g = 0; g < 5; ++g)
        if (p.gems >> g & 1) s.deposits.insert(gemcodes[g]);
    return s;
}

const char* whytext(Why w) {
    switch (w) {
    case Why::Stage: return "a later story stage";
    case Why::Online: return "online only";
    case Why::NeverTile: return "a tile no single-player plot has";
    case Why::Missing: return "MISSING";
    }
    // Reached only for a value outside the four named cases.
    return "";
}

// Only Missing fails the check. Stage-gated, online-only and never-present-tile jobs are accepted.
bool Economy::ok() const {
    for (const Unreached& u : never)
        if (u.why == Why::Missing) return false;
    return true;
}

// Runs reach at stage 1 from every kind of new plot and records, for each job, on which kinds it
// was reached. It also gathers the union of the items, tiles and deposits reached anywhere. Each
// job then lands in everywhere, in someplots with what its failing plots share, or in never with a
// reason.
Economy economycheck(const GameState& s) {
    Economy e;
    std::vector<NewPlot> kinds = newplots();
    e.plots = int(kinds.size());
    std::vector<std::vector<bool>> reached(size_t(s.jobs) + 1, std::vector<bool>(kinds.size()));
    std::set<std::string> items;
    std::set<int> surface, dirt;
    const std::vector<JobShape> shapes = jobshapes(s);
    for (size_t k = 0; k < kinds.size(); ++k) {
        Reach r = reach(shapes, startof(kinds[k]), 1);
        for (int i = 1; i <= s.jobs; ++i) reached[size_t(i)][k] = r.round[size_t(i)] >= 0;
        items.insert(r.items.begin(), r.items.end());
        surface.insert(r.surface.begin(), r.surface.end());
        dirt.insert(r.dirt.begin(), r.dirt.end());
    }

    std::set<std::string> codes;
    for (int i = 1; i <= s.jobs; ++i) {
        // The table is parsed again here only to gather every non-pseudo item code a job needs or
        // gives. neveritems later compares these codes with the items reached.
        JobShape j = jobshape(s.requires_[size_t(i)], s.gives[size_t(i)]);
        for (const auto& c : j.gains)
            if (!pseudo(c)) codes.insert(c);
        for (const auto& c : j.needs)
            if (!pseudo(c)) codes.insert(c);
        int count = 0;
        for (bool b : reached[size_t(i)]) count += b;
        if (count == int(kinds.size())) {
            e.everywhere.push_back(i);
        } else if (count > 0) {
            // Say what the plots that cannot do it have in common.
            std::vector<std::string> common;
            // Adds the yes or no phrase only when every failing kind agrees on the flag. A
            // disagreement returns and adds nothing. At least one kind fails here, so seen is set
            // by the end.
            auto same = [&](auto field, const char* yes, const char* no) {
                int seen = -1;
                for (size_t k = 0; k < kinds.size(); ++k)
                    if (!reached[size_t(i)][k]) {
                        int v = field(kinds[k]) ? 1 : 0;
                        if (seen < 0) seen = v;
                        else if (seen != v) return;
                    }
                common.push_back(seen ? yes : no);
            };
            same([](const NewPlot& p) { return p.lake; }, "with a lake", "without a lake");
            same([](const NewPlot& p) { return p.apples; }, "with apple trees", "without apple trees");
            same([](const NewPlot& p) { return p.hives; }, "with beehives", "without beehives");
            // A deposit missing under every one of them, or one of two deposits.
            std::vector<std::pair<std::string, std::function<bool(const NewPlot&)>>> deposits{
                {"limestone", [](const NewPlot& p) { return p.limestone; }},
                {"salt", [](const NewPlot& p) { return p.salt; }}};
            for (int g = 0; g < 5; ++g)
                deposits.emplace_back(gemnames[g], [g](const NewPlot& p) { return (p.gems >> g & 1) != 0; });
            // True when no failing kind has the deposit or deposits asked about.
            auto lacking = [&](auto has) {
                for (size_t k = 0; k < kinds.size(); ++k)
                    if (!reached[size_t(i)][k] && has(kinds[k])) return false;
                return true;
            };
            bool named = false;
            for (const auto& [name, has] : deposits)
                if (lacking(has)) common.push_back("without " + name), named = true;
            // Pairs are tried only when no single deposit explains the failures. For a job that
            // needs both ruby and emerald, the failing kinds lack one or the other, and none of
            // them has both. That gives "without ruby or emerald".
            for (size_t a = 0; a < deposits.size() && !named; ++a)
                for (size_t b = a + 1; b < deposits.size(); ++b)
                    if (lacking([&](const NewPlot& p) { return deposits[a].second(p) && deposits[b].second(p); }))
                        common.push_back("without " + deposits[a].first + " or " + deposits[b].first);
            // For a job that needs only salt, this reads "not on 1680 of 6720 kinds of plot: all
            // without salt", since 2 of the 8 undergrounds have no salt.
            std::string t = "not on " + std::to_string(kinds.size() - size_t(count)) + " of " +
                            std::to_string(kinds.size()) + " kinds of plot";
            for (size_t c = 0; c < common.size(); ++c) t += (c ? ", " : ": all ") + common[c];
            e.someplots.emplace_back(i, t);
        } else {
            // The reasons are tried in order: a later stage, online only, surface tiles that no
            // kind ever reaches, an underground tile never reached, and last the items never
            // gained. A Missing job with an empty list has items that each exist somewhere but
            // never together with its tile or room.
            Unreached u{i, Why::Missing, ""};
            if (j.stage > 1) {
                u.why = Why::Stage;
                u.detail = "stage " + std::to_string(j.stage);
            } else if (j.online) {
                u.why = Why::Online;
                u.detail = "needs a connection to the game server";
            } else if (j.surface && [&] {
                           for (int v : j.tiles)
                               if (tilewithin(surface, v)) return false;
                           return true;
                       }()) {
                u.why = Why::NeverTile;
                for (int v : j.tiles) u.detail += (u.detail.empty() ? "needs surface " : " or ") + tiletext(v, 1);
            } else if (j.under && !dirt.count(j.dirt)) {
                u.why = Why::NeverTile;
                u.detail = "needs underground " + tiletext(j.dirt, 2);
            } else {
                for (const auto& c : j.needs)
                    if (!pseudo(c) && !items.count(c)) u.detail += (u.detail.empty() ? "never gets " : ", ") + c;
                if (u.detail.empty()) u.detail = "its tile or room for people is never there";
            }
            e.never.push_back(u);
        }
    }
    // These are the item codes some job names but that no kind of plot ever reaches.
    for (const auto& c : codes)
        if (!items.count(c)) e.neveritems.push_back(c);
    return e;
}

std::string economytext(const GameState& s, const Economy& e) {
    std::ostringstream o;
    o << "Economy check of the job table: " << s.jobs << " jobs, single-player, story stage 1.\n";
    o << "New plots searched: " << e.plots
      << " (3 foods x 8 seeds x 5 livestock x 7 layouts of lake, apple trees and beehives x 8 undergrounds: every "
         "deposit, no salt, no limestone or salt, one kind of gem missing; no perks).\n";
    o << "Reachable on every new plot: " << e.everywhere.size() << " jobs.\n";
    o << "\nReachable only on some new plots: " << e.someplots.size() << "\n";
    for (const auto& [i, why] : e.someplots) o << "  " << s.job[size_t(i)] << ": " << why << "\n";
    o << "\nNever reachable offline at stage 1: " << e.never.size() << "\n";
    // Groups the unreached jobs by reason in this fixed order. A group's header is printed only
    // above its first job, so an empty group prints nothing.
    for (Why w : {Why::Stage, Why::Online, Why::NeverTile, Why::Missing}) {
        bool first = true;
        for (const Unreached& u : e.never)
            if (u.why == w) {
                if (first) o << " " << whytext(w) << ":\n";
                first = false;
                o << "  " << s.job[size_t(u.job)] << " (" << u.detail << ")\n";
            }
    }
    o << "\nItems never gained offline at stage 1:";
    for (const auto& c : e.neveritems) o << " " << c;
    o << "\n\n" << (e.ok() ? "OK: only stage-gated, online-only and server-only-tile jobs are out of reach."
                           : "FAILED: some jobs can never be done; see MISSING above.")
      << "\n";
    return o.str();
}

int economymain(const Args& args) {
    // Exit code 2 for any argument, 1 when a job is Missing, and 0 otherwise.
    if (!args.empty()) {
        std::fprintf(stderr, "usage: tidewrack-devtools economy\n");
        return 2;
    }
    // The check runs on the job table that jobslist leaves in s.
    GameState s;
    jobslist(s);
    Economy e = economycheck(s);
    std::fputs(economytext(s, e).c_str(), stdout);
    return e.ok() ? 0 : 1;
}

} // namespace tw::devtools
