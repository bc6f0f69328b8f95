// saveplots and loadplots: the plots of a game (names, owners, both grids, people and
// food energy) written to plots.txt, and taken from one saved game into another.

#include "devtools/developer.h"
#include "devtools/folder.h"
#include "game/saves.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tw::devtools {

namespace {

// Splits at CR LF, lone LF or lone CR, counting CR LF once by skipping its CR; inner empty lines
// are kept, so "a\r\n\r\nb" gives "a", "" and "b", while a final empty piece is dropped.
std::vector<std::string> splitlines(const std::string& text) {
    std::vector<std::string> r;
    std::string l;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r') {
            r.push_back(l);
            l.clear();
        } else {
            l += c;
        }
    }
    if (!l.empty()) r.push_back(l);
    return r;
}

/// Reads the lines of a saved game in order; the first fault stops everything.
struct Reader {
    const std::vector<std::string>& lines;
    // After each read, next equals the 1-based number of the line just read, which is what the
    // error messages report.
    size_t next = 0;
    // Empty while all is well; once set, every later read returns an empty string or 0 and next
    // stops moving.
    std::string error;

    bool ok() const { return error.empty(); }
    std::string text() {
        if (!ok()) return "";
        if (next >= lines.size()) {
            error = "the file ends at line " + std::to_string(next);
            return "";
        }
        return lines[next++];
    }
    // With comma set, a decimal comma reads as a point, so " 2,5 " gives 2.5; spaces and tabs
    // around the number are allowed, but any other leftover character, an empty line, infinity or
    // NaN sets the error.
    double number(bool comma = false) {
        std::string t = text();
        if (!ok()) return 0;
        if (comma)
            for (char& c : t)
                if (c == ',') c = '.';
        const char* b = t.c_str();
        while (*b == ' ' || *b == '\t') ++b;
        char* e = nullptr;
        double v = std::strtod(b, &e);
        while (e && (*e == ' ' || *e == '\t')) ++e;
        if (e == b || !e || *e || !std::isfinite(v)) {
            error = "line " + std::to_string(next) + " is no number: \"" + t + "\"";
            return 0;
        }
        return v;
    }
    // Accepts only whole values from lo to hi: "3.5" or a value above hi sets the error and gives
    // 0.
    int whole(int lo, int hi) {
        double v = number();
        if (ok() && (v != std::floor(v) || v < lo || v > hi))
            error = "line " + std::to_string(next) + " is out of range: " + lines[next - 1];
        return ok() ? int(v) : 0;
    }
};

} // namespace

// Writes the plot count, then each plot's fields one number per CR LF line, the grids cell by cell
// with x outer and y inner, tile before underground; five "0" lines and five "1" lines close each
// plot.
std::string saveplotstext(const GameState& s) {
    std::string o;
    auto num = [&](double v) { o += savenumber(v) + "\r\n"; };
    num(s.plots);
    for (int t = 1; t <= s.plots; ++t) {
        const size_t i = size_t(t);
        o += s.plotname[i] + "\r\n";
        num(s.plotowner[i]);
        num(s.plotkind[i]);
        num(s.plotprotected[i]);
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) {
                num(s.tile[i][size_t(x)][size_t(y)].value());
                num(s.dirt[i][size_t(x)][size_t(y)].value());
            }
        num(s.workers[i]);
        num(s.maxworkers[i]);
        num(s.freeworkers[i]);
        num(s.plotextra[i]);
        num(s.treescleared[i]);
        num(s.energy[i]);
        for (int k = 0; k < 5; ++k) o += "0\r\n";
        for (int k = 0; k < 5; ++k) o += "1\r\n";
    }
    return o;
}

bool loadplots(const std::string& text, GameState& into, std::string& error) {
    std::vector<std::string> lines = splitlines(text);
    Reader in{lines, 0, ""};
    in.text(); // the version
    int players = in.whole(0, maxplayers);
    // Each player's two lines are read only to get past them to the plot count.
    for (int p = 1; p <= players && in.ok(); ++p) {
        in.text();
        in.number();
    }
    int plots = in.whole(0, maxplots);
    // Everything is read into a copy, so into changes only when the whole plot section has been
    // read without a fault.
    GameState n = into;
    // growplots runs only when the count was a valid whole number; the loop below stops at the
    // first fault.
    if (in.ok()) n.growplots(plots);
    for (int t = 1; t <= plots && in.ok(); ++t) {
        const size_t i = size_t(t);
        n.plotname[i] = in.text();
        n.plotowner[i] = in.whole(0, maxplayers);
        n.plotkind[i] = int(in.number());
        n.plotprotected[i] = int(in.number());
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) {
                n.tile[i][size_t(x)][size_t(y)] = TileCode::of(in.number(true));
                n.dirt[i][size_t(x)][size_t(y)] = TileCode::of(in.number(true));
            }
        n.workers[i] = in.number();
        n.maxworkers[i] = in.number();
        n.freeworkers[i] = in.number();
        n.plotextra[i] = in.number();
        n.treescleared[i] = in.number();
        n.energy[i] = in.number();
        // Free workers never exceed workers: a plot read with 5 free of 3 workers keeps 3 free.
        if (n.freeworkers[i] > n.workers[i]) n.freeworkers[i] = n.workers[i];
    }
    if (!in.ok()) {
        error = in.error;
        return false;
    }
    n.plots = plots;
    // The current plot goes back to 1 when it lies outside the new count; with no plots it is left
    // alone.
    if (plots > 0 && (n.curplot < 1 || n.curplot > plots)) n.curplot = 1;
    into = std::move(n);
    return true;
}

int saveplotsmain(const Args& a) {
    Args args = a;
    std::string folder = programfolder(args);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tidewrack-devtools saveplots [--dir DIR] SAVEDGAME\n");
        return 2;
    }
    std::string from = underfolder(folder, args[0]), text;
    GameState s;
    SaveExtras x;
    if (!readwhole(from, text) || !loadtext(text, s, x)) {
        std::fprintf(stderr, "saveplots: %s is no saved game that can be read\n", from.c_str());
        return 1;
    }
    std::string path = underfolder(folder, "plots.txt");
    if (!writewhole(path, saveplotstext(s))) {
        std::fprintf(stderr, "saveplots: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%d plots written to %s\n", s.plots, path.c_str());
    return 0;
}

int loadplotsmain(const Args& a) {
    Args args = a;
    std::string folder = programfolder(args);
    std::string into;
    // "--into" is looked for only where a value follows it, so a trailing "--into" stays in args
    // and ends in the usage message.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--into") {
            into = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            break;
        }
    if (args.size() != 1 || into.empty()) {
        std::fprintf(stderr, "usage: tidewrack-devtools loadplots [--dir DIR] SAVEDGAME --into SAVEDGAME\n");
        return 2;
    }
    std::string from = underfolder(folder, args[0]), to = underfolder(folder, into), text, target;
    if (!readwhole(from, text)) {
        std::fprintf(stderr, "loadplots: %s cannot be read\n", from.c_str());
        return 1;
    }
    GameState s;
    SaveExtras x;
    // The target is parsed first, with its extras, so savetext can write the whole game back with
    // the new plots in it.
    if (!readwhole(to, target) || !loadtext(target, s, x)) {
        std::fprintf(stderr, "loadplots: %s is no saved game that can be read\n", to.c_str());
        return 1;
    }
    std::string error;
    // The source is read by loadplots itself, not by loadtext, so only its opening, player and
    // plot lines need to be well formed.
    if (!loadplots(text, s, error)) {
        std::fprintf(stderr, "loadplots: %s: %s; nothing was changed\n", from.c_str(), error.c_str());
        return 1;
    }
    // The game must still load: items and tasks of the target may point at its plots.
    std::string out = savetext(s, x);
    GameState check;
    SaveExtras checkx;
    // The target file is written only after the new text loads again into a fresh state.
    if (!loadtext(out, check, checkx)) {
        std::fprintf(stderr, "loadplots: %s would no longer load with these plots; nothing was changed\n", to.c_str());
        return 1;
    }
    if (!writewhole(to, out)) {
        std::fprintf(stderr, "loadplots: cannot write %s\n", to.c_str());
        return 1;
    }
    std::printf("%d plots taken from %s into %s\n", s.plots, from.c_str(), to.c_str());
    return 0;
}

} // namespace tw::devtools
