#include "game/rules.h"

#include "game/numtext.h"

#include "game/items.h"
#include "game/jobs.h"
#include "game/joblang.h"
#include "game/perks.h"
#include "game/tiles.h"
#include "game/names/itemname.h"
#include "game/names/saycoords.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string_view>

namespace tw {

namespace {

using namespace std::string_view_literals;

/// A small inline test: the prefixes are short constants, and a library call per
/// bracket costs more than the comparison itself.
template <size_t N> bool startswith(std::string_view s, const char (&p)[N]) {
    if (s.size() < N - 1) return false;
    for (size_t i = 0; i + 1 < N; ++i)
        if (s[i] != p[i]) return false;
    return true;
}

bool reachable(const Grid& dirt, int x, int y) {
    auto open = [](TileCode c) { return c.tenths == 20 || c.tenths == 30 || c.tenths == 180; };
    return open(dirt[x][y]) || open(dirt[x - 1][y]) || open(dirt[x + 1][y]) || open(dirt[x][y - 1]) ||
           open(dirt[x][y + 1]);
}

bool isattackjob(std::string_view name) {
    return name == "Send a pikeman to attack goblins" || name == "Send a slave to attack goblins" ||
           name == "Send a knight to attack goblins";
}

bool isbreedingjob(std::string_view name) {
    static constexpr std::string_view names[] = {
        "Impregnate one of the human slaves", "Feed the chickens",
        "Feed the dairy cow",                 "Feed the sheep",
        "Feed your horses",                   "Feed the piglet",
        "Feed the pig",                       "Fortify the dairy cow with calcium",
        "Fortify the chickens with calcium",  "Fortify the sheep with calcium",
        "Fortify your horses with calcium",   "Fortify the piglet with calcium",
        "Fortify the pig with calcium",
    };
    for (auto n : names)
        if (n == name) return true;
    return false;
}

/// Coordinates and tile in range for a grid read (the border included).
bool ingrid(int x, int y) { return x >= 0 && x <= 11 && y >= 0 && y <= 11; }

/// The running task with the most time left among `candidates`, first slot on a tie; 0 for none.
template <class Pred> int longesttask(const GameState& s, Pred candidate) {
    int best = 0;
    for (int i = 1; i <= s.tasks; ++i)
        if (s.tasktime[i] > 0 && candidate(i) && (best == 0 || s.tasktime[i] > s.tasktime[best])) best = i;
    return best;
}

} // namespace

std::string numbertext(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return gtext15(v);
}

std::string joinlist(const std::vector<std::string>& entries) {
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += i + 1 == entries.size() ? " and " : ", ";
        out += entries[i];
    }
    return out + ".";
}

namespace {

} // namespace

/// A requirement string read into its tests, in the order they are written.
struct ParsedRequires {
    struct Step {
        enum Kind : uint8_t { Terrain, Dirt, Item } kind;
        uint8_t count = 0;     ///< accepted terrain codes
        TileCode codes[3] = {}; ///< the terrain codes, or the dirt code in codes[0]
        std::string code;      ///< the item
        double amount = 0;
    };
    std::string source;
    bool staged = false;
    double stage = 0;
    std::vector<Step> steps;
};

namespace {

std::shared_ptr<const ParsedRequires> parserequires(const std::string& r) {
    auto p = std::make_shared<ParsedRequires>();
    p->source = r;
    p->staged = stagevalue(r, p->stage);
    std::string_view rest = r;
    while (!rest.empty()) {
        std::string_view b = nextbracket(rest);
        if (startswith(b, "STAGE=") || startswith(b, "TIMEx")) continue;
        ParsedRequires::Step step{};
        if (startswith(b, "T=")) {
            step.kind = ParsedRequires::Step::Terrain;
            std::string_view list = b.substr(2);
            for (int n = 0; n < 3; ++n) {
                size_t slash = list.find('/');
                step.codes[step.count++] = codeof(list.substr(0, slash));
                if (slash == std::string_view::npos) break;
                list.remove_prefix(slash + 1);
            }
        } else if (startswith(b, "D=")) {
            step.kind = ParsedRequires::Step::Dirt;
            step.codes[0] = codeof(b.substr(2));
        } else {
            step.kind = ParsedRequires::Step::Item;
            Split sp = splitamount(b);
            step.code = std::string(sp.code);
            step.amount = amountvalue(sp);
        }
        p->steps.push_back(std::move(step));
    }
    return p;
}

/// Job t's requirement string as read steps, read again when the string has changed.
const ParsedRequires& requiresof(GameState& s, int t) {
    auto& rows = s.requirescache.rows;
    if (rows.size() <= size_t(t)) rows.resize(size_t(s.jobs > t ? s.jobs : t) + 1);
    auto& p = rows[t];
    if (!p || p->source != s.requires_[t]) p = parserequires(s.requires_[t]);
    return *p;
}

bool qualify(GameState& s, int t, int tempselected, int tempa, int tempb, int tempc, const RowLookup& rows) {
    const ParsedRequires& req = requiresof(s, t);
    // The stage decides first; every test before the items is free of side effects,
    // and reading an item (which can mend its row) happens only for a job whose stage
    // has come.
    if (req.staged && !(req.stage <= s.stage)) return false;
    if (hasperk(s, Kamadhenu) && s.job[t] == "Slaughter cow") return false;
    const Grid& tile = s.tile[tempselected];
    const Grid& dirt = s.dirt[tempselected];
    if (!ingrid(tempa, tempb)) return false;
    if (tempc == 1) {
        if (tile[tempa][tempb] == tiles::goblins) {
            if (!isattackjob(s.job[t])) return false;
        } else if (ingrid(tempa - 1, tempb - 1) && ingrid(tempa + 1, tempb + 1) &&
                   (tile[tempa - 1][tempb] == tiles::goblins || tile[tempa + 1][tempb] == tiles::goblins ||
                    tile[tempa][tempb - 1] == tiles::goblins || tile[tempa][tempb + 1] == tiles::goblins)) {
            return false;
        }
    }
    const TileCode here = tile[tempa][tempb];
    for (const auto& step : req.steps) {
        switch (step.kind) {
        case ParsedRequires::Step::Terrain: {
            if (tempc == 2) return false;
            bool match = false;
            for (int n = 0; n < step.count; ++n)
                if (step.codes[n] == here || (step.codes[n].tenths == 0 && here.tenths == 1)) match = true;
            if (!match) return false;
            break;
        }
        case ParsedRequires::Step::Dirt:
            if (tempc == 1) return false;
            if (dirt[tempa][tempb] != step.codes[0]) return false;
            if (tempa < 1 || tempa > 10 || tempb < 1 || tempb > 10 || !reachable(dirt, tempa, tempb)) return false;
            break;
        case ParsedRequires::Step::Item:
            if (hasitem(s, tempselected, step.code, rows) < step.amount) return false;
            break;
        }
    }
    return true;
}

} // namespace

bool jobqualify(GameState& s, int t, int tempselected, int tempa, int tempb, int tempc) {
    return qualify(s, t, tempselected, tempa, tempb, tempc, RowLookup::plain(s, tempselected));
}

std::vector<int> listjobs(GameState& s) {
    std::vector<int> fitting, others;
    const int p = s.curplot, x = s.curx, y = s.cury, layer = s.curlayer;
    for (int i = 1; i <= s.tasks; ++i)
        if (s.tasktime[i] > 0 && s.taskplot[i] == p && s.taskx[i] == x && s.tasky[i] == y && s.tasklayer[i] == layer)
            return {};
    // The tile's code as the job strings write it; a job "fits" the tile when its
    // requirement string holds that code as one value of a list.
    const std::string c = tilecodetext(s.tile[p][x][y]);
    const std::string keys[4] = {"=" + c + "]", "=" + c + "/", "/" + c + "]", "/" + c + "/"};
    const RowLookup rows(s, p);
    for (int i = 1; i <= s.jobs; ++i) {
        if (!qualify(s, i, p, x, y, layer, rows)) continue;
        const std::string& r = s.requires_[i];
        bool fits = false;
        for (const auto& k : keys)
            if (r.find(k) != std::string::npos) {
                fits = true;
                break;
            }
        (fits ? fitting : others).push_back(i);
    }
    std::vector<int> out(fitting.rbegin(), fitting.rend());
    out.insert(out.end(), others.begin(), others.end());
    return out;
}

TakeResult takejob(GameState& s, Rng& rng, GameEvents& ev, int t, int tempjob, int tempa, int tempb, int tempc) {
    if (s.energy[t] < 1) {
        s.freeworkers[t] += 1;
        return TakeResult::NoEnergy;
    }
    if (s.connected != 0) {
        s.energy[t] -= 1;
        ev.takejobonline(s.job[tempjob], tempa, tempb, tempc);
        return TakeResult::SentOnline;
    }
    // Find the slot before spending anything: with every slot busy the job is refused
    // whole, and the worker the menu counted as busy comes back.
    int slot = 0;
    for (int i = 1; i <= maxtasks; ++i)
        if (i >= int(s.tasktime.size()) || s.tasktime[i] == 0) {
            slot = i;
            break;
        }
    if (slot == 0) {
        s.freeworkers[t] += 1;
        return TakeResult::NoSlot;
    }
    if (!s.takesound[tempjob].empty()) ev.makesound("/sounds/take/" + s.takesound[tempjob] + ".wav", 0, 0);
    s.energy[t] -= 1;
    s.growtasks(slot);
    if (s.tasks < slot) s.tasks = slot;
    s.taskx[slot] = 0;
    s.tasky[slot] = 0;
    s.tasklayer[slot] = 0;
    s.tasktime[slot] = 0;
    std::string_view r = s.requires_[tempjob];
    while (!r.empty()) {
        std::string_view b = nextbracket(r);
        if (startswith(b, "T=") || startswith(b, "D=")) {
            s.taskx[slot] = tempa;
            s.tasky[slot] = tempb;
            s.tasklayer[slot] = tempc;
        } else if (startswith(b, "TIMEx")) {
            s.tasktime[slot] = taskseconds(val(b.substr(5)));
            if (hasfault(s, LunchBreak)) s.tasktime[slot] += int(std::floor(rng.rnd() * 301));
            if (hasfault(s, ToughLove) && isbreedingjob(s.job[tempjob])) s.tasktime[slot] *= 3;
        } else {
            // Everything else is used up like an item, "STAGE=" and "OFFLINE" included:
            // their rows are never read, but saved games carry them.
            Split sp = splitamount(b);
            additem(s, ev, t, sp.code, -amountvalue(sp));
        }
    }
    // A job written without a duration would leave its slot free and its worker busy
    // for ever; it takes a second instead.
    if (s.tasktime[slot] <= 0) s.tasktime[slot] = 1;
    s.taskjob[slot] = tempjob;
    s.taskplot[slot] = t;
    return TakeResult::Started;
}

void expose(GameState& s, Rng& rng, GameEvents& ev, int t, int tempa, int tempb) {
    if (tempa < 1 || tempa > 10 || tempb < 1 || tempb > 10) return;
    if (hasfault(s, BlackLung) && rng.d(10) == 1) return;
    TileCode& c = s.dirt[t][tempa][tempb];
    if (c.hidden()) {
        c = c.revealed();
        ev.redraw(Redraw::Tile, t, tempa, tempb);
    }
}

namespace {

/// One task being finished: finishjob reads its reward string bracket by bracket, and
/// each step of that reading is a member here.
class Finishing {
public:
    Finishing(GameState& s, Rng& rng, GameEvents& ev, int t)
        : s(s), rng(rng), ev(ev), t(t), P(s.taskplot[t]), X(s.taskx[t]), Y(s.tasky[t]), J(s.taskjob[t]),
          name(s.job[J]), cowjob(name == "Milk the dairy cow" || name == "Feed the dairy cow"), R(s.gives[J]) {
        out.slot = t;
    }

    /// Reads the whole reward: what was done, with the sentence to speak.
    Finished run() {
        // R may grow while it is read (a fault can append a bracket), so it is read
        // through a copy of what is left each time.
        while (!R.empty()) {
            const std::string bracket = nextbracket(R);
            if (readbracket(bracket)) return std::move(out);
        }
        return finish();
    }

private:
    GameState& s;
    Rng& rng;
    GameEvents& ev;
    const int t, P, X, Y, J;
    const std::string& name;
    const bool cowjob;
    std::string R;
    std::vector<std::string> gained, kept, lost;
    Finished out;

    std::string entry(std::string_view code, double a) { return numbertext(a) + " " + itemname(code, a, ev); }

    std::string place() const {
        return X != 0 ? saycoords(X) + " " + std::to_string(Y) + ".  " + s.completed[J] : s.completed[J];
    }

    /// One bracket, its chance first ("75%T=0"), then its parts joined by "+". True when
    /// the task ended inside it (its worker went to help another task).
    bool readbracket(std::string_view B) {
        double p = 100;
        if (size_t pc = B.find('%'); pc != std::string_view::npos) {
            p = val(B.substr(0, pc));
            B.remove_prefix(pc + 1);
        }
        if (hasperk(s, ProspectorJoe) && B.find('+') == std::string_view::npos && splitamount(B).code == "G.DUST")
            p = 2 * p;
        if (p < 100 && rng.d(100) > p) {
            missed(B);
            return false;
        }
        std::string_view parts = B;
        while (true) {
            const size_t plus = parts.find('+');
            std::string S(parts.substr(0, plus));
            const double a = amountof(S);
            if (a != 0 && readpart(S, a)) return true;
            if (plus == std::string_view::npos) return false;
            parts.remove_prefix(plus + 1);
        }
    }

    /// A bracket whose chance failed: every item of it that was to be given back is
    /// reported lost by its own name, chains included.
    void missed(std::string_view rest) {
        while (!rest.empty()) {
            size_t plus = rest.find('+');
            std::string_view part = rest.substr(0, plus);
            rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
            if (startswith(part, "*")) {
                std::string_view code = splitamount(part.substr(1)).code;
                lost.push_back(itemname(code, 1, ev));
            }
        }
    }

    /// Takes the amount off a part ("ROCKx3-5" leaves "ROCK"): 1 when none is written,
    /// "n3" is -3, a range is rolled.
    double amountof(std::string& S) {
        double a = 1;
        if (size_t x = S.find('x'); x != std::string::npos) {
            std::string amount = S.substr(x + 1);
            S.resize(x);
            size_t dash = amount.find('-', 1);
            if (!amount.empty() && amount[0] == 'n') {
                a = -val(std::string_view(amount).substr(1));
            } else if (dash != std::string::npos) {
                double lo = val(amount), hi = val(std::string_view(amount).substr(dash + 1));
                a = lo + std::floor((hi - lo + 1) * rng.rnd());
            } else {
                a = val(amount);
            }
        }
        return a;
    }

    /// One part with a non-zero amount. True when the task ended here.
    bool readpart(std::string& S, double a) {
        if (hasfault(s, FrackingBigStick) && name == "Collect sticks" && rng.d(100) <= 5) R += "[T=0]";
        // With the perk the cow cannot die: such a part does nothing at all.
        if (hasperk(s, Kamadhenu) && cowjob && (S == "T=0" || S == "R.STEAK" || S == "HIDE")) return false;
        if (startswith(S, "T=")) {
            surface(S);
        } else if (startswith(S, "D=")) {
            underground(S);
        } else {
            bonuses(S, a);
            pickrandom(S);
            if ((S == "REVEAL" || S == "GROW") && a > 0) ev.gained(S, a);
            if (S == "REVEAL") {
                reveal();
            } else if (S == "GROW") {
                grow(a);
            } else if (S == "HELP") {
                help();
                return true;
            } else {
                giveitem(S, a);
            }
        }
        return false;
    }

    /// "T=code": the surface tile changes.
    void surface(std::string_view S) {
        TileCode v = TileCode::of(val(S.substr(2)));
        TileCode& here = s.tile[P][X][Y];
        if (here.whole() == 2 && v.whole() != 2) s.treescleared[P] += 1;
        if (hasfault(s, TouchOfDeath) && v.tenths == 0 && rng.d(100) == 1) v = tiles::wasteland;
        here = v;
        ev.redraw(Redraw::Tile, P, X, Y);
        out.terrain = true;
    }

    /// "D=code": the underground tile changes; a dug tunnel shows its neighbours.
    void underground(std::string_view S) {
        TileCode v = TileCode::of(val(S.substr(2)));
        s.dirt[P][X][Y] = v;
        if (v.tenths == 20 || v.tenths == 30) {
            expose(s, rng, ev, P, X, Y);
            expose(s, rng, ev, P, X - 1, Y);
            expose(s, rng, ev, P, X + 1, Y);
            expose(s, rng, ev, P, X, Y - 1);
            expose(s, rng, ev, P, X, Y + 1);
            if (hasperk(s, DowserMania)) {
                int dx = rng.d(10);
                int dy = rng.d(10);
                expose(s, rng, ev, P, dx, dy);
            }
        }
        ev.redraw(Redraw::Tile, P, X, Y);
        out.terrain = true;
    }

    /// What the perks and faults change in an item part.
    void bonuses(std::string& S, double& a) {
        if (hasperk(s, Typo)) {
            if (S == "FLOWERS" && rng.d(100) == 1) S = "FLOUR";
            if (S == "BARLEY" && rng.d(100) == 1) S = "BARREL";
        }
        if (hasperk(s, NightAtTheMuseum) && S == "WAX" && rng.d(5) == 1) a += 1;
        if (hasperk(s, HomeImprovement) && name == "Construct a house" && S == "MAXPOP" && rng.d(5) == 1) a += 1;
        if (hasperk(s, LongBackHair) && S == "TWINE" && rng.d(10) == 1) a += 1;
        if (hasperk(s, EscapeAlcatraz) && S == "ROCK" && rng.d(5) == 1) a += 1;
        if (hasperk(s, DiamondInTheRough) && S == "DIAMOND" && rng.d(5) == 1) a += 1;
        if (hasperk(s, Pandora) && S == "LOG" && a > 0) a += 1;
        if (hasfault(s, HairyBeaver) && name == "Chop firewood" && S == "FIREWOOD") a -= 1;
        if (name == "Impregnate one of the human slaves" && S == "SLAVE") {
            if (hasfault(s, ShakenBaby) && rng.d(100) <= 5) a = 0;
            if (hasperk(s, WrappingPaper) && rng.d(100) <= 10) a = 2;
        }
    }

    /// "RANDOMFOOD", "RANDOMCASH" and "RANDOMLIVE" become one item of their kind.
    void pickrandom(std::string& S) {
        if (samecode(S, "RANDOMFOOD")) {
            static const char* const food[] = {"APPLE", "POTATO", "CORN"};
            S = food[rng.d(3) - 1];
        } else if (samecode(S, "RANDOMCASH")) {
            static const char* const cash[] = {"C.SEED", "H.SEED", "OLIVES", "BARLEY",
                                               "GRAPES", "BEET",   "FLOWERS", "WHEAT"};
            S = cash[rng.d(8) - 1];
        } else if (samecode(S, "RANDOMLIVE")) {
            static const char* const live[] = {"EGG", "CALF", "HORSE", "LAMB"};
            S = live[rng.d(4) - 1];
        }
    }

    /// "REVEAL": the underground around the tile shows.
    void reveal() {
        for (int i = X - 1; i <= X + 1; ++i)
            for (int j = Y - 1; j <= Y + 1; ++j) expose(s, rng, ev, P, i, j);
        expose(s, rng, ev, P, X - 2, Y);
        expose(s, rng, ev, P, X + 2, Y);
        expose(s, rng, ev, P, X, Y - 2);
        expose(s, rng, ev, P, X, Y + 2);
    }

    /// "GROWxa": the crop on the tile grows a stages, at most to ripe.
    void grow(double a) {
        TileCode& here = s.tile[P][X][Y];
        here.tenths += int(std::lround(a));
        if (here.stage() > 3) here = TileCode{here.whole() * 10 + 3};
        ev.redraw(Redraw::Tile, P, X, Y);
        out.terrain = true;
    }

    /// "HELP": the worker joins the longest other task on the plot and shares it. The
    /// task ends here, its sentence only the place and the completion text.
    void help() {
        ev.makesound("/sounds/finish/" + s.finishsound[J] + ".wav", 0, 0);
        out.text = place();
        out.helped = true;
        int other = longesttask(s, [&](int i) { return i != t && s.taskplot[i] == P; });
        int assisting = findjob(s, "Assisting someone in need");
        if (other != 0 && assisting != 0) {
            const int L = s.tasktime[other];
            s.taskjob[t] = assisting;
            s.tasktime[t] = L / 2 + 1;
            // A task must never stand at 0 unfinished: it would hold its worker for ever.
            s.tasktime[other] = L / 2 > 0 ? L / 2 : 1;
        } else {
            s.freeworkers[P] += 1;
        }
    }

    /// An item (or a counter such as "COIN" or "SPEED") given; "*CODE" is a tool kept.
    void giveitem(std::string& S, double a) {
        if (S == "SPEED") {
            for (int i = 1; i <= s.tasks; ++i)
                if (i != t && s.taskplot[i] == P && s.tasktime[i] > 0)
                    s.tasktime[i] = std::max(1, s.tasktime[i] - int(std::lround(a)));
            out.sped = true;
            out.speedup += a;
        }
        if (!S.empty() && S[0] == '*') {
            S.erase(0, 1);
            if (a > 0) kept.push_back(entry(S, a));
        } else if (a > 0) {
            gained.push_back(entry(S, a));
            out.gained.push_back({S, a});
            ev.gained(S, a);
        }
        additem(s, ev, P, S, a);
    }

    /// The worker comes home; the sentence names the place and what came of the task.
    Finished finish() {
        std::string summary;
        if (!gained.empty()) summary += "  You have gained " + joinlist(gained);
        if (!kept.empty()) summary += "  You were able to keep " + joinlist(kept);
        if (!lost.empty()) summary += "  You didn't get back " + joinlist(lost);
        if (out.terrain) summary += "  The terrain has been changed.";

        s.freeworkers[P] += 1;
        ev.makesound("/sounds/finish/" + s.finishsound[J] + ".wav", 0, 0);
        out.text = place() + summary;
        return std::move(out);
    }
};

} // namespace

Finished finishjob(GameState& s, Rng& rng, GameEvents& ev, int t) { return Finishing(s, rng, ev, t).run(); }

std::ostream& operator<<(std::ostream& os, const Finished& f) { return os << f.text; }

void perform(GameState& s, const std::string& tempm2, double temp) {
    if (samecode(tempm2, "HELP")) {
        int i = longesttask(s, [](int) { return true; });
        if (i != 0) s.tasktime[i] = s.tasktime[i] / 2;
    } else if (samecode(tempm2, "SPEED")) {
        // Worked out wide: the seconds come from the server, and a wild number must
        // neither overflow nor leave a running task at 0 or below.
        const double cut = std::isfinite(temp) ? std::round(temp) : 0;
        for (int i = 1; i <= s.tasks; ++i)
            if (s.tasktime[i] > 0)
                s.tasktime[i] = int(std::clamp(double(s.tasktime[i]) - cut, 1.0, double(std::numeric_limits<int>::max())));
    }
}

} // namespace tw
