/*
 * Keeps one player's lands state (shields, carts on the road and actions sent away) as line-based
 * text and rebuilds it, keeping s.plotprotected in step with the shields on every load, toggle,
 * drop and expiry. An attack is split into two parts: strike runs on the target's GameState and
 * bringhome on the attacker's. outcometext and outcomeof carry the AttackOutcome between them as
 * one tab-separated line. The other functions check names, settling and carts before the world
 * acts, and build the sentences each side is told.
 */
#include "server/rules/lands.h"

#include "game/items.h"
#include "game/joblang.h"
#include "game/names/itemname.h"
#include "game/names/saycoords.h"
#include "game/names/tiletype.h"
#include "game/rules.h"
#include "wire/toclient.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tw::server {

namespace {

bool startswith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Tile written over a building that strike ruins.
constexpr int32_t wasteland = 130;

/// Buildings a saboteur can ruin: work places and defenses. Storehouses, stores,
/// houses and the places people live in are spared.
bool ruinable(TileCode c) {
    // Compares the tile's tenths code. 460, which defense counts as the castle, is not listed
    // here, so a saboteur can lower a plot's defense but never ruin its castle.
    switch (c.tenths) {
    case 330: case 340: case 350: case 360: case 370: case 380: case 400: case 410:
    case 420: case 430: case 440: case 450: case 490: case 500: return true;
    default: return false;
    }
}

// Divisor in successchance: a stronger unit loses less chance per point of defense. Any action
// other than Knight or Saboteur counts as 3.
int power(int action) { return action == Knight ? 5 : action == Saboteur ? 4 : 3; }

/// Goods that can be taken or burned: rows of plot t with at least `least` units.
std::vector<int> goods(const GameState& s, int t, double least) {
    // Item rows run from 1 to s.items. The floor is 3 for a saboteur's burn and 4 for a raid, so
    // the third or quarter that strike takes is at least 1.
    std::vector<int> rows;
    for (int i = 1; i <= s.items; ++i)
        if (s.itemplot[i] == t && s.itemamount[i] >= least) rows.push_back(i);
    return rows;
}

// The name is chosen for the amount, so it can come out singular or plural.
std::string amounttext(const std::string& code, double amount) {
    return numbertext(amount) + " " + itemname(code, amount);
}

} // namespace

// ---------------------------------------------------------------- stored text

std::string landstext(const Lands& l) {
    // One line per record: "S plot until ready" for every plot from 1, "C ..." per cart and "A
    // ..." per away action, in the field order landsof reads back.
    std::string out;
    for (size_t t = 1; t < l.shields.size(); ++t)
        out += "S " + std::to_string(t) + " " + std::to_string(l.shields[t].until) + " " +
               std::to_string(l.shields[t].ready) + "\n";
    for (const Cart& c : l.carts) {
        char amount[40];
        // %.17g keeps enough digits for the double to read back as the same value.
        std::snprintf(amount, sizeof amount, "%.17g", c.amount);
        out += "C " + std::to_string(c.arrives) + " " + std::to_string(c.fromplot) + " " + std::to_string(c.to) + " " +
               std::to_string(c.toplot) + " " + c.code + " " + amount + "\n";
    }
    for (const Away& a : l.away) {
        char amount[40];
        std::snprintf(amount, sizeof amount, "%.17g", a.cart.amount);
        out += "A " + std::to_string(a.order) + " " + std::to_string(a.action) + " " + std::to_string(a.cart.fromplot) +
               " " + std::to_string(a.cart.to) + " " + std::to_string(a.cart.toplot) + " " +
               (a.cart.code.empty() ? "-" : a.cart.code) + " " + amount + "\n";
    }
    return out;
}

// Lines of unknown kind or that fail to parse are dropped silently. An S line outside plots
// 1..s.plots and a C line with amount 0 or less are ignored as well.
Lands landsof(const std::string& text, GameState& s, int64_t now) {
    Lands l;
    l.shields.resize(size_t(std::max(s.plots, 0)) + 1);
    std::vector<bool> known(l.shields.size());
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string kind;
        f >> kind;
        if (kind == "S") {
            long long t = 0;
            Shield sh;
            if (f >> t >> sh.until >> sh.ready && t >= 1 && t < (long long)l.shields.size()) {
                l.shields[size_t(t)] = sh;
                known[size_t(t)] = true;
            }
        } else if (kind == "C") {
            Cart c;
            if (f >> c.arrives >> c.fromplot >> c.to >> c.toplot >> c.code >> c.amount && c.amount > 0)
                l.carts.push_back(c);
        } else if (kind == "A") {
            Away a;
            if (f >> a.order >> a.action >> a.cart.fromplot >> a.cart.to >> a.cart.toplot >> a.cart.code >> a.cart.amount) {
                if (a.cart.code == "-") a.cart.code.clear();
                l.away.push_back(a);
            }
        }
    }
    // Runs after all lines are read, so a stored shield wins: only a plot with no S line that is
    // flagged protected gets a fresh newcomer shield. Then every flag is recomputed, so a stored
    // shield that has run out clears the flag.
    for (int t = 1; t <= s.plots; ++t) {
        if (!known[size_t(t)] && s.plotprotected[t] != 0) l.shields[size_t(t)] = {now + newcomershield, 0};
        s.plotprotected[t] = isprotected(l, t, now) ? 1 : 0;
    }
    return l;
}

// ---------------------------------------------------------------- names

std::string landname(const std::string& plotname, const std::string& nickname) {
    // Example: "Oakvale" is listed as it is, while "Homestead" in any letter case, or any name
    // with a blank, gets " of " and the nickname added.
    if (plotname.find(' ') == std::string::npos && !samename(plotname, "Homestead")) return plotname;
    return plotname + " of " + nickname;
}

std::string settlenameproblem(std::string_view name) {
    // Length counts bytes. The second check refuses any byte of 128 or above, so letters outside
    // ASCII are refused even where isalnum would accept them.
    if (name.size() < 5 || name.size() > 12) return "Plot names must be between 5 and 12 characters long.";
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 128)
            return "Plot names may only contain letters and digits.";
    return "";
}

// Checks run in this order, and the first problem found is the one reported.
std::string settleproblem(const GameState& s, int t, std::string_view name, bool nametaken, int lands) {
    if (std::string problem = settlenameproblem(name); !problem.empty()) return problem;
    if (nametaken) return "That name is already taken by another land.  Please choose another one.";
    if (s.plots >= plotsperplayer) return "Your kingdom can hold at most " + std::to_string(plotsperplayer) + " plots.";
    if (lands >= maxlands) return "There is no free land left to settle.";
    // Two workers are needed: one leaves to settle and one stays behind, and at least one must be
    // free.
    if (s.workers[t] < 2 || s.freeworkers[t] < 1) return "Settling needs a free worker to move, and another to stay behind.";
    return "";
}

// Compares byte by byte after tolower, so only letter case is ignored. Strings of different length
// never match.
bool samename(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// ---------------------------------------------------------------- the land list

std::string landsmsg(const std::vector<LandEntry>& all, long long offset) {
    // Example with landpage 50 and 120 entries: offset 50 gives entries 50..99 and sets more;
    // offset 100 gives 100..119 with no more. A negative offset counts as 0, and an offset past
    // the end gives an empty page.
    const long long total = std::min<long long>((long long)all.size(), maxlands);
    offset = std::clamp<long long>(offset, 0, total);
    const long long end = std::min<long long>(total, offset + landpage);
    return landpagemsg({all.begin() + offset, all.begin() + end}, end < total);
}

std::string landpagemsg(const std::vector<LandEntry>& page, bool more) {
    std::vector<std::pair<std::string, int>> rows;
    for (const LandEntry& e : page) rows.emplace_back(e.name, e.status);
    return wire::lands(rows, more);
}

// ---------------------------------------------------------------- protection

bool isprotected(const Lands& l, int plot, int64_t now) {
    // Plots outside the shield vector count as unprotected. until itself is the first unprotected
    // tick.
    return plot >= 1 && size_t(plot) < l.shields.size() && now < l.shields[size_t(plot)].until;
}

// Anything under one tick shows as "1 second". Seconds are dropped once there is an hour, so 3725
// gives "1 hour 2 minutes" and 86400 gives "24 hours".
std::string durationtext(int64_t ticks) {
    ticks = std::max<int64_t>(ticks, 1);
    const int64_t h = ticks / 3600, m = ticks % 3600 / 60, sec = ticks % 60;
    std::string out;
    if (h > 0) out += std::to_string(h) + (h == 1 ? " hour" : " hours");
    if (m > 0) out += (out.empty() ? "" : " ") + std::to_string(m) + (m == 1 ? " minute" : " minutes");
    if (h == 0 && sec > 0) out += (out.empty() ? "" : " ") + std::to_string(sec) + (sec == 1 ? " second" : " seconds");
    return out;
}

// Grows the shield vector when t is beyond it. An active shield ends at once and the cool-down
// counts from now. Otherwise a shield still cooling down is refused with the time left. Otherwise
// a new shield starts, ready again one cool-down after it ends.
std::string toggleprotection(Lands& l, GameState& s, int t, int64_t now) {
    if (l.shields.size() <= size_t(t)) l.shields.resize(size_t(t) + 1);
    Shield& sh = l.shields[size_t(t)];
    if (now < sh.until) {
        sh.until = now;
        sh.ready = now + shieldcooldown;
        s.plotprotected[t] = 0;
        return "This plot is no longer protected.  It can be protected again in " + durationtext(shieldcooldown) + ".";
    }
    if (now < sh.ready)
        return "This plot is not protected.  It can be protected again in " + durationtext(sh.ready - now) + ".";
    sh.until = now + shieldticks;
    sh.ready = sh.until + shieldcooldown;
    s.plotprotected[t] = 1;
    return "This plot is now protected for " + durationtext(shieldticks) +
           ": no other player can attack it or send carts to it.  Sending an attack yourself ends it.";
}

// The loop stops at the shorter of the shield vector and s.plots, so it never writes a flag beyond
// either. Only active shields are ended, so a plot that is cooling down keeps its later ready
// time.
void dropprotection(Lands& l, GameState& s, int64_t now) {
    for (size_t t = 1; t < l.shields.size() && int(t) <= s.plots; ++t)
        if (now < l.shields[t].until) {
            l.shields[t].until = now;
            l.shields[t].ready = now + shieldcooldown;
            s.plotprotected[int(t)] = 0;
        }
}

// Sets each flag both ways from the shields, so it also raises a flag that is out of step. The
// result tells the caller whether anything changed.
bool expireshields(Lands& l, GameState& s, int64_t now) {
    bool changed = false;
    for (int t = 1; t <= s.plots; ++t) {
        const int flag = isprotected(l, t, now) ? 1 : 0;
        if (s.plotprotected[t] != flag) {
            s.plotprotected[t] = flag;
            changed = true;
        }
    }
    return changed;
}

// ---------------------------------------------------------------- requirements

bool meetsjob(GameState& s, int job, int t, int x, int y, int layer) {
    // A job or plot outside its table is refused before jobqualify runs.
    if (job < 1 || job > s.jobs || t < 1 || t > s.plots) return false;
    const int was = s.connected;
    // jobqualify reads s.connected. It is set to 2 for the call, so the check is made as for an
    // online player, and the player's own value is put back afterwards.
    s.connected = 2;
    const bool ok = jobqualify(s, job, t, x, y, layer);
    s.connected = was;
    return ok;
}

// The loop relies on nextbracket taking each bracket off the front of r. Each bracket not skipped
// is subtracted by its amount, through additem with a negative sign.
void useup(GameState& s, GameEvents& ev, int t, std::string_view r) {
    while (!r.empty()) {
        std::string_view b = nextbracket(r);
        if (startswith(b, "T=") || startswith(b, "D=") || startswith(b, "TIMEx") || startswith(b, "STAGE=") ||
            b == "ONLINE" || b == "OFFLINE")
            continue;
        Split sp = splitamount(b);
        additem(s, ev, t, sp.code, -amountvalue(sp));
    }
}

// ---------------------------------------------------------------- attacks

std::string unitof(int action) { return action == Knight ? "KNIGHT" : action == Saboteur ? "COIN" : "PIKEMAN"; }
std::string unitname(int action) { return action == Knight ? "knight" : action == Saboteur ? "saboteur" : "pikeman"; }

// Scans the 10 by 10 tiles of plot t. Example: two walls and a guard tower give 8 against a knight
// or pikeman but only 2 against a saboteur. The sum stops at 30.
int defense(const GameState& s, int t, int action) {
    int d = 0;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) switch (s.tile[t][x][y].tenths) {
            case 430: d += 2; break;                          // guard tower
            case 440: d += action == Saboteur ? 0 : 3; break; // walls
            case 460: d += action == Saboteur ? 0 : 4; break; // castle
            case 490: d += 2; break;                          // pikeman camp
            case 500: d += 3; break;                          // knight camp
            default: break;
            }
    return std::min(d, 30);
}

// Integer arithmetic. Example with defense 8: a knight gets 100 - 400/5 = 20, and a pikeman gets
// 100 - 400/3 = 100 - 133, held at 0. Defense 6 against a saboteur gives 100 - 75 = 25.
int successchance(int action, int d) {
    if (d <= 0) return 100;
    return std::max(0, 100 - 50 * d / power(action));
}

AttackOutcome strike(GameState& s, int t, int action, Rng& rng, GameEvents& ev) {
    AttackOutcome o;
    o.chance = successchance(action, defense(s, t, action));
    // A chance of 0 never succeeds, whatever the roll.
    o.success = o.chance > 0 && rng.percent() <= o.chance;
    if (!o.success) return o;
    if (action == Saboteur) {
        std::vector<std::pair<int, int>> targets;
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y)
                if (ruinable(s.tile[t][x][y])) targets.emplace_back(x, y);
        if (!targets.empty()) {
            // One ruinable tile is picked at random, each with the same chance.
            auto [x, y] = targets[size_t(rng.roll(int(targets.size())))];
            o.ruined = true;
            o.x = x;
            o.y = y;
            // The name is read before the tile is overwritten with wasteland.
            o.building = tilename(s.tile[t][x][y], 1);
            s.tile[t][x][y] = TileCode{wasteland};
            return o;
        }
        // With nothing to ruin, a third of one random kind of goods burns, rounded down and at
        // most 30: 100 units burn 30, and 7 units burn 2.
        std::vector<int> rows = goods(s, t, 3);
        if (rows.empty()) return o;
        const int i = rows[size_t(rng.roll(int(rows.size())))];
        o.code = s.itemcode[i];
        o.amount = std::min(30.0, std::floor(s.itemamount[i] / 3));
        additem(s, ev, t, o.code, -o.amount);
        return o;
    }
    std::vector<int> rows = goods(s, t, 4);
    if (rows.empty()) {
        // A raid on a plot with no goods of 4 or more takes 5 % of its owner's coins, rounded down
        // and capped. For example, 3000 coins give 150, cut to 100 for a pikeman. Negative coins
        // count as 0.
        const double cap = action == Knight ? 250 : 100;
        o.coins = std::min(cap, std::floor(std::max(0.0, s.coins[s.plotowner[t]]) * 0.05));
        additem(s, ev, t, "COIN", -o.coins);
        return o;
    }
    const int i = rows[size_t(rng.roll(int(rows.size())))];
    o.code = s.itemcode[i];
    // A quarter rounded down, then capped: 60 units give 15, so a pikeman takes 10 and a knight
    // 15.
    o.amount = std::min(action == Knight ? 25.0 : 10.0, std::floor(s.itemamount[i] / 4));
    additem(s, ev, t, o.code, -o.amount);
    return o;
}

// Runs on the attacker's own state. A saboteur's work stays on the target and his pay is spent, so
// nothing comes back. Loot is credited even when the unit falls on the way home.
bool bringhome(GameState& s, int t, int action, const AttackOutcome& o, Rng& rng, GameEvents& ev) {
    if (!o.success || action == Saboteur) return false;
    if (!o.code.empty() && o.amount > 0) additem(s, ev, t, o.code, o.amount);
    if (o.coins > 0) additem(s, ev, t, "COIN", o.coins);
    // Only a unit that comes home is added back to plot t.
    const bool home = rng.percent() <= (action == Knight ? 90 : 80);
    if (home) additem(s, ev, t, unitof(action), 1);
    return home;
}

// Nine tab-separated fields, in the order outcomeof reads them. A tab inside code or building
// would add fields, and the other side would refuse the text.
std::string outcometext(const AttackOutcome& o) {
    char amounts[80];
    std::snprintf(amounts, sizeof amounts, "%.17g\t%.17g", o.amount, o.coins);
    return std::string(o.success ? "1" : "0") + "\t" + std::to_string(o.chance) + "\t" + o.code + "\t" + amounts + "\t" +
           (o.ruined ? "1" : "0") + "\t" + std::to_string(o.x) + "\t" + std::to_string(o.y) + "\t" + o.building;
}

// Splits on every tab and keeps empty fields, so an empty code or building still counts as a
// field.
bool outcomeof(const std::string& text, AttackOutcome& o) {
    std::vector<std::string> f;
    for (size_t at = 0;;) {
        const size_t tab = text.find('\t', at);
        f.push_back(text.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
    }
    if (f.size() != 9) return false;
    // o is reset and filled before the final check, so on that false return it already holds the
    // parsed fields.
    o = AttackOutcome{};
    o.success = f[0] == "1";
    // atoi and strtod give 0 for a field that is not a number rather than refusing it.
    o.chance = std::atoi(f[1].c_str());
    o.code = f[2];
    o.amount = std::strtod(f[3].c_str(), nullptr);
    o.coins = std::strtod(f[4].c_str(), nullptr);
    o.ruined = f[5] == "1";
    o.x = std::atoi(f[6].c_str());
    o.y = std::atoi(f[7].c_str());
    o.building = f[8];
    // Nothing negative or endless comes home.
    if (!std::isfinite(o.amount) || !std::isfinite(o.coins) || o.amount < 0 || o.coins < 0) return false;
    return true;
}

std::string attackertext(int action, const std::string& land, const AttackOutcome& o, bool home) {
    const std::string unit = unitname(action);
    // The branches follow strike's cases: failure; then ruin, burn or nothing for a saboteur; then
    // goods, coins or nothing for a raid.
    if (!o.success)
        return "Your " + unit + " was driven off by the defenses of " + land + " and taken prisoner.";
    if (action == Saboteur) {
        if (o.ruined)
            return "Your saboteur ruined the " + o.building + " at " + saycoords(o.x) + " " + std::to_string(o.y) +
                   " on " + land + ".";
        if (o.amount > 0) return "Your saboteur burned " + amounttext(o.code, o.amount) + " on " + land + ".";
        return "Your saboteur found nothing to ruin on " + land + ".";
    }
    std::string text = "Your " + unit + " raided " + land;
    if (o.amount > 0) text += " and carried back " + amounttext(o.code, o.amount) + ".";
    else if (o.coins > 0) text += " and carried back " + numbertext(o.coins) + " coins.";
    else text += " but found nothing worth taking.";
    return text + (home ? "  The " + unit + " has come home." : "  The " + unit + " fell on the way home.");
}

std::string defendertext(int action, const std::string& attacker, const std::string& plot, const AttackOutcome& o) {
    const std::string who = "A " + unitname(action) + " sent by " + attacker;
    // Told to the target. It mirrors attackertext but says nothing of coming home, which only the
    // attacker learns.
    if (!o.success) return who + " was driven off by the defenses of " + plot + ".";
    if (action == Saboteur) {
        if (o.ruined)
            return who + " ruined your " + o.building + " at " + saycoords(o.x) + " " + std::to_string(o.y) + " on " +
                   plot + ".";
        if (o.amount > 0) return who + " burned " + amounttext(o.code, o.amount) + " on " + plot + ".";
        return who + " sneaked onto " + plot + " but found nothing to ruin.";
    }
    if (o.amount > 0) return who + " raided " + plot + " and carried off " + amounttext(o.code, o.amount) + ".";
    if (o.coins > 0) return who + " raided " + plot + " and carried off " + numbertext(o.coins) + " coins.";
    return who + " raided " + plot + " but found nothing worth taking.";
}

// ---------------------------------------------------------------- carts

std::string cartproblem(GameState& s, int t, const std::string& code, long long amount, int onroad) {
    // Checks run in order: sending carts themselves, owning a cart, a horse, a free cart, owning
    // the goods, then the amount.
    if (samecode(code, "CART")) return "Carts may not send other carts.";
    const double carts = hasitem(s, t, "CART");
    if (carts < 1) return "You need a cart to send supplies.";
    if (hasitem(s, t, "HORSE") < 1) return "You need a horse to pull the cart.";
    // Each cart owned carries one load at a time; counting stops at 1000 carts.
    if (onroad >= int(std::min(carts, 1000.0))) return "All your carts are on the road.  Wait for one to come back.";
    if (code.empty() || findrow(s, t, code) == 0) return "You have none of that to send.";
    double sendable = std::floor(hasitem(s, t, code));
    // One horse stays to pull the cart. With 5.7 horses there are 5 whole ones, so 4 can be sent.
    if (samecode(code, "HORSE")) sendable -= 1;
    // An amount below 1, or above the whole units that may be sent, is refused. The message names
    // the most that may be sent, or 0 when nothing may.
    if (amount < 1 || double(amount) > sendable)
        return "Invalid amount.  The amount must be between 1 and " + numbertext(std::max(sendable, 0.0)) + ".";
    return "";
}

// Adds the goods to plot t of whichever state is passed in.
void unload(GameState& s, int t, const Cart& c, GameEvents& ev) { additem(s, ev, t, c.code, c.amount); }

std::string cartreachedtext(const std::string& land, const Cart& c) {
    return "Your cart has reached " + land + " with " + amounttext(c.code, c.amount) + ".";
}

std::string cartarrivedtext(const std::string& sender, const std::string& plot, const Cart& c) {
    return "A cart from " + sender + " has arrived at " + plot + " with " + amounttext(c.code, c.amount) + ".";
}

std::string cartbacktext(const Cart& c) {
    return "Your cart found no land to unload at and has brought back " + amounttext(c.code, c.amount) + ".";
}

} // namespace tw::server
