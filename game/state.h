#pragma once
// The whole world of the client in one plain value: players, plots with their two
// tile grids, the shared inventory, the job table, the running tasks, the cursor and
// the clock counters. Every table keeps entry 0 unused, so index 1 is the first live
// row, and grows only as far as its limit. Copying a GameState is a snapshot.

#include <array>
#include <cmath>
#include <compare>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw {

/// A tile code in exact tenths: 4.1 is {41}, a hidden coal deposit is {-50}.
/// Codes are compared for equality all over the game, so they never live in a double.
struct TileCode {
    int32_t tenths = 0;

    /// The code nearest to v. A number read from a job string, a file or the server may
    /// be anything: past any code it is held at +-100,000,000, and no number at all is 0.
    static constexpr TileCode of(double v) {
        if (!(v == v)) return TileCode{};
        if (v > farthest) v = farthest;
        if (v < -farthest) v = -farthest;
        return TileCode{int32_t(v < 0 ? v * 10 - 0.5 : v * 10 + 0.5)};
    }
    static constexpr double farthest = 100000000;
    static constexpr TileCode whole(int v) { return TileCode{v * 10}; }

    /// The whole part, towards zero (tile codes are never fractional below zero except hidden ore).
    constexpr int whole() const { return tenths / 10; }
    /// The decimal digit: the stage of a crop, the "with produce" mark of an animal.
    constexpr int stage() const { return (tenths < 0 ? -tenths : tenths) % 10; }
    constexpr bool hidden() const { return tenths < 0; }
    constexpr TileCode revealed() const { return TileCode{tenths < 0 ? -tenths : tenths}; }
    constexpr double value() const { return tenths / 10.0; }

    friend constexpr bool operator==(TileCode, TileCode) = default;
    friend constexpr auto operator<=>(TileCode, TileCode) = default;
};
static_assert(sizeof(TileCode) == 4);

/// The code written the usual way: "0", "0.1", "4.1", "30", "-8".
std::string tilecodetext(TileCode c);

/// A 12 by 12 grid indexed [x][y]. The border (0 and 11) is never written, so edge
/// tiles can read their neighbours without a range test.
using Grid = std::array<std::array<TileCode, 12>, 12>;

inline constexpr int maxplayers = 999;
inline constexpr int maxplots = 999;
inline constexpr int maxitems = 99999;
inline constexpr int maxjobs = 999;
inline constexpr int maxtasks = 9999;

/// Thrown when a table would grow past its limit. The action that needed the row is
/// refused whole: see nearlimit() and the callers that keep a copy to go back to.
struct TableFull : std::length_error {
    explicit TableFull(const std::string& t) : std::length_error("table full: " + t), table(t) {}
    std::string table; ///< "players", "plots", "items", "jobs" or "tasks"
};

/// A job's requirement string read into steps once (the rules keep it). Opaque here.
struct ParsedRequires;

/// The requirement strings of the job table as read by the rules, one entry per job,
/// each checked against its string before use and read again when the string changed.
/// It is a memo, not part of the game: states compare equal whatever it holds.
struct RequiresCache {
    std::vector<std::shared_ptr<const ParsedRequires>> rows;
    friend bool operator==(const RequiresCache&, const RequiresCache&) { return true; }
};

struct GameState {
    // Players. Row 1 is the local player; only its perks and fault are consulted.
    int players = 0;
    std::vector<std::string> playername;
    std::vector<double> coins;
    std::vector<double> score;
    std::vector<int> perk1, perk2, fault; ///< 0 = not chosen

    int stage = 0; ///< story stage; jobs with "STAGE=" n need n <= stage

    // Plots.
    int plots = 0;
    std::vector<std::string> plotname;
    std::vector<int> plotowner;     ///< player row that gets the plot's coins and score
    std::vector<int> plotkind;      ///< kept and saved, not otherwise used
    std::vector<int> plotprotected; ///< kept and saved
    std::vector<Grid> tile;         ///< surface codes, [t][x][y]
    std::vector<Grid> dirt;         ///< underground codes, negative while hidden
    std::vector<double> workers, maxworkers, freeworkers;
    std::vector<double> plotextra;
    std::vector<double> treescleared;
    std::vector<double> energy;

    // Inventory of every plot, kept in ascending character-code order of itemcode.
    int items = 0;
    std::vector<std::string> itemcode;
    std::vector<double> itemamount; ///< may be 0 or negative; rows are never removed
    std::vector<int> itemplot;

    // Job table (filled by jobslist, sorted by name). "requires" is a C++20 keyword,
    // hence the trailing underscore on that one column.
    int jobs = 0;
    std::vector<std::string> job, jobdesc, requires_, gives, completed, takesound, finishsound;

    // Task slots. A slot runs while tasktime > 0; tasks is the highest slot ever used.
    int tasks = 0;
    std::vector<int> taskjob, taskplot, taskx, tasky, tasklayer;
    std::vector<int> tasktime; ///< whole seconds left

    // Cursor and clock.
    int curplot = 0;
    int curx = 0, cury = 0;
    int curlayer = 1; ///< 1 surface, 2 underground
    int growthticks = 0;
    int pingticks = 0;

    int connected = 0; ///< 0 offline, 1 connecting, 2 welcomed; only 0 / not 0 matters here

    RequiresCache requirescache; ///< the rules' reading of requires_; never saved or compared

    GameState() {
        growplayers(0);
        growplots(0);
        growitems(0);
        growjobs(0);
        growtasks(0);
    }

    // Make sure row n exists (rows are created zeroed). Past the limit: TableFull.
    void growplayers(int n) {
        check(n, maxplayers, "players");
        grow(n, playername, coins, score, perk1, perk2, fault);
    }
    void growplots(int n) {
        check(n, maxplots, "plots");
        grow(n, plotname, plotowner, plotkind, plotprotected, tile, dirt, workers, maxworkers, freeworkers,
             plotextra, treescleared, energy);
    }
    void growitems(int n) {
        check(n, maxitems, "items");
        grow(n, itemcode, itemamount, itemplot);
    }
    void growjobs(int n) {
        check(n, maxjobs, "jobs");
        grow(n, job, jobdesc, requires_, gives, completed, takesound, finishsound);
    }
    void growtasks(int n) {
        check(n, maxtasks, "tasks");
        grow(n, taskjob, taskplot, taskx, tasky, tasklayer, tasktime);
    }

    /// True when one action could fill a table to its limit (an action adds at most a
    /// few dozen rows): only then is it worth keeping a copy to go back to.
    bool nearlimit() const {
        return items > maxitems - 1000 || plots > maxplots - 50 || players > maxplayers - 50 || jobs > maxjobs - 50 ||
               tasks > maxtasks - 50;
    }

    friend bool operator==(const GameState&, const GameState&) = default;

private:
    static void check(int n, int limit, const char* what) {
        if (n < 0 || n > limit) throw TableFull(what);
    }
    template <class... V> static void grow(int n, V&... v) {
        ((v.size() < size_t(n) + 1 ? v.resize(size_t(n) + 1) : void()), ...);
    }
};

} // namespace tw
