/*
 * Reads job strings without keeping any state. val is the number rule the other readers build on,
 * nextbracket takes off one bracket at a time, and splitamount and amountvalue read a code with
 * its amount. The stage, tile-code and terrain helpers answer what a requirement string asks, and
 * the views returned point into the text passed in.
 */
#include "game/joblang.h"

#include "game/numtext.h"

#include <charconv>
#include <cmath>

namespace tw {

// Example: "  -4.1x" skips the blanks, takes the sign, reads "4.1" and stops at "x", which gives
// -4.1. A "-" or "." with no digits gives 0.
double val(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    double sign = 1;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-') sign = -1;
        ++i;
    }
    size_t begin = i;
    bool point = false, digits = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    // Read correctly rounded and whatever the locale: "4.1" is the double nearest 4.1.
    double v = 0;
    readdouble(text.substr(begin, i - begin), v);
    return sign * v;
}

std::string_view nextbracket(std::string_view& tempm) {
    // Brackets are short: a plain loop beats a library search here.
    size_t p = 0;
    while (p < tempm.size() && tempm[p] != ']') ++p;
    if (p == tempm.size()) p = std::string_view::npos;
    if (p == std::string_view::npos) {
        // Without a closing "]", the first character is dropped as the "[" and everything after it
        // becomes the body.
        std::string_view rest = tempm.empty() ? tempm : tempm.substr(1);
        tempm = {};
        return rest;
    }
    // p is 0 only when the string starts with "]". The body is then empty, and only that one
    // character is removed.
    std::string_view body = p == 0 ? std::string_view{} : tempm.substr(1, p - 1);
    tempm.remove_prefix(p + 1);
    return body;
}

std::string nextbracket(std::string& tempm) {
    std::string_view v = tempm;
    std::string body(nextbracket(v));
    tempm = std::string(v);
    return body;
}

Split splitamount(std::string_view body) {
    // Only a lower-case "x" splits the body. Upper-case codes such as "WAX" stay whole, so "WAXx2"
    // gives "WAX" and "2".
    size_t x = body.find('x');
    if (x == std::string_view::npos) return {body, {}, false};
    return {body.substr(0, x), body.substr(x + 1), true};
}

double amountvalue(const Split& s) {
    if (!s.hasamount) return 1;
    if (!s.amount.empty() && s.amount[0] == 'n') return -val(s.amount.substr(1));
    return val(s.amount);
}

bool stagevalue(std::string_view r, double& n) {
    size_t p = std::string_view::npos;
    for (size_t i = 0; i + 6 <= r.size(); ++i)
        if (r[i] == 'S' && r[i + 1] == 'T' && r[i + 2] == 'A' && r[i + 3] == 'G' && r[i + 4] == 'E' && r[i + 5] == '=') {
            p = i;
            break;
        }
    if (p == std::string_view::npos) return false;
    std::string_view rest = r.substr(p + 6);
    // val stops at the first "]" anyway, so "[STAGE=2][T=0]" gives 2.
    n = val(rest.substr(0, rest.find(']')));
    return true;
}

bool stagecheck(const GameState& s, int z) {
    double n = 0;
    return !stagevalue(s.requires_[z], n) || n <= s.stage;
}

TileCode codeof(std::string_view text) {
    // The usual forms, "30" or "4.1", read directly; anything else by the full rule.
    size_t i = 0;
    int32_t tenths = 0;
    while (i < text.size() && i < 6 && text[i] >= '0' && text[i] <= '9') tenths = tenths * 10 + (text[i++] - '0');
    if (i == 0 || (i < text.size() && text[i] >= '0' && text[i] <= '9')) return TileCode::of(val(text));
    tenths *= 10;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && text[i] >= '0' && text[i] <= '9') tenths += text[i++] - '0';
        if (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return TileCode::of(val(text));
    }
    return TileCode{tenths};
}

bool terrainmatch(std::string_view list, TileCode c) {
    for (int n = 0; n < 3; ++n) {
        size_t slash = list.find('/');
        TileCode v = codeof(list.substr(0, slash));
        // Only the first three entries are read, so the 8 in "2/4/6/8" never matches. A listed 0
        // also accepts the code with tenths 1.
        if (v == c || (v.tenths == 0 && c.tenths == 1)) return true;
        if (slash == std::string_view::npos) break;
        list.remove_prefix(slash + 1);
    }
    return false;
}

int taskseconds(double minutes) { return int(std::lround(minutes * 60)); }

bool occupiestile(std::string_view requires_) {
    return requires_.find("[T=") != std::string_view::npos || requires_.find("[D=") != std::string_view::npos;
}

} // namespace tw
