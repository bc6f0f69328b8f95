/*
 * Turns a GameState and the client's SaveExtras into text with one value per line, and reads that
 * text back. savetext writes the fields in a fixed order, and readsave walks the same order
 * through a Reader. After the first fault, the Reader gives empty or zero values, so readsave
 * checks for failure at each count and once at the end. loadtext and loadgame read into copies and
 * move those copies into the caller's state only on success. savegame follows symbolic links to
 * the real target, writes a temporary file beside it, then renames it over the target.
 */
#include "game/saves.h"

#include "game/numtext.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace tw {

namespace fs = std::filesystem;

namespace {

// loadgame refuses any file past 64 << 20 = 67,108,864 bytes before reading it into memory.
constexpr std::uintmax_t largestsave = 64u << 20; // far above the largest possible game

// Any 'e' in the text from gtext15 becomes 'E'; only the first one found is changed.
std::string trimmednumber(double v) {
    std::string s = gtext15(v);
    if (auto e = s.find('e'); e != std::string::npos) s[e] = 'E';
    return s;
}

/// A text line: a line break inside would shift every later value, so it becomes a blank.
std::string textline(const std::string& t) {
    std::string out = t;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// Writes a tile code in the same shape as savenumber, with a leading "0" dropped after the sign:
// {-5} gives "-.5 ", {41} gives " 4.1 ", {0} gives " 0 ".
std::string tileline(TileCode c) {
    std::string t = tilecodetext(c);
    bool negative = t[0] == '-';
    if (negative) t.erase(0, 1);
    if (t.rfind("0.", 0) == 0) t.erase(0, 1);
    return (negative ? "-" : " ") + t + " ";
}

/// Reads the lines of a saved game, one value at a time, failing on the first fault.
class Reader {
public:
    // Splits on LF and drops one trailing CR per line. A final newline adds no empty line, so
    // "a\r\nb\r\n" gives {"a", "b"}, while "a\n\n" gives {"a", ""}. Empty text gives no lines.
    explicit Reader(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            size_t end = nl == std::string::npos ? text.size() : nl;
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(std::move(line));
            start = end + 1;
        }
    }

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

    // After a fault, returns "" and does not advance. Past the last line, it records the early
    // end.
    std::string text() {
        if (!ok_) return {};
        if (pos_ >= lines_.size()) return fail("the file ends early"), std::string();
        return lines_[pos_++];
    }

    // Trims spaces and tabs, then parses with readdouble; infinities and NaN are refused like
    // text.
    double number() {
        std::string line = text();
        if (!ok_) return 0;
        size_t a = line.find_first_not_of(" \t");
        size_t b = line.find_last_not_of(" \t");
        if (a == std::string::npos) return fail("an empty line where a number belongs"), 0;
        std::string n = line.substr(a, b - a + 1);
        // Files written where the comma is the decimal separator.
        for (char& c : n)
            if (c == ',') c = '.';
        double v = 0;
        if (!readdouble(n, v) || !std::isfinite(v))
            return fail("\"" + line + "\" is no number"), 0;
        return v;
    }

    /// A whole number from lo to hi.
    int whole(int lo, int hi) {
        double v = number();
        if (!ok_) return 0;
        // The value is already finite here, so 2.5, or 1000 against (0, 999), fails with the
        // number's own text.
        if (v != std::floor(v) || v < lo || v > hi) return fail(trimmednumber(v) + " is out of range"), 0;
        return int(v);
    }

    TileCode tilecode() {
        double v = number();
        if (!ok_) return {};
        // The limit is checked before TileCode::of, which would otherwise quietly clamp a wild
        // value to plus or minus 100,000,000.
        if (std::fabs(v) > 1e6) return fail(trimmednumber(v) + " is no tile code"), TileCode{};
        return TileCode::of(v);
    }

    // Keeps only the first message. pos_ counts the lines taken so far, which is the 1-based
    // number of the last line read.
    void fail(const std::string& why) {
        if (!ok_) return;
        ok_ = false;
        why_ = "line " + std::to_string(pos_) + ": " + why;
    }

private:
    std::vector<std::string> lines_;
    size_t pos_ = 0;
    bool ok_ = true;
    std::string why_;
};

// The bound for saved integers that have no tighter range of their own.
constexpr int bigint = 1000000000;

// Refuses empty, "." and "..", and any name holding a slash, backslash or NUL. The explicit length
// 3 keeps the NUL in the set, where a plain literal would end before it.
bool badname(const std::string& name) {
    return name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos;
}

// Compares byte by byte with ASCII letter case folded; names of different lengths never match.
bool samename(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

/// The saved game named `name` in `folder`: the exact name first, then any letter case.
std::optional<fs::path> findsave(const std::string& folder, const std::string& name) {
    // Filesystem errors are not reported: a folder that cannot be listed just ends the search with
    // nullopt. When several names differ only in case, the first one the directory walk yields
    // wins.
    std::error_code ec;
    fs::path exact = fs::path(folder) / name;
    if (fs::is_regular_file(exact, ec)) return exact;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (samename(it->path().filename().string(), name) && fs::is_regular_file(it->path(), ec)) return it->path();
    return std::nullopt;
}

} // namespace

// Zero, including -0.0, is " 0 ". Otherwise the sign or a blank comes first and a leading "0" is
// dropped: -0.5 gives "-.5 ", 4.1 gives " 4.1 ".
std::string savenumber(double v) {
    if (v == 0) return " 0 ";
    std::string t = trimmednumber(std::fabs(v));
    if (t.rfind("0.", 0) == 0) t.erase(0, 1);
    return (v < 0 ? "-" : " ") + t + " ";
}

// The order here must match readsave line for line. For each cell, x outer and y inner, the
// surface code is followed by the underground code. Every line ends in CR LF, and Reader strips
// the CR again.
std::string savetext(const GameState& s, const SaveExtras& x) {
    std::string o;
    o.reserve(64 * 1024);
    auto text = [&](const std::string& t) { o += textline(t) + "\r\n"; };
    auto num = [&](double v) { o += savenumber(v) + "\r\n"; };

    text(x.version);
    num(s.players);
    for (int p = 1; p <= s.players; ++p) {
        text(s.playername[p]);
        num(s.coins[p]);
    }
    num(s.plots);
    for (int t = 1; t <= s.plots; ++t) {
        text(s.plotname[t]);
        num(s.plotowner[t]);
        num(s.plotkind[t]);
        num(s.plotprotected[t]);
        for (int a = 1; a <= 10; ++a)
            for (int b = 1; b <= 10; ++b) {
                o += tileline(s.tile[t][a][b]) + "\r\n";
                o += tileline(s.dirt[t][a][b]) + "\r\n";
            }
        num(s.workers[t]);
        num(s.maxworkers[t]);
        num(s.freeworkers[t]);
        num(s.plotextra[t]);
        num(s.treescleared[t]);
        num(s.energy[t]);
    }
    num(s.items);
    for (int i = 1; i <= s.items; ++i) {
        text(s.itemcode[i]);
        num(s.itemamount[i]);
        num(s.itemplot[i]);
    }
    num(s.jobs);
    for (int i = 1; i <= s.jobs; ++i) {
        text(s.job[i]);
        text(s.jobdesc[i]);
        text(s.requires_[i]);
        text(s.gives[i]);
        text(s.completed[i]);
    }
    num(s.tasks);
    for (int i = 1; i <= s.tasks; ++i) {
        num(s.taskjob[i]);
        num(s.taskplot[i]);
        num(s.taskx[i]);
        num(s.tasky[i]);
        num(s.tasklayer[i]);
        num(s.tasktime[i]);
    }
    num(s.growthticks);
    num(x.menunum);
    num(x.menupos);
    num(x.menumode);
    text(x.menusearch);
    num(s.curplot);
    num(s.curx);
    num(s.cury);
    num(s.curlayer);
    num(x.reviewpos);
    // Exactly reviewlines lines are written. Entry 0 is skipped, and entries past the vector's end
    // are written as blank lines.
    for (int i = 1; i <= reviewlines; ++i) text(i < int(x.review.size()) ? x.review[i] : std::string());
    return o;
}

namespace {

// The version line is read and ignored. Each count is checked before it sizes a table, and the
// loops stop early once the Reader has failed.
bool readsave(Reader& in, GameState& n, SaveExtras& nx) {
    in.text(); // the version of the program that wrote it; any will do

    const int players = in.whole(0, maxplayers);
    if (!in.ok()) return false;
    n.players = players;
    // whole(0, maxplayers) has already kept the count within growplayers' limit, so that call
    // cannot throw.
    n.growplayers(players);
    // Player 1 is the one at the keyboard: the tables always keep a row for it.
    n.playername.resize(size_t(std::max(players, 1)) + 1);
    n.coins.resize(size_t(std::max(players, 1)) + 1);
    for (int p = 1; p <= players; ++p) {
        n.playername[p] = in.text();
        n.coins[p] = in.number();
    }

    const int plots = in.whole(0, maxplots);
    if (!in.ok()) return false;
    // This refusal sets no Reader message, so why() stays empty.
    if (plots > 0 && players < 1) return false; // land with nobody to own it: not a game we wrote
    // Copying from a fresh state makes every plot table exactly plots + 1 zeroed rows, which drops
    // the old game's rows above the new count.
    GameState fresh;
    fresh.growplots(plots);
    n.plots = plots;
    n.plotname = fresh.plotname;
    n.plotowner = fresh.plotowner;
    n.plotkind = fresh.plotkind;
    n.plotprotected = fresh.plotprotected;
    n.tile = fresh.tile;
    n.dirt = fresh.dirt;
    n.workers = fresh.workers;
    n.maxworkers = fresh.maxworkers;
    n.freeworkers = fresh.freeworkers;
    n.plotextra = fresh.plotextra;
    n.treescleared = fresh.treescleared;
    n.energy = fresh.energy;
    for (int t = 1; t <= plots && in.ok(); ++t) {
        n.plotname[t] = in.text();
        // An owner must be 0 or a player row read above.
        n.plotowner[t] = in.whole(0, players);
        n.plotkind[t] = in.whole(-bigint, bigint);
        n.plotprotected[t] = in.whole(-bigint, bigint);
        for (int a = 1; a <= 10; ++a)
            for (int b = 1; b <= 10; ++b) {
                n.tile[t][a][b] = in.tilecode();
                n.dirt[t][a][b] = in.tilecode();
            }
        n.workers[t] = in.number();
        n.maxworkers[t] = in.number();
        n.freeworkers[t] = in.number();
        n.plotextra[t] = in.number();
        n.treescleared[t] = in.number();
        n.energy[t] = in.number();
    }

    const int items = in.whole(0, maxitems);
    if (!in.ok()) return false;
    n.items = items;
    n.itemcode.assign(size_t(items) + 1, std::string());
    n.itemamount.assign(size_t(items) + 1, 0.0);
    n.itemplot.assign(size_t(items) + 1, 0);
    for (int i = 1; i <= items && in.ok(); ++i) {
        n.itemcode[i] = in.text();
        n.itemamount[i] = in.number();
        n.itemplot[i] = in.whole(-bigint, bigint);
    }

    const int jobs = in.whole(0, maxjobs);
    if (!in.ok()) return false;
    n.jobs = jobs;
    // The sounds are not saved: they stay as the job table has them.
    for (auto* col : {&n.job, &n.jobdesc, &n.requires_, &n.gives, &n.completed})
        col->assign(size_t(jobs) + 1, std::string());
    // The sound columns are only resized: rows that remain keep the copied state's sounds, and new
    // rows start empty.
    n.takesound.resize(size_t(jobs) + 1);
    n.finishsound.resize(size_t(jobs) + 1);
    for (int i = 1; i <= jobs && in.ok(); ++i) {
        n.job[i] = in.text();
        n.jobdesc[i] = in.text();
        n.requires_[i] = in.text();
        n.gives[i] = in.text();
        n.completed[i] = in.text();
    }

    const int tasks = in.whole(0, maxtasks);
    if (!in.ok()) return false;
    n.tasks = tasks;
    // Slots above the count are cleared, so no stale task can start running again.
    for (auto* col : {&n.taskjob, &n.taskplot, &n.taskx, &n.tasky, &n.tasklayer, &n.tasktime})
        col->assign(size_t(tasks) + 1, 0);
    for (int i = 1; i <= tasks && in.ok(); ++i) {
        n.taskjob[i] = in.whole(0, maxjobs);
        n.taskplot[i] = in.whole(0, maxplots);
        n.taskx[i] = in.whole(0, 10);
        n.tasky[i] = in.whole(0, 10);
        n.tasklayer[i] = in.whole(0, 2);
        n.tasktime[i] = in.whole(0, bigint);
        // A running task must name a job and a plot of this game.
        if (in.ok() && n.tasktime[i] > 0 &&
            (n.taskjob[i] < 1 || n.taskjob[i] > jobs || n.taskplot[i] < 1 || n.taskplot[i] > plots))
            in.fail("task " + std::to_string(i) + " names no job or plot of the game");
    }

    n.growthticks = in.whole(-bigint, bigint);
    nx.menunum = in.whole(-bigint, bigint);
    nx.menupos = in.whole(-bigint, bigint);
    nx.menumode = in.number();
    nx.menusearch = in.text();
    // With no plots there is no field for the cursor, so its four values are only held within
    // bigint.
    const bool field = plots > 0;
    n.curplot = field ? in.whole(1, plots) : in.whole(-bigint, bigint);
    n.curx = field ? in.whole(1, 10) : in.whole(-bigint, bigint);
    n.cury = field ? in.whole(1, 10) : in.whole(-bigint, bigint);
    n.curlayer = field ? in.whole(1, 2) : in.whole(-bigint, bigint);
    // The review is rebuilt with reviewlines + 1 entries; entry 0 stays unused.
    nx.reviewpos = in.whole(0, reviewlines);
    nx.review.assign(size_t(reviewlines) + 1, std::string());
    for (int i = 1; i <= reviewlines; ++i) nx.review[i] = in.text();
    return in.ok();
}

} // namespace

// On failure s and x are untouched, because only the copies n and nx were written.
bool loadtext(const std::string& text, GameState& s, SaveExtras& x) {
    Reader in(text);
    GameState n = s;
    SaveExtras nx = x;
    if (!readsave(in, n, nx)) return false;
    s = std::move(n);
    x = std::move(nx);
    return true;
}

SaveResult savegame(const GameState& s, GameEvents& ev, const std::string& folder, const std::string& tempm,
                    const SaveExtras& x) {
    // "lastsave" in any letter case is refused before any check, message or write.
    if (samename(tempm, "lastsave")) return SaveResult::Reserved;
    auto failed = [&](const std::string& why) {
        ev.log("error in savegame: " + why);
        ev.say("Error saving game.", 0);
        return SaveResult::Error;
    };
    if (badname(tempm)) return failed("\"" + tempm + "\" is no file name");

    // A name that is a link (a game kept on another disk, say) is written through: the
    // game replaces the link's target and the link stays as it was.
    fs::path target = fs::path(folder) / tempm;
    std::error_code ec;
    // Follows at most 40 links, resolving a relative link against the link's own folder. If a link
    // cannot be read, the walk stops at the last path reached.
    for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
        fs::path to = fs::read_symlink(target, ec);
        if (ec) break;
        target = to.is_absolute() ? to : target.parent_path() / to;
    }
    // The file is written whole under a short name of its own beside the target, so any
    // name the folder takes can be saved, and a failed write leaves the old game as it was.
    const fs::path temp = target.parent_path() / ".tidewrack-save.part";
    const std::string body = savetext(s, x);
    {
        std::FILE* out = std::fopen(temp.c_str(), "wb");
        if (!out) return failed("cannot write " + temp.string() + ": " + std::strerror(errno));
        // fwrite, fflush and fsync must all succeed. errno is kept before fclose so that a later
        // error cannot replace the first cause.
        bool ok = std::fwrite(body.data(), 1, body.size(), out) == body.size() && std::fflush(out) == 0 &&
                  ::fsync(::fileno(out)) == 0;
        int err = errno;
        // An fclose error is reported only when the earlier steps succeeded.
        if (std::fclose(out) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            fs::remove(temp, ec);
            return failed("writing " + temp.string() + " failed: " + std::strerror(err));
        }
    }
    // std::filesystem::rename replaces an existing target, so readers see either the old game or
    // the new one whole.
    fs::rename(temp, target, ec);
    if (ec) {
        // Named before the clean-up, which reuses the error code.
        const std::string why = "cannot replace " + target.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return failed(why);
    }
    ev.say("Game saved.", 0);
    ev.makesound("/sounds/menu/gamesaved.wav", 0, 0);
    return SaveResult::Saved;
}

LoadResult loadgame(GameState& s, GameEvents& ev, const std::string& folder, const std::string& tempm,
                    SaveExtras& x) {
    std::optional<fs::path> path;
    // A name that badname refuses is reported as not found, the same as a missing file.
    if (!badname(tempm)) path = findsave(folder, tempm);
    if (!path) {
        ev.say("File not found.", 0);
        return LoadResult::NotFound;
    }
    auto failed = [&](const std::string& why) {
        ev.log("error in loadgame: " + why);
        ev.say("Error loading game.", 0);
        return LoadResult::Error;
    };
    std::error_code ec;
    auto size = fs::file_size(*path, ec);
    if (ec) return failed("cannot read " + path->string());
    if (size > largestsave) return failed(path->string() + " is too large to be a saved game");
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    if (!in && !in.eof()) return failed("cannot read " + path->string());

    Reader reader(buf.str());
    GameState n = s;
    SaveExtras nx = x;
    // The reason pairs the file name with the Reader's "line N: …" message.
    if (!readsave(reader, n, nx)) return failed(path->filename().string() + ", " + reader.why());
    s = std::move(n);
    x = std::move(nx);
    // The saved menu values were read and range-checked, but loadgame drops them here; loadtext
    // keeps them.
    x.menunum = 0;
    x.menupos = 0;
    x.menumode = 0;
    x.menusearch = "";
    ev.say("Game loaded.", 0);
    ev.makesound("/sounds/menu/gameloaded.wav", 0, 0);
    return LoadResult::Loaded;
}

} // namespace tw
