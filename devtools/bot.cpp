// The player bot. Every decision starts from a goal job (the next milestone, food when
// the energy runs low) and works backwards through the table: if the job can be taken
// somewhere, take it; otherwise find what it lacks (an item, a tile, a deposit in the
// mine, room for people) and try the jobs that make that, simplest first. "Simplest"
// is the round in which the economy check first reaches a job from this plot.
// The bot sees only what a player sees: hidden underground tiles stay unknown to it.

#include "devtools/bot.h"

#include "devtools/economy.h"
#include "devtools/tools.h"
#include "game/clock.h"
#include "game/items.h"
#include "game/jobs.h"
#include "game/joblang.h"
#include "game/plotgen.h"
#include "game/rules.h"
#include "ui/jobtexts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace tw::devtools {

namespace {

bool startswith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

struct Action {
    int job = 0;
    int x = 0, y = 0, layer = 1;
};

struct Need {
    std::string code;
    double amount = 1;
};

struct Goal {
    const char* milestone;
    std::vector<std::string> jobs; ///< any of them reaches the milestone
};

const std::vector<Goal>& goals() {
    static const std::vector<Goal> g{
        {"first stone tool", {"Build a stone knife", "Build a stone axe", "Build a stone hammer", "Build a stone hoe"}},
        {"first brick", {"Carve bricks", "Process rock into bricks"}},
        {"first house", {"Construct a house"}},
        {"first new worker", {"Buy a new human worker", "Impregnate one of the human slaves"}},
        {"first crop harvested",
         {"Harvest wheat", "Harvest potatoes", "Harvest corn", "Harvest barley", "Harvest sugar beets",
          "Harvest hemp", "Harvest grapes", "Pick cotton", "Pick olives"}},
        {"mine started", {"Start a mine", "Bore a new mine shaft"}},
        {"first ore smelted",
         {"Smelt copper ore", "Smelt tin ore", "Smelt iron ore", "Smelt gold ore", "Smelt silver ore",
          "Smelt limestone with iron ore"}},
        {"church", {"Construct a church"}},
    };
    return g;
}

/// Jobs that throw away something the plot lives on; the bot uses them only when
/// nothing else makes what it needs.
bool wasteful(std::string_view name) {
    return name == "Chop apple tree into firewood" || name == "Chop olive tree into firewood" ||
           name == "Slaughter cow" || name == "Send a slave to attack goblins" || startswith(name, "Sell ") ||
           startswith(name, "Craft and sell");
}

class Bot {
public:
    explicit Bot(const BotOptions& o) : opt(o), rng(o.seed), choice(o.seed ^ 0x626f74ull) {
        s.stage = 1;
        startusout(s, rng, ev);
        jobslist(s);
        plot = s.curplot;
        shapes.resize(size_t(s.jobs) + 1);
        for (int i = 1; i <= s.jobs; ++i) {
            shapes[size_t(i)] = jobshape(s.requires_[size_t(i)], s.gives[size_t(i)]);
            const JobShape& j = shapes[size_t(i)];
            // A tool handed back is no tool made.
            for (const auto& g : j.gains)
                if (std::find(j.needs.begin(), j.needs.end(), g) == j.needs.end()) producers[g].push_back(i);
            for (int t : j.tilegains) tileproducers[t].push_back(i);
            for (int d : j.dirtgains) dirtproducers[d].push_back(i);
        }
        for (const Goal& g : goals()) result.milestones.push_back(Milestone{g.milestone, -1});
        // The ranking leaves out the roads kept for when the usual one is gone.
        ranking.jobs = s.jobs;
        ranking.requires_ = s.requires_;
        ranking.gives = s.gives;
        for (int i = 1; i <= s.jobs; ++i)
            if (lastresortjob(i)) ranking.requires_[size_t(i)] = "[STAGE=99]";
        rerank();
    }

    BotResult run() {
        for (now = 0; now < opt.seconds; ++now) {
            if (dirty) decide();
            if (alldone()) break;
            tick();
        }
        result.seconds = now;
        result.workers = int(s.workers[size_t(plot)]);
        result.energy = s.energy[size_t(plot)];
        result.log = log.str();
        return result;
    }

private:
    BotOptions opt;
    GameState s;
    Rng rng, choice;
    GameEvents ev;
    int plot = 0;
    int now = 0;
    bool dirty = true;
    std::vector<JobShape> shapes;
    std::map<std::string, std::vector<int>> producers;
    std::map<int, std::vector<int>> tileproducers, dirtproducers;
    std::vector<int> cost;
    /// How far up the economy each job stands: the economy check's round for it from
    /// this plot's land with nothing in store (-1 when that never reaches it), without
    /// the last-resort roads: slow work by hand that is always there would rank every
    /// job on its road low, and shut the longer roads the bot climbs by.
    std::vector<int> round;
    GameState ranking; ///< the job table as ranked: the last-resort jobs never qualify
    BotResult result;
    std::ostringstream log;

    // Per decision: jobs already found impossible, the jobs on the current path, and
    // what higher goals keep for themselves.
    std::set<int> failed, path;
    /// Jobs found short only of what running tasks will bring: the way to them is to
    /// wait, not to start on another road to the same thing.
    std::set<int> waiting;
    std::map<std::string, double> reserved;
    double idle = -1;      ///< free workers when the last decision found nothing (verbose)
    bool earn = false;     ///< roads that first earn coins are open
    bool forfood = false;  ///< looking for a meal: no gambling, no new buildings
    std::string why;       ///< what the job being taken is for (for the verbose log)
    std::vector<int> road; ///< the jobs it leads to, nearest first (verbose only)
    int maxdepth = 10;     ///< how many steps back from a goal the search goes
    std::map<int, int> fortable; ///< task slot -> job, for the tasks taken for food

    bool alldone() const {
        for (const Milestone& m : result.milestones)
            if (m.seconds < 0) return false;
        return true;
    }

    void reached(const std::string& name) {
        for (Milestone& m : result.milestones)
            if (m.name == name && m.seconds < 0) {
                m.seconds = now + 1; // reached at the end of this tick
                if (opt.verbose) log << clocktext(now + 1) << "  ** " << name << "\n";
            }
    }

    void rerank() {
        Reach r = reach(s, startof(s, plot), s.stage);
        cost.assign(size_t(s.jobs) + 1, -1);
        StartPlot bare = startof(s, plot);
        bare.items.clear();
        round = reach(ranking, bare, s.stage).round;
        for (int i = 1; i <= s.jobs; ++i) {
            if (r.round[size_t(i)] < 0) continue;
            int c = r.round[size_t(i)];
            std::string_view name = s.job[size_t(i)];
            if (wasteful(name)) c += 20;
            // Random purchases may need many tries; grow or gather it when that can be done.
            if (startswith(name, "Buy random")) c += 6;
            // Trees never grow back: wood goes into what only wood makes, and whatever
            // else a job makes comes first from jobs that burn no wood.
            if (!gives(i, "LUMBER") && !gives(i, "LOG") && !building(i))
                for (const Need& n : needs(i))
                    if (n.code == "LOG" || n.code == "LUMBER") c += 2 * int(std::min(n.amount, 3.0));
            cost[size_t(i)] = c;
        }
    }

    std::vector<int> bycost(std::vector<int> jobs) const {
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [&](int j) { return cost[size_t(j)] < 0; }), jobs.end());
        std::stable_sort(jobs.begin(), jobs.end(), [&](int a, int b) { return cost[size_t(a)] < cost[size_t(b)]; });
        return jobs;
    }

    // ---- the clock ----

    void tick() {
        // The tasks that end on this tick, and what the plot had before it.
        std::vector<int> ending;
        for (int i = 1; i <= s.tasks; ++i)
            if (s.tasktime[size_t(i)] == 1) ending.push_back(s.taskjob[size_t(i)]);
        double workers = s.workers[size_t(plot)];
        bool growth = s.growthticks + 1 > growthinterval;
        clocktick(s, rng, ev);
        for (int j : ending) finished(s.job[size_t(j)]);
        if (s.workers[size_t(plot)] > workers) reached("first new worker");
        if (!ending.empty() || growth) dirty = true;
        if (growth) rerank();
    }

    void finished(const std::string& name) {
        if (opt.verbose) log << clocktext(now + 1) << "  done " << name << "\n";
        for (const Goal& g : goals())
            for (const auto& j : g.jobs)
                if (j == name && std::string(g.milestone) != "first new worker") reached(g.milestone);
    }

    // ---- deciding ----

    void decide() {
        dirty = false;
        eat();
        while (s.freeworkers[size_t(plot)] >= 1) {
            std::optional<Action> a = choose();
            if (!a && opt.verbose && s.freeworkers[size_t(plot)] != idle)
                log << clocktext(now) << "  idle: " << s.freeworkers[size_t(plot)] << " free, nothing to take\n";
            idle = a ? -1 : s.freeworkers[size_t(plot)];
            if (!a || !take(*a)) return;
        }
    }

    double foodstock() {
        double e = 0;
        for (int i = 1; i <= s.items; ++i)
            if (s.itemplot[size_t(i)] == plot && s.itemamount[size_t(i)] > 0)
                e += s.itemamount[size_t(i)] * foodvalue(s.itemcode[size_t(i)], false);
        return e;
    }

    /// What the energy menu does offline: the food goes, milk leaves its bucket, and
    /// the energy rises by the food's value. Cooked food first; two of each raw fruit
    /// are kept back for planting.
    void eat() {
        double& energy = s.energy[size_t(plot)];
        if (energy >= 20) return;
        for (bool raw : {false, true})
            for (int i = 1; i <= s.items && energy < 40; ++i) {
                if (s.itemplot[size_t(i)] != plot || s.itemamount[size_t(i)] <= 0) continue;
                std::string code = s.itemcode[size_t(i)];
                int value = foodvalue(code, false);
                bool fruit = code == "APPLE" || code == "OLIVES" || code == "GRAPES";
                if (value == 0 || fruit != raw) continue;
                double n = std::min(s.itemamount[size_t(i)] - (fruit ? 2 : 0), std::ceil((40 - energy) / value));
                if (n < 1) continue;
                additem(s, ev, plot, code, -n);
                if (code == "MILK") additem(s, ev, plot, "BUCKET", n);
                energy += value * n;
                if (opt.verbose) log << clocktext(now) << "  ate " << n << " " << code << ", energy " << energy << "\n";
            }
    }

    std::optional<Action> choose() {
        road.clear();
        failed.clear();
        waiting.clear();
        reserved.clear();
        // More hands whenever there is room for them.
        why = "more hands";
        if (auto a = tryjob("Buy a new human worker")) return a;
        // Fields are cheap and slow to grow: keep seed in the ground from the start.
        why = "food";
        if (auto a = sow()) return a;
        // Food comes next when the stores run low: jobs that surely give something to
        // eat. A hungry plot does nothing else; one running low works only towards its
        // next milestone.
        // Running low, one worker at a time looks for food and the others go on
        // towards the next milestone; a hungry plot does nothing else.
        double stock = s.energy[size_t(plot)] + foodstock();
        if (stock < 60 || (stock < 100 && foodtasks() == 0)) {
            if (auto a = food()) return a;
        }
        if (stock < 60) return std::nullopt;
        for (bool longer : {false, true}) {
            earn = longer;
            std::optional<Action> a = milestones(stock);
            earn = false;
            if (a) return a;
        }
        // With every worker free and nothing found, the plot would wait for ever: look
        // down longer roads.
        if (!running()) {
            maxdepth = 16;
            earn = true;
            std::optional<Action> a = milestones(stock);
            earn = false;
            maxdepth = 10;
            if (a) return a;
        }
        return std::nullopt;
    }

    /// Some task runs on the plot.
    bool running() const {
        for (int i = 1; i <= s.tasks; ++i)
            if (s.tasktime[size_t(i)] > 0 && s.taskplot[size_t(i)] == plot) return true;
        return false;
    }

    /// A job towards the next milestones; with `earn`, also by roads that first earn
    /// the coins for what the kingdom sells.
    std::optional<Action> milestones(double stock) {
        failed.clear();
        waiting.clear();
        reserved.clear();
        int goalsleft = stock < 120 ? 1 : 99;
        for (const Goal& g : goals()) {
            if (result.when(g.milestone) >= 0 || underway(g)) continue;
            if (goalsleft-- == 0) break;
            why = g.milestone;
            std::vector<int> alts;
            for (const auto& name : g.jobs)
                if (int j = findjob(s, name)) alts.push_back(j);
            std::stable_sort(alts.begin(), alts.end(), [&](int a, int b) { return preference(a) < preference(b); });
            for (int j : alts)
                if (auto a = attempt(j, 0)) return a;
            // Lower goals may go on meanwhile, but not with what this one will use up.
            for (int j : alts)
                for (const Need& n : needs(j)) reserved[n.code] += n.amount;
        }
        return std::nullopt;
    }

    /// A job that reaches goal g is running: the milestone only waits for it.
    bool underway(const Goal& g) const {
        for (int i = 1; i <= s.tasks; ++i)
            if (s.tasktime[size_t(i)] > 0 && s.taskplot[size_t(i)] == plot)
                for (const auto& name : g.jobs)
                    if (s.job[size_t(s.taskjob[size_t(i)])] == name) return true;
        return false;
    }

    std::optional<Action> food() {
        std::vector<int> jobs;
        for (int i = 1; i <= s.jobs; ++i)
            for (const auto& g : shapes[size_t(i)].gains)
                if (foodvalue(g, false) > 0 && !unsure(i, g) && std::find(jobs.begin(), jobs.end(), i) == jobs.end())
                    jobs.push_back(i);
        // The nearest meal first: what is a step or two away, then what is further off.
        // A long road to a meal (a new building, say) is left to the milestones; any
        // other road only when nothing nearer is left, rather than starve.
        forfood = true;
        std::optional<Action> found;
        for (int depth : {8, 6, 0}) {
            failed.clear();
            waiting.clear();
            for (int j : bycost(jobs))
                if ((found = attempt(j, depth))) break;
            if (found) break;
        }
        forfood = false;
        return found;
    }

    /// Another field of a food crop whose seed is at hand, while the fields in the
    /// ground are fewer than two per worker.
    std::optional<Action> sow() {
        int fields = 0;
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) {
                int whole = s.tile[size_t(plot)][size_t(x)][size_t(y)].whole();
                fields += whole == 14 || (whole >= 16 && whole <= 21);
            }
        if (fields >= 2 * s.workers[size_t(plot)]) return std::nullopt;
        for (const char* name : {"Plant potatoes", "Plant corn", "Plant wheat", "Plant grapes", "Plant olives"}) {
            int j = findjob(s, name);
            bool seed = true;
            for (const Need& n : needs(j)) seed = seed && hasitem(s, plot, n.code) >= n.amount;
            if (!seed) continue;
            failed.clear();
            waiting.clear();
            if (auto a = attempt(j, 0)) return a;
        }
        return std::nullopt;
    }

    /// Among alternatives: ones already under way (their crop is in the ground, their
    /// seed at hand) before the others, then the simpler.
    int preference(int j) {
        const JobShape& sh = shapes[size_t(j)];
        int p = cost[size_t(j)] < 0 ? 1000 : cost[size_t(j)];
        for (int t : sh.tiles)
            if (t % 10 == 3 && hastile(t / 10 * 10, t)) p -= 100;
        for (int t : sh.tiles)
            for (int plant : tileproducers[t / 10 * 10])
                for (const Need& n : needs(plant))
                    if (hasitem(s, plot, n.code) >= n.amount) p -= 50;
        return p;
    }

    std::optional<Action> tryjob(const char* name) {
        int j = findjob(s, name);
        if (j == 0 || !stagecheck(s, j)) return std::nullopt;
        return findtile(j);
    }

    std::vector<Need> needs(int j) const {
        std::vector<Need> v;
        std::string_view rest = s.requires_[size_t(j)];
        while (!rest.empty()) {
            std::string_view b = nextbracket(rest);
            if (startswith(b, "T=") || startswith(b, "D=") || startswith(b, "TIMEx") || startswith(b, "STAGE=")) continue;
            Split sp = splitamount(b);
            v.push_back(Need{std::string(sp.code), amountvalue(sp)});
        }
        return v;
    }

    /// The job j itself if it can be taken now, else a job that brings it closer.
    std::optional<Action> attempt(int j, int depth) {
        if (depth > maxdepth || failed.count(j) || path.count(j) || cost[size_t(j)] < 0 || !stagecheck(s, j))
            return std::nullopt;
        // Coins are kept for workers: the kingdom's random goods only from a full purse,
        // and when it is not full, the way on is to earn coins.
        if (startswith(s.job[size_t(j)], "Buy random") && s.coins[1] + pending("COIN") < purse(j)) {
            if (!earn) return std::nullopt;
            if (failed.count(-1) || path.count(-1)) return std::nullopt;
            path.insert(-1);
            std::optional<Action> found = make(producers["COIN"], depth, j, "COIN");
            path.erase(-1);
            if (!found) failed.insert(-1);
            return found;
        }
        if (auto a = findtile(j)) return a;
        path.insert(j);
        bool coming = false;
        std::optional<Action> found = lacking(j, depth, coming);
        path.erase(j);
        if (found && opt.verbose) road.push_back(j);
        if (!found) {
            failed.insert(j);
            if (coming) waiting.insert(j);
        }
        return found;
    }

    /// The coins to hold before buying with job j: its price, and until the first new
    /// workers are bought, their price as well.
    double purse(int j) const {
        double price = 0;
        for (const Need& n : needs(j))
            if (n.code == "COIN") price += n.amount;
        return price + (result.when("first new worker") < 0 ? 200 : 0);
    }

    /// What job j lacks, and a job towards it; `coming` tells that some need is met
    /// only by what the running tasks will bring or hand back.
    std::optional<Action> lacking(int j, int depth, bool& coming) {
        const JobShape& sh = shapes[size_t(j)];
        // A job in a building that does not stand yet starts with the building: its
        // materials are no use until then.
        if (sh.surface && !sh.tiles.empty()) {
            bool built = false, inbuilding = true;
            for (int v : sh.tiles) {
                inbuilding = inbuilding && v >= 310 && v <= 500;
                built = built || standing(v);
            }
            if (inbuilding && !built) {
                for (int v : sh.tiles)
                    if (auto a = maketile(v, depth, j, coming)) return a;
                return std::nullopt;
            }
        }
        // Items first: they are what most jobs wait for.
        for (const Need& n : needs(j)) {
            double have = hasitem(s, plot, n.code) + toolsinuse(s, plot, n.code) + pending(n.code);
            if (n.code == "OFFLINE" || n.code == "ENERGY" || n.code == "WORKER") continue;
            if (n.code == "POPROOM") {
                if (have > 0) continue;
                if (auto a = make(producers["MAXPOP"], depth, j)) return a;
                continue;
            }
            if (have >= n.amount + (depth > 0 ? reserved[n.code] : 0)) {
                if (hasitem(s, plot, n.code) < n.amount) coming = true;
                continue;
            }
            if (auto a = make(producers[n.code], depth, j, n.code, &coming)) return a;
        }
        if (sh.surface) {
            bool free = false;
            for (int v : sh.tiles) free = free || hastile(v, v);
            if (!free)
                for (int v : sh.tiles)
                    if (auto a = maketile(v, depth, j, coming)) return a;
        }
        if (sh.under && !hasdirt(sh.dirt)) {
            // Open the mine, then dig on until the deposit shows up.
            if (!mineopen()) {
                if (auto a = make(dirtproducers[20], depth, j)) return a;
            } else if (auto a = make(dirtproducers[30], depth, j)) {
                return a;
            }
        }
        return std::nullopt;
    }

    /// Tries the jobs that make something for job `user`, simplest first; when an item
    /// is named, jobs that give it only by a small chance come after those that give it
    /// for sure. Only jobs no further up the economy than `user` itself are tried: a
    /// stone axe that is short of twine is no reason to start forging steel saws.
    std::optional<Action> make(std::vector<int> jobs, int depth, int user, const std::string& item = "",
                               bool* coming = nullptr) {
        // Coins are worth a longer road: what the kingdom buys stands higher up the
        // economy than what it sells.
        if (item == "COIN" && !earn) return std::nullopt;
        int most = round[size_t(user)] < 0 || item == "COIN" ? s.jobs : round[size_t(user)];
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                                  [&](int p) {
                                      return round[size_t(p)] > most ||
                                             (forfood && ((!item.empty() && unsure(p, item)) || building(p)));
                                  }),
                   jobs.end());
        std::vector<int> order = bycost(jobs);
        if (!item.empty())
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return cost[size_t(a)] + 5 * unsure(a, item) < cost[size_t(b)] + 5 * unsure(b, item);
            });
        for (int p : order) {
            if (auto a = attempt(p, depth + 1)) return a;
            // The simpler road is only waiting for what is on its way, and so is `user`.
            if (waiting.count(p)) {
                if (coming) *coming = true;
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    bool gives(int j, const std::string& item) const {
        const auto& g = shapes[size_t(j)].gains;
        return std::find(g.begin(), g.end(), item) != g.end();
    }

    /// True when job j puts up a building.
    bool building(int j) const {
        for (int t : shapes[size_t(j)].tilegains)
            if (t >= 310 && t <= 500) return true;
        return false;
    }

    /// True when job j gives `item` only by a chance below one in two.
    bool unsure(int j, const std::string& item) const {
        std::string_view rest = s.gives[size_t(j)];
        while (!rest.empty()) {
            std::string_view b = nextbracket(rest);
            double chance = 100;
            if (size_t pct = b.find('%'); pct != std::string_view::npos) {
                chance = val(b.substr(0, pct));
                b.remove_prefix(pct + 1);
            }
            if (!startswith(b, "*") && splitamount(b.substr(0, b.find('+'))).code == item) return chance < 50;
        }
        return true;
    }

    /// What the running tasks of the plot will surely bring (no chance, the least amount).
    double pending(const std::string& item) const {
        double sum = 0;
        for (int i = 1; i <= s.tasks; ++i) {
            if (s.tasktime[size_t(i)] <= 0 || s.taskplot[size_t(i)] != plot) continue;
            std::string_view rest = s.gives[size_t(s.taskjob[size_t(i)])];
            while (!rest.empty()) {
                std::string_view b = nextbracket(rest);
                if (b.find('%') != std::string_view::npos || b.find('+') != std::string_view::npos) continue;
                Split sp = splitamount(b);
                if (sp.code == item) sum += amountvalue(sp);
            }
        }
        return sum;
    }

    /// A surface tile with code v (or, for crops and animals, one that will grow into
    /// it: then wait, or hurry it along with fertilizer).
    std::optional<Action> maketile(int v, int depth, int user, bool& coming) {
        int whole = v / 10 * 10;
        if (v != whole && hastile(whole, v - 1)) {
            std::vector<int> growers;
            for (int i = 1; i <= s.jobs; ++i)
                if (s.gives[size_t(i)].find("[GROW]") != std::string::npos)
                    for (int t : shapes[size_t(i)].tiles)
                        if (t / 10 * 10 == whole) growers.push_back(i);
            for (int g : bycost(growers))
                if (auto a = attempt(g, depth + 1)) return a;
            return std::nullopt; // it will grow by itself
        }
        if (v == 1 && hastile(0, 0)) return std::nullopt; // tall grass grows back by itself
        // One building of a kind is enough: when it is busy, wait for it.
        if (v >= 310 && v <= 500 && standing(v)) return std::nullopt;
        std::vector<int> jobs = tileproducers[v];
        if (v != whole && jobs.empty()) jobs = tileproducers[whole];
        return make(jobs, depth, user, "", &coming);
    }

    /// Some surface tile with a code from lo to hi (tenths) and no task on it.
    bool hastile(int lo, int hi) {
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) {
                int c = s.tile[size_t(plot)][size_t(x)][size_t(y)].tenths;
                if (c >= lo && c <= hi && !busy(x, y, 1)) return true;
                if (lo == 0 && hi == 0 && c == 1 && !busy(x, y, 1)) return true;
            }
        return false;
    }

    /// Some surface tile with code v, busy or not.
    bool standing(int v) const {
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y)
                if (s.tile[size_t(plot)][size_t(x)][size_t(y)].tenths == v) return true;
        return false;
    }

    bool mineopen() {
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) {
                int d = s.dirt[size_t(plot)][size_t(x)][size_t(y)].tenths;
                if (d == 20 || d == 30 || d == 180) return true;
            }
        return false;
    }

    bool hasdirt(int code) {
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y)
                if (s.dirt[size_t(plot)][size_t(x)][size_t(y)].tenths == code) return true;
        return false;
    }

    bool busy(int x, int y, int layer) const {
        for (int i = 1; i <= s.tasks; ++i)
            if (s.tasktime[size_t(i)] > 0 && s.taskplot[size_t(i)] == plot && s.taskx[size_t(i)] == x &&
                s.tasky[size_t(i)] == y && s.tasklayer[size_t(i)] == layer)
                return true;
        return false;
    }

    /// A quick look before asking jobqualify tile by tile: the items are at hand and a
    /// tile of the right code exists somewhere.
    bool likely(int j) {
        for (const Need& n : needs(j)) {
            if (n.code == "POPROOM" || n.code == "WORKER" || n.code == "OFFLINE" || n.code == "ONLINE") continue;
            if (hasitem(s, plot, n.code) < n.amount) return false;
        }
        const JobShape& sh = shapes[size_t(j)];
        if (sh.surface) {
            for (int v : sh.tiles)
                if (hastile(v, v)) return true;
            return false;
        }
        if (sh.under) return hasdirt(sh.dirt);
        return true;
    }

    /// Would job j fell one of the last few trees? Trees never grow back, and sticks
    /// come from them: a few are kept standing.
    bool fellslast(int j) const {
        const JobShape& sh = shapes[size_t(j)];
        if (sh.tiles != std::vector<int>{20} || sh.tilegains.empty()) return false;
        int trees = 0;
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) trees += s.tile[size_t(plot)][size_t(x)][size_t(y)].tenths == 20;
        return trees <= 3;
    }

    /// Slow work by hand that gets a plot out of a dead end: rocks dug up by hand when
    /// no rock, knife, shovel or lumber is left to get more.
    bool lastresortjob(int j) const { return s.job[size_t(j)] == "Dig for rocks"; }

    /// Is job j a last resort while the usual road is still open? Rocks are dug up by
    /// hand only once no stone is left on the surface to collect.
    bool lastresort(int j) const { return lastresortjob(j) && standing(30); }

    /// Would taking job j dip into what a higher goal keeps?
    bool touchesreserve(int j) {
        if (reserved.empty()) return false;
        for (const Need& n : needs(j)) {
            auto r = reserved.find(n.code);
            if (r != reserved.end() && hasitem(s, plot, n.code) - n.amount < r->second) return true;
        }
        return false;
    }

    /// A tile where job j qualifies now and no task stands, as a player would put the
    /// cursor there. Underground, tiles next to unknown ones come first: the bot digs
    /// towards what it has not seen.
    std::optional<Action> findtile(int j) {
        if (touchesreserve(j) || !likely(j) || fellslast(j) || lastresort(j)) return std::nullopt;
        const JobShape& sh = shapes[size_t(j)];
        int layer = sh.under ? 2 : 1;
        std::vector<Action> found;
        int best = -1;
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) {
                if (busy(x, y, layer) || !jobqualify(s, j, plot, x, y, layer)) continue;
                if (!sh.surface && !sh.under) return Action{j, x, y, layer};
                int score = 0;
                if (sh.under) {
                    const Grid& d = s.dirt[size_t(plot)];
                    score = d[size_t(x - 1)][size_t(y)].hidden() + d[size_t(x + 1)][size_t(y)].hidden() +
                            d[size_t(x)][size_t(y - 1)].hidden() + d[size_t(x)][size_t(y + 1)].hidden();
                } else if (s.tile[size_t(plot)][size_t(x)][size_t(y)].tenths == 0) {
                    score = 1; // keep the tall grass for straw
                }
                if (score > best) found.clear(), best = score;
                if (score == best) found.push_back(Action{j, x, y, layer});
            }
        if (found.empty()) return std::nullopt;
        return found[size_t(choice.roll(int(found.size())))];
    }

    /// Running tasks that were taken for food.
    int foodtasks() {
        int n = 0;
        for (auto it = fortable.begin(); it != fortable.end();) {
            size_t i = size_t(it->first);
            if (i < s.tasktime.size() && s.tasktime[i] > 0 && s.taskjob[i] == it->second) {
                ++n;
                ++it;
            } else {
                it = fortable.erase(it);
            }
        }
        return n;
    }

    bool take(const Action& a) {
        s.freeworkers[size_t(plot)] -= 1;
        std::vector<bool> wasbusy(s.tasktime.size());
        for (size_t i = 1; i < s.tasktime.size(); ++i) wasbusy[i] = s.tasktime[i] > 0;
        TakeResult r = takejob(s, rng, ev, plot, a.job, a.x, a.y, a.layer);
        if (r == TakeResult::Started && why == "food")
            for (size_t i = 1; i < s.tasktime.size(); ++i)
                if (s.tasktime[i] > 0 && (i >= wasbusy.size() || !wasbusy[i])) fortable[int(i)] = a.job;
        if (r != TakeResult::Started) {
            // Out of food energy with nothing to eat: the workers sit until something grows.
            if (opt.verbose) log << clocktext(now) << "  could not take " << s.job[size_t(a.job)] << "\n";
            return false;
        }
        ++result.jobstaken;
        if (opt.verbose) {
            log << clocktext(now) << "  take " << s.job[size_t(a.job)] << " at " << a.x << "," << a.y
                << (a.layer == 2 ? " underground" : "") << ", energy " << s.energy[size_t(plot)] << " (for " << why;
            for (int j : road) log << " < " << s.job[size_t(j)];
            log << ")\n";
        }
        dirty = true;
        return true;
    }
};

} // namespace

int BotResult::when(const std::string& milestone) const {
    for (const Milestone& m : milestones)
        if (m.name == milestone) return m.seconds;
    return -1;
}

std::string clocktext(int seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

BotResult runbot(const BotOptions& o) { return Bot(o).run(); }

int botmain(const Args& args) {
    BotOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seed" && i + 1 < args.size()) {
            o.seed = std::stoull(args[++i]);
        } else if (args[i] == "--hours" && i + 1 < args.size()) {
            o.seconds = int(std::stod(args[++i]) * 3600);
        } else if (args[i] == "--verbose") {
            o.verbose = true;
        } else {
            std::fprintf(stderr, "usage: tidewrack-devtools bot [--seed N] [--hours H] [--verbose]\n");
            return 2;
        }
    }
    BotResult r = runbot(o);
    if (o.verbose) std::fputs(r.log.c_str(), stdout);
    std::printf("Seed %llu, %s of game time, %d jobs taken, %d workers, %g food energy left.\n",
                (unsigned long long)o.seed, clocktext(r.seconds).c_str(), r.jobstaken, r.workers, r.energy);
    for (const Milestone& m : r.milestones)
        std::printf("  %-22s %s\n", m.name.c_str(), m.seconds < 0 ? "not reached" : clocktext(m.seconds).c_str());
    return 0;
}

} // namespace tw::devtools
