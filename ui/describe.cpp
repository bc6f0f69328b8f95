// Spoken descriptions of places, times, requirements and rewards.

#include "ui/describe.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "presentation/names/itemname.h"
#include "presentation/names/tiletype.h"

namespace tw {
namespace {

// A number as the game prints it: whole numbers without a point, others as short as
// they go ("0.5", "1.25", "-3").
std::string numtext(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The leading-number rule of the job strings: digits with at most one point, stopping at
// the first other character ("2-3" is 2, "" is 0).
double leadingnumber(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double value = 0, place = 1;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (point) value += (c - '0') * (place /= 10);
            else value = value * 10 + (c - '0');
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

// Takes the first bracket off `tempm` and returns its body. A string with no "]" left
// is a fault of the job table; it is used up whole so no caller can loop on it.
std::string takebracket(std::string& tempm) {
    size_t p = tempm.find(']');
    if (p == std::string::npos) {
        std::string body = tempm.empty() ? std::string() : tempm.substr(1);
        tempm.clear();
        return body;
    }
    std::string body = p == 0 ? std::string() : tempm.substr(1, p - 1);
    tempm.erase(0, p + 1);
    return body;
}

bool startswith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool sameword(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// How many of `code` plot `t` has, read the way the job rules read it, without the
// side effect of clearing a negative row (a description never changes the game).
double heldamount(const GameState& s, int t, std::string_view code) {
    if (t < 1 || size_t(t) >= s.energy.size()) return 0;
    const size_t p = size_t(t);
    if (sameword(code, "POPROOM") && s.workers[p] < s.maxworkers[p]) return 1;
    if (sameword(code, "WORKER") && s.freeworkers[p] >= 2) return 1;
    if (sameword(code, "COIN")) {
        int owner = s.plotowner[p];
        return owner >= 0 && size_t(owner) < s.coins.size() ? s.coins[size_t(owner)] : 0;
    }
    if (sameword(code, "ONLINE")) return s.connected != 0 ? 1 : 0;
    if (sameword(code, "OFFLINE")) return s.connected == 0 ? 1 : 0;
    if (sameword(code, "ENERGY")) return s.energy[p];
    for (int i = 1; i <= s.items && size_t(i) < s.itemcode.size(); ++i)
        if (s.itemplot[size_t(i)] == t && sameword(s.itemcode[size_t(i)], code))
            return s.itemamount[size_t(i)] < 0 ? 0 : s.itemamount[size_t(i)];
    return 0;
}

// An amount text of a requirement or a reward: "n3" is -3, otherwise the leading number.
double amountof(std::string_view text) {
    if (startswith(text, "n")) return -leadingnumber(text.substr(1));
    return leadingnumber(text);
}

// Joins the entries as "a, b and c.": the last one ends with a full stop.
std::string joinlist(const std::vector<std::string>& entries) {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        text += entries[i];
        if (i + 1 == entries.size()) text += ".";
        else if (i + 2 == entries.size()) text += " and ";
        else text += ", ";
    }
    return text;
}

constexpr std::array<std::string_view, 20> ordinals{
    "first",     "second",     "third",      "fourth",     "fifth",     "sixth",    "seventh",
    "eighth",    "ninth",      "tenth",      "eleventh",   "twelfth",   "thirteenth", "fourteenth",
    "fifteenth", "sixteenth",  "seventeenth", "eighteenth", "nineteenth", "twentieth"};
constexpr std::array<std::string_view, 5> tens{"twenty", "thirty", "forty", "fifty", ""};
constexpr std::array<std::string_view, 5> tenths{"twentieth", "thirtieth", "fortieth", "fiftieth", ""};

} // namespace

std::string sayplace(int temp) {
    if (temp < 1 || temp > 50) return {};
    if (temp <= 20) return std::string(ordinals[size_t(temp - 1)]);
    size_t ten = size_t(temp / 10 - 2);
    int unit = temp % 10;
    if (unit == 0) return std::string(tenths[ten]);
    return std::string(tens[ten]) + "-" + std::string(ordinals[size_t(unit - 1)]);
}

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
    if (h >= 1) text += numtext(h) + "h ";
    if (m >= 1) text += numtext(m) + "m ";
    if (t >= 1) text += numtext(t) + "s";
    return text;
}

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

std::string sayrequirements(const GameState& s, std::string_view tempmrequires) {
    const std::string start = "This job requires ";
    std::string text = start;
    bool timed = false;
    double minutes = 0;
    std::string rest(tempmrequires);
    while (!rest.empty()) {
        std::string piece = takebracket(rest);
        if (startswith(piece, "STAGE=")) continue;
        if (startswith(piece, "TIMEx")) {
            timed = true;
            minutes = leadingnumber(std::string_view(piece).substr(5));
        } else if (startswith(piece, "T=")) {
            std::vector<std::string> names;
            std::string_view codes = std::string_view(piece).substr(2);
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
            text += "underground terrain of " + tilename(tilecodeof(std::string_view(piece).substr(2)), 2) + ", ";
        } else {
            std::string code = piece;
            double amount = 1;
            if (size_t x = piece.find('x'); x != std::string::npos) {
                code = piece.substr(0, x);
                amount = amountof(std::string_view(piece).substr(x + 1));
            }
            double have = heldamount(s, s.curplot, code);
            text += numtext(amount) + " " + itemname(code, amount);
            if (have < amount) text += "(need " + numtext(amount - have) + ")";
            text += ", ";
        }
    }
    if (text == start) text = "This job requires nothing";
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ", ") == 0) text.resize(text.size() - 2);
    text += ".  It will take ";
    if (timed) {
        // Job times are whole seconds; the small allowance keeps 0.05 minutes at 3 seconds.
        text += durationwords(static_cast<long long>(std::floor(minutes * 60 + 1e-6)));
    } else {
        text += "no time ";
    }
    return text + "to complete.";
}

std::string saygives(std::string_view tempmgives) {
    std::vector<std::string> gained, kept;
    bool terrain = false;
    std::string rest(tempmgives);
    while (!rest.empty()) {
        std::string piece = takebracket(rest);
        double chance = 100;
        if (size_t pc = piece.find('%'); pc != std::string::npos) {
            chance = leadingnumber(std::string_view(piece).substr(0, pc));
            piece.erase(0, pc + 1);
        }
        std::string_view parts = piece;
        for (bool more = true; more;) {
            size_t plus = parts.find('+');
            std::string_view part = parts.substr(0, plus);
            more = plus != std::string_view::npos;
            if (more) parts.remove_prefix(plus + 1);

            std::string code(part);
            double amount = 1;
            std::string amounttext = "1";
            bool ranged = false;
            if (size_t x = part.find('x'); x != std::string_view::npos) {
                code = std::string(part.substr(0, x));
                std::string_view a = part.substr(x + 1);
                size_t dash = a.find('-');
                if (!startswith(a, "n") && dash != std::string_view::npos) {
                    // A range is never "one of", so its name is the plural.
                    amount = 2;
                    ranged = true;
                    amounttext = "between " + numtext(leadingnumber(a.substr(0, dash))) + " and " +
                                 numtext(leadingnumber(a.substr(dash + 1)));
                } else {
                    amount = amountof(a);
                    if (amount == 0) continue;
                    amounttext = numtext(amount);
                }
            }
            if (startswith(code, "T=") || startswith(code, "D=")) {
                terrain = true;
            } else if (startswith(code, "*")) {
                code.erase(0, 1);
                std::string entry = amounttext + " " + itemname(code, amount);
                if (chance != 100) entry += "(" + numtext(chance) + "%)";
                kept.push_back(entry);
            } else {
                std::string entry;
                if (chance != 100) entry = numtext(chance) + "% to get ";
                if (code == "LOSTPOP" && !ranged) entry += numtext(-amount);
                else entry += amounttext;
                entry += " " + itemname(code, amount);
                gained.push_back(entry);
            }
        }
    }
    std::string text;
    if (!gained.empty()) text += "You will gain " + joinlist(gained) + "  ";
    if (!kept.empty()) text += "You will keep " + joinlist(kept) + "  ";
    if (terrain) text += "The terrain will be changed.";
    return text;
}

} // namespace tw
