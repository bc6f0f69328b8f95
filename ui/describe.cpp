// Spoken descriptions of places, times, requirements and rewards.

#include "ui/describe.h"

#include <array>
#include <cmath>
#include <vector>

#include "game/items.h"
#include "game/joblang.h"
#include "game/rules.h"
#include "game/names/itemname.h"
#include "game/names/tiletype.h"

namespace tw {
namespace {

// substr never asks for more than s holds, so a prefix longer than s compares a shorter string and
// gives false instead of throwing.
bool startswith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Joins the entries as "a, b and c.": the last one ends with a full stop.
std::string saylist(const std::vector<std::string>& entries) {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        text += entries[i];
        // The last entry takes the full stop, the one before it " and ", all earlier ones a comma;
        // one entry gives "a.", an empty list gives "".
        if (i + 1 == entries.size()) text += ".";
        else if (i + 2 == entries.size()) text += " and ";
        else text += ", ";
    }
    return text;
}

// Indexed by place minus one for 1 to 20, and by the ones digit minus one for the hyphenated
// places above twenty.
constexpr std::array<std::string_view, 20> ordinals{
    "first",     "second",     "third",      "fourth",     "fifth",     "sixth",    "seventh",
    "eighth",    "ninth",      "tenth",      "eleventh",   "twelfth",   "thirteenth", "fourteenth",
    "fifteenth", "sixteenth",  "seventeenth", "eighteenth", "nineteenth", "twentieth"};
// Both arrays are indexed by the tens digit minus two: 2 gives "twenty", 5 gives "fifty".
constexpr std::array<std::string_view, 5> tens{"twenty", "thirty", "forty", "fifty", ""};
constexpr std::array<std::string_view, 5> tenths{"twentieth", "thirtieth", "fortieth", "fiftieth", ""};

} // namespace

// 42 gives ten 2 and unit 2, so "forty-second"; 30 has unit 0, so the tenths word "thirtieth"; 0,
// 51 and negatives give "".
std::string sayplace(int temp) {
    if (temp < 1 || temp > 50) return {};
    if (temp <= 20) return std::string(ordinals[size_t(temp - 1)]);
    size_t ten = size_t(temp / 10 - 2);
    int unit = temp % 10;
    if (unit == 0) return std::string(tenths[ten]);
    return std::string(tens[ten]) + "-" + std::string(ordinals[size_t(unit - 1)]);
}

// 3725 gives h 1 and t 125, then m 2 and t 5, so "1h 2m 5s"; a remainder below one second is
// dropped, which leaves the trailing blank after "m" or "h".
std::string saytime2(double temp) {
    double t = temp, h = 0, m = 0;
    if (t >= 3600) {
        h = std::floor(t / 3600);
        t -= 3600 * h;
    }
    if (t >= 60) {
        m = std::floor(t / 60);
        t -= 60 * m;
    }
    std::string text;
    if (h >= 1) text += numbertext(h) + "h ";
    if (m >= 1) text += numbertext(m) + "m ";
    if (t >= 1) text += numbertext(t) + "s";
    return text;
}

// Integer division and remainder: 3725 gives "1 hours 2 minutes 5 seconds "; zero or a negative
// count passes no test and gives "".
std::string durationwords(long long seconds) {
    std::string text;
    if (seconds >= 3600) {
        text += std::to_string(seconds / 3600) + " hours ";
        seconds %= 3600;
    }
    if (seconds >= 60) {
        text += std::to_string(seconds / 60) + " minutes ";
        seconds %= 60;
    }
    if (seconds > 0) text += std::to_string(seconds) + " seconds ";
    return text;
}

// Each call to nextbracket takes the next bracketed piece off rest; the piece's prefix picks
// terrain, underground terrain, time or an item.
std::string sayrequirements(GameState& s, std::string_view tempmrequires, GameEvents& ev) {
    const std::string start = "This job requires ";
    std::string text = start;
    bool timed = false;
    double minutes = 0;
    std::string_view rest = tempmrequires;
    while (!rest.empty()) {
        std::string_view piece = nextbracket(rest);
        // Stage markers add nothing to the sentence.
        if (startswith(piece, "STAGE=")) continue;
        if (startswith(piece, "TIMEx")) {
            timed = true;
            // The number after the five characters "TIMEx" is read as minutes; a later time piece
            // overwrites an earlier one.
            minutes = val(piece.substr(5));
        } else if (startswith(piece, "T=")) {
            std::vector<std::string> names;
            std::string_view codes = piece.substr(2);
            // At most three '/'-separated codes are named, and any beyond the third are ignored:
            // "T=a/b" gives "terrain of either A or B".
            while (names.size() < 3) {
                size_t slash = codes.find('/');
                names.push_back(tilename(tilecodeof(codes.substr(0, slash)), 1));
                if (slash == std::string_view::npos) break;
                codes.remove_prefix(slash + 1);
            }
            if (names.size() == 1) text += "terrain of " + names[0] + ", ";
            else if (names.size() == 2) text += "terrain of either " + names[0] + " or " + names[1] + ", ";
            else text += "terrain of either " + names[0] + ", " + names[1] + " or " + names[2] + ", ";
        } else if (startswith(piece, "D=")) {
            text += "underground terrain of " + tilename(tilecodeof(piece.substr(2)), 2) + ", ";
        } else {
            // What is held is compared with what is needed, and the shortfall follows the name
            // directly, with no blank before the parenthesis.
            Split item = splitamount(piece);
            double amount = amountvalue(item);
            double have = hasitem(s, s.curplot, item.code);
            text += numbertext(amount) + " " + itemname(item.code, amount, ev);
            if (have < amount) text += "(need " + numbertext(amount - have) + ")";
            text += ", ";
        }
    }
    // Text still equal to the opening means no piece added anything; the trailing ", " left by the
    // last piece is cut either way.
    if (text == start) text = "This job requires nothing";
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ", ") == 0) text.resize(text.size() - 2);
    text += ".  It will take ";
    if (timed) {
        text += durationwords(taskseconds(minutes));
    } else {
        // The trailing blank matches the one durationwords leaves, so both cases read "... to
        // complete."
        text += "no time ";
    }
    return text + "to complete.";
}

std::string saygives(std::string_view tempmgives, GameEvents& ev) {
    std::vector<std::string> gained, kept;
    bool terrain = false;
    std::string_view rest = tempmgives;
    while (!rest.empty()) {
        std::string_view parts = nextbracket(rest);
        double chance = 100;
        // A leading "N%" chance applies to every '+'-joined part of that bracket.
        if (size_t pc = parts.find('%'); pc != std::string_view::npos) {
            chance = val(parts.substr(0, pc));
            parts.remove_prefix(pc + 1);
        }
        for (bool more = true; more;) {
            size_t plus = parts.find('+');
            std::string_view part = parts.substr(0, plus);
            more = plus != std::string_view::npos;
            if (more) parts.remove_prefix(plus + 1);

            Split item = splitamount(part);
            std::string code(item.code);
            double amount = amountvalue(item);
            std::string amounttext;
            bool ranged = false;
            // An amount with a dash that does not start with "n" is spoken as a range; the amount
            // 2 only chooses the plural name.
            if (size_t dash = item.amount.find('-');
                item.hasamount && !startswith(item.amount, "n") && dash != std::string_view::npos) {
                // A range is never "one of", so its name is the plural.
                amount = 2;
                ranged = true;
                amounttext = "between " + numbertext(val(item.amount.substr(0, dash))) + " and " +
                             numbertext(val(item.amount.substr(dash + 1)));
            } else {
                // A zero amount drops the part; parts has already been advanced, so the loop goes
                // on with the next part.
                if (amount == 0) continue;
                amounttext = numbertext(amount);
            }
            // Terrain changes are not listed one by one; they give a single closing sentence.
            if (startswith(code, "T=") || startswith(code, "D=")) {
                terrain = true;
            } else if (startswith(code, "*")) {
                code.erase(0, 1);
                std::string entry = amounttext + " " + itemname(code, amount, ev);
                if (chance != 100) entry += "(" + numbertext(chance) + "%)";
                kept.push_back(entry);
            } else {
                std::string entry;
                if (chance != 100) entry = numbertext(chance) + "% to get ";
                // The lost-population amount is spoken negated; a range is spoken as written.
                if (code == "LOSTPOP" && !ranged) entry += numbertext(-amount);
                else entry += amounttext;
                entry += " " + itemname(code, amount, ev);
                gained.push_back(entry);
            }
        }
    }
    std::string text;
    // Each sentence ends with two blanks; with nothing gained, kept or changed the result is "".
    if (!gained.empty()) text += "You will gain " + saylist(gained) + "  ";
    if (!kept.empty()) text += "You will keep " + saylist(kept) + "  ";
    if (terrain) text += "The terrain will be changed.";
    return text;
}

std::string sayrequirements(GameState& s, std::string_view tempmrequires) {
    // Each call builds its own GameEvents and discards it afterwards, so whatever itemname reports
    // goes nowhere else.
    GameEvents quiet;
    return sayrequirements(s, tempmrequires, quiet);
}

std::string saygives(std::string_view tempmgives) {
    GameEvents quiet;
    return saygives(tempmgives, quiet);
}

} // namespace tw
