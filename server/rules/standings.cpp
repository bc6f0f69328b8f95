/*
 * Computes weekly standings and donation points, stores standings as tab-separated text and
 * renders them as an HTML page. Week numbers come from floor division of the seconds since
 * firstmonday, so weekbegins(weekof(t)) is the first second of t's week, and a gift's value
 * depends on how far into that week it falls. rank orders players and gives equal scores a shared
 * place, standingstext writes those rows, standingsfrom reads them back, and standingspage puts
 * this week, the online list and last week into one page, escaping every nickname through
 * htmlescape.
 */
#include "server/rules/standings.h"

#include "game/items.h"
#include "game/names/achievements.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace tw::server {

namespace {

// Rounds toward minus infinity rather than toward zero, so times before firstmonday fall in
// negative weeks: -1 / 604800 gives 0 with remainder -1, the signs differ, so q becomes -1.
int64_t floordiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

/// A score as people say it: whole numbers without a decimal point.
std::string scoretext(double score) {
    char b[64];
    if (std::isfinite(score) && score == std::floor(score) && std::fabs(score) < 1e15)
        std::snprintf(b, sizeof b, "%.0f", score);
    else
        std::snprintf(b, sizeof b, "%g", score);
    return b;
}

// gmtime_r is the POSIX reentrant form, so every date is spoken in UTC whatever the server's zone.
std::string datetext(int64_t unixtime) {
    std::time_t t = std::time_t(unixtime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char b[64];
    std::strftime(b, sizeof b, "%A %d %B %Y, %H:%M UTC", &tm);
    return b;
}

void table(std::string& out, const char* caption, const std::vector<Standing>& rows) {
    out += "<table>\n<caption>";
    out += caption;
    out += "</caption>\n<thead><tr><th scope=\"col\">Place</th><th scope=\"col\">Nickname</th>"
           "<th scope=\"col\">Score</th></tr></thead>\n<tbody>\n";
    // Only the nickname is escaped; the place and score are produced by number formatting and hold
    // no markup characters.
    for (const Standing& s : rows)
        out += "<tr><td>" + std::to_string(s.place) + "</td><th scope=\"row\">" + htmlescape(s.nickname) +
               "</th><td>" + scoretext(s.score) + "</td></tr>\n";
    out += "</tbody>\n</table>\n";
}

} // namespace

int64_t weekof(int64_t unixtime) { return floordiv(unixtime - firstmonday, weekseconds); }

int64_t weekbegins(int64_t week) { return firstmonday + week * weekseconds; }

int donationvalue(int64_t unixtime) {
    const int64_t gone = unixtime - weekbegins(weekof(unixtime));
    // The value drops by one for each full valuestep seconds since the week began, and never below
    // leastvalue.
    return int(std::max<int64_t>(leastvalue, startvalue - gone / valuestep));
}

bool donationoffered(int coins) { return coins == 100 || coins == 500 || coins == 1500 || coins == 10000; }

// Only 500, 1500 and 10000 coins carry a bonus; 100 and any amount not offered get none.
int donationbonus(int coins) {
    if (coins == 500) return 3;
    if (coins == 1500 || coins == 10000) return 15;
    return 0;
}

int64_t donationpoints(int coins, int64_t unixtime) {
    if (!donationoffered(coins)) return 0;
    // Amounts not offered earn nothing. For an offered gift, each 100 coins earns the current
    // value, and the bonus is then added once: 1500 coins at value v gives 15 * v + 15.
    return int64_t(coins / 100) * donationvalue(unixtime) + donationbonus(coins);
}

// Place is one more than the number of strictly higher scores, and ties counts the equal scores
// beyond the first. For scores {5, 3, 3, 1} and score 3, the place is 2 and ties is 1.
Place placeof(const std::vector<double>& scores, double score) {
    Place p;
    p.place = 1;
    bool self = false;
    for (double s : scores) {
        if (s > score) ++p.place;
        else if (s == score) {
            // The first equal score is the player's own.
            if (self) ++p.ties;
            self = true;
        }
    }
    return p;
}

std::vector<Standing> rank(std::vector<std::pair<std::string, double>> players, size_t rows) {
    // Only the first `rows` are ordered whole; names are compared in lower case, made once.
    struct Row {
        double score;
        std::string key;
        size_t index;
    };
    std::vector<Row> order;
    order.reserve(players.size());
    // Lower-case keys are built once per player here, so the comparator never allocates.
    for (size_t i = 0; i < players.size(); ++i) order.push_back({players[i].second, lowered(players[i].first), i});
    auto before = [&](const Row& a, const Row& b) {
        if (a.score != b.score) return a.score > b.score;
        // Equal scores order by lower-case name; names equal apart from case then order by their
        // exact bytes, so the order is the same on every run.
        return a.key != b.key ? a.key < b.key : players[a.index].first < players[b.index].first;
    };
    const size_t shown = std::min(rows, order.size());
    std::partial_sort(order.begin(), order.begin() + long(shown), order.end(), before);
    std::vector<Standing> out;
    for (size_t i = 0; i < shown; ++i) {
        const auto& [name, score] = players[order[i].index];
        int place = int(i) + 1;
        // Equal scores share the place of the row above, so places skip after a tie: scores 9, 7,
        // 7, 5 get places 1, 2, 2, 4.
        if (i > 0 && score == out.back().score) place = out.back().place;
        out.push_back({place, name, score});
    }
    return out;
}

std::string standingstext(const std::vector<Standing>& rows) {
    std::string out;
    for (const Standing& s : rows) {
        char score[40];
        // %.17g prints enough digits for strtod in standingsfrom to read back the same double.
        std::snprintf(score, sizeof score, "%.17g", s.score);
        out += std::to_string(s.place) + "\t" + s.nickname + "\t" + score + "\n";
    }
    return out;
}

std::vector<Standing> standingsfrom(std::string_view text, size_t rows) {
    std::vector<Standing> out;
    size_t start = 0;
    while (start < text.size() && out.size() < rows) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        std::string line(text.substr(start, nl - start));
        start = nl + 1;
        // The nickname lies between the first and the last tab; a line with fewer than two tabs is
        // skipped.
        size_t a = line.find('\t'), b = line.rfind('\t');
        if (a == std::string::npos || b == a) continue;
        Standing s;
        s.place = std::atoi(line.c_str());
        s.nickname = line.substr(a + 1, b - a - 1);
        s.score = std::strtod(line.c_str() + b + 1, nullptr);
        // A line whose place reads as 0 or less (including an unreadable place, which atoi gives
        // as 0) or whose score is not finite is dropped. Dropped lines do not count toward `rows`.
        if (s.place < 1 || !std::isfinite(s.score)) continue;
        out.push_back(std::move(s));
    }
    return out;
}

// Titles are numbered from 1, so 0 means the code matches no achievement item.
int achievementfor(std::string_view code) {
    for (int z = 1; z <= achievementtitles; ++z)
        if (samecode(achievementitem(z), code)) return z;
    return 0;
}

// One level for each power of ten reached, capped at maxlevel: 250 collected passes 10 and 100 but
// not 1000, giving level 2.
int achievementlevel(double collected) {
    int level = 0;
    double need = 10;
    while (level < maxlevel && collected >= need) {
        ++level;
        need *= 10;
    }
    return level;
}

// Quotes are escaped as well as angle brackets and ampersands, so the result is also fit for
// attribute values.
std::string htmlescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string standingspage(const std::vector<Standing>& week, const std::vector<std::string>& online,
                          const std::vector<Standing>& lastweek, int64_t unixtime) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Tidewrack 2: kingdom standings</title>\n</head>\n<body>\n<main>\n"
        "<h1>Kingdom standings</h1>\n";
    // The end of this week is the beginning of the next week number.
    out += "<p>This week began on " + datetext(weekbegins(weekof(unixtime))) + " and ends on " +
           datetext(weekbegins(weekof(unixtime) + 1)) + ".  A gift of 100 coins to the king now earns " +
           std::to_string(donationvalue(unixtime)) + " points.</p>\n";
    out += "<h2>This week</h2>\n";
    if (week.empty()) out += "<p>No one has earned points this week yet.</p>\n";
    else table(out, "This week's standings", week);
    out += "<h2>Online now</h2>\n";
    if (online.empty()) {
        out += "<p>No one is online.</p>\n";
    } else {
        out += "<p>" + std::to_string(online.size()) + (online.size() == 1 ? " player is" : " players are") +
               " online.</p>\n<ul>\n";
        for (const std::string& n : online) out += "<li>" + htmlescape(n) + "</li>\n";
        out += "</ul>\n";
    }
    // Last week's section appears only when there are rows to show.
    if (!lastweek.empty()) {
        out += "<h2>Last week</h2>\n";
        table(out, "Last week's final standings", lastweek);
    }
    out += "</main>\n</body>\n</html>\n";
    return out;
}

} // namespace tw::server
