// The decisions and sentences of the job, inventory and energy menus.

#include "ui/jobtexts.h"

#include "game/joblang.h"
#include "ui/describe.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

namespace tw {

bool buildingjob(std::string_view gives) {
    // Only the exact brackets "[T=5]" and "[T=30]" to "[T=50]" count: "[T=32]" gives true,
    // "[T=51]" false.
    if (gives.find("[T=5]") != std::string_view::npos) return true;
    for (int k = 30; k <= 50; ++k)
        if (gives.find("[T=" + std::to_string(k) + "]") != std::string_view::npos) return true;
    return false;
}

std::string tasktext(std::string_view jobname, long long seconds) {
    // durationwords ends in a blank, so 65 seconds gives "Name, 1 minutes 5 seconds remaining.";
    // zero seconds gives "Name, remaining."
    return std::string(jobname) + ", " + durationwords(seconds) + "remaining.";
}

std::string plotnameproblem(std::string_view name) {
    // The same characters, in the same order, as the nickname rules refuse.
    static constexpr std::string_view punctuation = ",.?!/\\|@#$%^&*()-=+[]{}<>:;'`~";
    static_assert(punctuation.size() == 30);
    // The checks run in order and the first failure is returned, so "ab\n" reports the control
    // character and not the length.
    if (name.empty()) return "Canceled.";
    // Checked as nicknames are: no control character at all, LF and tab included.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return "Plot names may not contain a return character.";
    if (name.find('_') != std::string_view::npos) return "Plot names may not contain an underscore.";
    if (name.find('"') != std::string_view::npos) return "Plot names may not contain quotes.";
    // The length is counted in bytes, so a multibyte character counts more than once.
    if (name.size() < 5 || name.size() > 12) return "Plot names must be between 5 and 12 characters long.";
    if (name.find(' ') != std::string_view::npos) return "Plot names may not contain spaces.";
    for (char c : punctuation)
        if (name.find(c) != std::string_view::npos) return "Plot names may not contain punctuation.";
    return "";
}

namespace {

// Calls `kept(code, amount)` for every tool the running tasks of plot t will hand back:
// each "*CODE" or "*CODExN" part of their reward strings, chance or not.
template <class F> void eachkepttool(const GameState& s, int t, F kept) {
    // Bounded by both the task count and the vector size, so a count larger than the storage reads
    // nothing past the end.
    for (int i = 1; i <= s.tasks && i < int(s.tasktime.size()); ++i) {
        if (s.tasktime[size_t(i)] <= 0 || s.taskplot[size_t(i)] != t) continue;
        const int j = s.taskjob[size_t(i)];
        // A task whose job number has no reward string is skipped.
        if (j < 1 || j >= int(s.gives.size())) continue;
        // Each part of each bracket on its own, so that "*NET" is not found in "*NETS".
        std::string_view rest = s.gives[size_t(j)];
        while (!rest.empty()) {
            std::string_view body = nextbracket(rest);
            size_t pct = body.find('%');
            // The chance prefix is dropped: a tool is counted as coming back whether or not the
            // chance comes up.
            if (pct != std::string_view::npos) body.remove_prefix(pct + 1);
            while (!body.empty()) {
                size_t plus = body.find('+');
                std::string_view part = body.substr(0, plus);
                body = plus == std::string_view::npos ? std::string_view() : body.substr(plus + 1);
                // Empty parts, as between "++" or after a trailing '+', are skipped along with
                // every part not starting with '*'.
                if (part.empty() || part.front() != '*') continue;
                Split sp = splitamount(part.substr(1));
                double a = amountvalue(sp);
                // The amount is truncated to an int, and amounts of zero or below are not
                // reported.
                if (a > 0) kept(sp.code, int(a));
            }
        }
    }
}

} // namespace

int toolsinuse(const GameState& s, int t, std::string_view code) {
    int count = 0;
    // An empty code matches nothing, so it returns 0 without walking the tasks.
    if (code.empty()) return 0;
    eachkepttool(s, t, [&](std::string_view c, int a) {
        if (c == code) count += a;
    });
    return count;
}

std::map<std::string, int, std::less<>> toolsout(const GameState& s, int t) {
    // The transparent comparator lets callers look up a code by string_view; amounts of the same
    // code from several tasks are summed.
    std::map<std::string, int, std::less<>> out;
    eachkepttool(s, t, [&](std::string_view c, int a) { out[std::string(c)] += a; });
    return out;
}

namespace {

// A number as the inventory says it: whole amounts without a point.
std::string amounttext(double v) {
    // Whole values print without a point; the 1e15 bound keeps the cast within long long range.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    // to_string gives six decimals, so 2.5 becomes "2.500000" and the trimming leaves "2.5".
    std::string t = std::to_string(v);
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}

} // namespace

std::string inventorytext(const std::string& name, double amount, int inuse) {
    std::string text = name + ", " + amounttext(amount);
    // An inuse count of zero or below adds nothing.
    if (inuse == 1) text += ".  Currently 1 is being used on a job.";
    else if (inuse > 1) text += ".  Currently " + std::to_string(inuse) + " are being used on jobs.";
    return text;
}

long long eatamount(std::string_view answer, double held) {
    while (!answer.empty() && (answer.front() == ' ' || answer.front() == '\t')) answer.remove_prefix(1);
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\t')) answer.remove_suffix(1);
    if (answer.empty()) return 0;
    // A plain decimal number: an optional sign, digits, at most one point.
    size_t i = 0;
    // A sign alone has no digits and gives 0; "1e3" and "3,0" give 0 because only digits and one
    // point pass.
    if (answer[i] == '+' || answer[i] == '-') ++i;
    bool digits = false, point = false;
    for (; i < answer.size(); ++i) {
        char c = answer[i];
        if (c >= '0' && c <= '9') digits = true;
        else if (c == '.' && !point) point = true;
        else return 0;
    }
    if (!digits) return 0;
    // "3.9" becomes 3, "0.5" becomes 0, and both zero and more than held are refused with 0.
    const double v = std::trunc(std::strtod(std::string(answer).c_str(), nullptr));
    if (v < 1 || v > held) return 0;
    return static_cast<long long>(v);
}

namespace {

// A list is chosen by key and layer together, so 'G' names one list on layer 1 and another on
// layer 2.
constexpr std::array<InterestList, 10> interestlists{{
    {'W', 1, "/sounds/Menu/PWater.wav", "Water tiles"},
    {'A', 1, "/sounds/Menu/PAppletrees.wav", "Apple trees"},
    {'H', 1, "/sounds/Menu/PBeehives.wav", "Bee hives"},
    {'B', 1, "/sounds/Menu/PBuildings.wav", "Buildings"},
    {'R', 1, "/sounds/Menu/PHarvest.wav", "Ready to harvest"},
    {'L', 1, "/sounds/Menu/PLivestock.wav", "Livestock"},
    {'D', 1, "/sounds/Menu/PDefenses.wav", "Defenses"},
    {'G', 1, "/sounds/Menu/PGoblins.wav", "Goblins"},
    {'O', 2, "/sounds/Menu/Pores.wav", "Ores"},
    {'G', 2, "/sounds/Menu/Pgems.wav", "Gems"},
}};

bool oneof(int v, std::initializer_list<int> set) {
    for (int s : set)
        if (v == s) return true;
    return false;
}

} // namespace

const InterestList* interestfor(int KeyCode, int layer) {
    // The first list matching both key and layer is returned; nullptr when that key has no list on
    // that layer.
    for (const InterestList& l : interestlists)
        if (l.key == KeyCode && l.layer == layer) return &l;
    return nullptr;
}

bool interesting(const GameState& s, const InterestList& list, int t, int x, int y) {
    // Out-of-range plots or coordinates give false before the tile arrays are indexed.
    if (t < 1 || t >= int(s.tile.size()) || x < 1 || x > 10 || y < 1 || y > 10) return false;
    // Layer 1 reads the surface tiles, any other layer the underground ones.
    const TileCode c = list.layer == 1 ? s.tile[size_t(t)][size_t(x)][size_t(y)] : s.dirt[size_t(t)][size_t(x)][size_t(y)];
    const int w = c.whole();
    switch (list.key) {
    case 'W': return list.layer == 1 && c.tenths == 10;
    case 'A': return w == 4;
    case 'H': return w == 7;
    case 'B': return c.tenths == 50 || (c.tenths >= 300 && c.tenths <= 430);
    case 'R': {
        const std::string text = tilecodetext(c);
        // A tile counts as ready by its tenths value or by a text ending in ".3", then only if no
        // running task holds the same plot, x and y, whatever its layer.
        const bool ready = oneof(c.tenths, {1, 41, 71}) || (text.size() >= 2 && text.ends_with(".3"));
        if (!ready) return false;
        for (int i = 1; i <= s.tasks && i < int(s.tasktime.size()); ++i)
            if (s.tasktime[size_t(i)] > 0 && s.taskplot[size_t(i)] == t && s.taskx[size_t(i)] == x &&
                s.tasky[size_t(i)] == y)
                return false;
        return true;
    }
    case 'L': return oneof(w, {8, 9, 12, 42, 24});
    case 'D': return oneof(c.tenths, {430, 440, 460, 490, 500});
    // The same key tests the surface by tenths and the underground by a range of whole values.
    case 'G': return list.layer == 1 ? c.tenths == 150 : (w >= 10 && w <= 14);
    case 'O': return oneof(w, {6, 7, 8, 9, 17});
    }
    return false;
}

} // namespace tw
