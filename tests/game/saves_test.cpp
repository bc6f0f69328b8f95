// Saved games: the file format, round trips, and every way a save or load can fail.

#include "fixture.h"
#include "smalldisk.h"
#include "textfiles.h"
#include "game/clock.h"
#include "game/items.h"
#include "game/jobs.h"
#include "game/plotgen.h"
#include "game/rules.h"
#include "game/saves.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::Recorder;

using twtest::readfile;

// Binary mode writes the text byte for byte, so the CR LF endings the tests build are not
// translated. The stream is flushed and closed when it goes out of scope, before the caller reads
// the file.
void writefile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Splits on LF and strips the CR before it. A line without the CR fails the check but is still
// kept, so the caller's indices stay valid. For example, "a\r\nb\r\n" gives {"a", "b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        EXPECT_TRUE(!l.empty() && l.back() == '\r') << "every line ends in CR LF";
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

// Each test gets its own folder in the temp directory, named by process id and test name. Separate
// runs and separate tests therefore never share save files.
class Saves : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tw-saves-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever a crashed earlier run with the same process id and test name left
        // behind, so every test starts from an empty folder.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    /// A game in play: a generated plot with tasks, odd item rows and a message history.
    static GameState playing(SaveExtras& x) {
        GameState s;
        s.growplayers(1);
        // Nonzero perks and fault let the round-trip test show that these stay out of the file:
        // after a load the loading game keeps its own values.
        s.perk1[1] = 3;
        s.perk2[1] = 9;
        s.fault[1] = 2;
        s.stage = 1;
        // The fixed seed makes the generated plot the same on every run, so line positions and
        // counts computed from it are stable.
        Rng rng(11);
        Recorder ev;
        startusout(s, rng, ev);
        test::testjobslist(s);
        s.playername[1] = "Ada";
        s.plotname[1] = "Home";
        // A spread of tile and dirt codes, negative ones included. The file must give them back
        // exactly.
        s.tile[1][2][3] = TileCode{41};
        s.tile[1][2][4] = TileCode{1};
        s.dirt[1][2][3] = TileCode{-140};
        s.dirt[1][2][4] = TileCode{31}; // a server-style ore code
        s.treescleared[1] = 3;
        s.plotextra[1] = 7;
        // A negative and a fractional amount, with upper- and lower-case codes, are the odd item
        // rows the save must keep.
        additem(s, ev, 1, "ROCK", -2);
        additem(s, ev, 1, "stick", 2.5);
        // Three task rows with row 2 left all zero, and row 3 with only job, plot and time set.
        // Sparse rows must survive as they are.
        s.growtasks(3);
        s.tasks = 3;
        s.taskjob[1] = 2, s.taskplot[1] = 1, s.taskx[1] = 3, s.tasky[1] = 4, s.tasklayer[1] = 1, s.tasktime[1] = 450;
        s.taskjob[3] = 5, s.taskplot[3] = 1, s.tasktime[3] = 75;
        s.growthticks = 123;
        s.curx = 9, s.cury = 10, s.curlayer = 2;
        x.version = "2.7c";
        x.menunum = 1, x.menupos = 3, x.menumode = 0.1, x.menusearch = "ST";
        x.reviewpos = 2;
        // Entries 1 and 999 carry text so that both ends of the history are checked when the whole
        // vector is compared after a load.
        x.review.assign(1000, "");
        x.review[1] = "Game has begun on a random plot of land.";
        x.review[999] = "oldest";
        return s;
    }

    fs::path folder;
};

// Numbers are written with a leading space when not negative, or a minus sign when negative. There
// is no zero before the decimal point and always a trailing space. For example, 0.1 gives " .1 "
// and -0.5 gives "-.5 ".
TEST(Savenumber, PrintedAsTheGamePrintsNumbers) {
    struct Case {
        double v;
        const char* text;
    };
    for (auto c : {Case{5, " 5 "}, Case{0.1, " .1 "}, Case{4.1, " 4.1 "}, Case{-8, "-8 "}, Case{0, " 0 "},
                   Case{-0.5, "-.5 "}, Case{150, " 150 "}, Case{2.25, " 2.25 "}, Case{99999, " 99999 "}})
        EXPECT_EQ(savenumber(c.v), c.text) << c.v;
}

TEST_F(Saves, RoundTripGivesBackEveryTable) {
    SaveExtras x;
    GameState s = playing(x);
    Recorder ev;
    ASSERT_EQ(savegame(s, ev, folder, "game1", x), SaveResult::Saved);
    EXPECT_EQ(ev.said, std::vector<std::string>{"Game saved."});
    EXPECT_EQ(ev.sounds, std::vector<std::string>{"/sounds/menu/gamesaved.wav"});
    const auto l = lines(readfile(folder / "game1"));
    // The expected count grows by 3 lines per item and 5 per job. Adding rows to either table
    // changes it, and any stray or missing line in the file fails here.
    EXPECT_EQ(l.size(), 1u + 1 + 2 + 1 + 210 + 1 + 3 * s.items + 1 + 5 * s.jobs + 1 + 18 + 10 + 999);
    EXPECT_EQ(l[0], "2.7c");
    // The player count, written the way savenumber prints 1.
    EXPECT_EQ(l[1], " 1 ");

    // Load into a different game: every saved table comes back; the perks, the
    // fault, the stage and the score stay as they were.
    GameState other;
    other.growplayers(1);
    other.perk1[1] = 5;
    other.stage = 4;
    other.score[1] = 77;
    Rng rng(5);
    startusout(other, rng, ev);
    jobslist(other);
    SaveExtras y;
    y.version = "2.7c";
    ev.said.clear();
    ASSERT_EQ(loadgame(other, ev, folder, "GAME1", y), LoadResult::Loaded) << "the name's case does not matter";
    EXPECT_EQ(ev.said, std::vector<std::string>{"Game loaded."});
    // The expected game is the saved one, except for the fields the file does not hold. Those keep
    // the values the loading game had.
    GameState want = s;
    want.perk1[1] = 5;
    want.perk2[1] = 0;
    want.fault[1] = 0;
    want.stage = 4;
    want.score[1] = 77;
    // The sounds are not in the file: they stay as the loading game's table had them.
    want.takesound = other.takesound;
    want.finishsound = other.finishsound;
    EXPECT_EQ(other, want);
    EXPECT_EQ(y.review, x.review);
    EXPECT_EQ(y.reviewpos, 2);
    // The menu fields in x were all set before saving. They come back zero and empty, not as
    // saved.
    EXPECT_EQ(std::tuple(y.menunum, y.menupos, y.menumode, y.menusearch), std::tuple(0, 0, 0.0, std::string()))
        << "no menu is open after a load";
}

TEST_F(Saves, TileLinesAndCommaDecimals) {
    SaveExtras x;
    GameState s = playing(x);
    Recorder ev;
    // Every dirt code is -10 except two squares at -50. The count below can then tell the two -50
    // lines apart from all the rest.
    for (int a = 1; a <= 10; ++a)
        for (int b = 1; b <= 10; ++b) s.dirt[1][a][b] = TileCode{-10};
    s.dirt[1][1][1] = s.dirt[1][1][2] = TileCode{-50};
    s.tile[1][1][1] = TileCode{1};
    std::string text = savetext(s, x);
    auto l = lines(text);
    // Plot lines start after the version, the player block and the plot count.
    const size_t first = 1 + 1 + 2 + 1 + 4;
    // The test expects a tile code to be written divided by ten: tile 1 gives " .1 " and dirt -50
    // gives "-5 ". Tile and dirt lines alternate, so the first two squares' dirt sits at first + 1
    // and first + 3.
    EXPECT_EQ(l[first], " .1 ");
    EXPECT_EQ(l[first + 1], "-5 ");
    EXPECT_EQ(l[first + 3], "-5 ");
    EXPECT_EQ(std::count(l.begin(), l.end(), "-5 "), 2);

    // A file written where the comma is the decimal point.
    const std::string tileline = "\r\n " + std::string(".1") + " \r\n";
    // find returns the first match, which is the line of tile[1][1][1]. The replacement keeps the
    // CR LF on both sides, so no later line moves, and "4,1" must load as code 41.
    size_t at = text.find(tileline);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, tileline.size(), "\r\n4,1\r\n");
    GameState t = s;
    SaveExtras y = x;
    ASSERT_TRUE(loadtext(text, t, y));
    EXPECT_EQ(t.tile[1][1][1], TileCode{41});
}

TEST_F(Saves, MissingFileAndReservedName) {
    SaveExtras x;
    GameState s = playing(x);
    Recorder ev;
    GameState before = s;
    EXPECT_EQ(loadgame(s, ev, folder, "nothing", x), LoadResult::NotFound);
    // A name reaching out of the folder gets the same answer and message as a missing file. The
    // state is compared whole afterwards to show neither call touched it.
    EXPECT_EQ(loadgame(s, ev, folder, "../etc/passwd", x), LoadResult::NotFound);
    EXPECT_EQ(ev.said, (std::vector<std::string>{"File not found.", "File not found."}));
    EXPECT_EQ(s, before);

    writefile(folder / "lastsave", "keep me");
    ev.said.clear();
    // The name "lastsave" is refused before anything is written. The existing file keeps its text,
    // and the player hears and sees nothing.
    EXPECT_EQ(savegame(s, ev, folder, "lastsave", x), SaveResult::Reserved);
    EXPECT_EQ(readfile(folder / "lastsave"), "keep me");
    EXPECT_TRUE(ev.said.empty());
    EXPECT_TRUE(ev.sounds.empty());
}

TEST_F(Saves, AFullDiskKeepsTheOldFile) {
    twtest::SmallDisk disk((folder / "disk").string(), "1m");
    // Mounting a small disk can fail without the needed rights. The test is then skipped, not
    // failed.
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    SaveExtras x;
    GameState s = playing(x);
    Recorder ev;
    ASSERT_EQ(savegame(s, ev, disk.path, "slot", x), SaveResult::Saved);
    const std::string old = readfile(fs::path(disk.path) / "slot");
    ASSERT_GT(disk.fill(), 0u);
    // Changing the coins makes the next save differ from the old file, so the final check can tell
    // that the slot really was rewritten.
    s.coins[1] += 1234;
    ev.said.clear();
    EXPECT_EQ(savegame(s, ev, disk.path, "slot", x), SaveResult::Error);
    EXPECT_EQ(ev.said, std::vector<std::string>{"Error saving game."});
    EXPECT_EQ(readfile(fs::path(disk.path) / "slot"), old);
    // The tests expect a save to go through a temporary file of this name in the target folder.
    // After a failure that file must be gone.
    EXPECT_FALSE(fs::exists(fs::path(disk.path) / ".tidewrack-save.part")) << "nothing half-written is left";
    // Room again: the next save goes through.
    disk.unfill();
    EXPECT_EQ(savegame(s, ev, disk.path, "slot", x), SaveResult::Saved);
    EXPECT_NE(readfile(fs::path(disk.path) / "slot"), old);
}

TEST_F(Saves, AFailedSaveLeavesTheOldFile) {
    SaveExtras x;
    GameState s = playing(x);
    Recorder ev;
    writefile(folder / "slot", "old game");
    // The temporary file cannot be made (a folder stands in its place).
    fs::create_directory(folder / ".tidewrack-save.part");
    EXPECT_EQ(savegame(s, ev, folder, "slot", x), SaveResult::Error);
    EXPECT_EQ(readfile(folder / "slot"), "old game");
    fs::remove(folder / ".tidewrack-save.part");
    // The old name is a folder: the new file cannot replace it, and nothing is left behind.
    fs::create_directory(folder / "dir");
    EXPECT_EQ(savegame(s, ev, folder, "dir", x), SaveResult::Error);
    EXPECT_FALSE(fs::exists(folder / ".tidewrack-save.part"));
    // Names that would leave the folder.
    EXPECT_EQ(savegame(s, ev, folder, "../escape", x), SaveResult::Error);
    EXPECT_EQ(savegame(s, ev, (folder / "missing").string(), "game", x), SaveResult::Error);
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape"));
    // ev is never cleared in this test, so these are the four failed saves above. Each one gives
    // the same message and one log line.
    EXPECT_EQ(ev.said, std::vector<std::string>(4, "Error saving game."));
    EXPECT_EQ(ev.logs.size(), 4u) << "each failure leaves its reason in the debug log";
}

TEST_F(Saves, LinksAreWrittenThroughAndEveryNameTheFolderTakesCanBeSaved) {
    SaveExtras x;
    GameState s = playing(x);
    Recorder ev;
    // A link to a game kept in another folder: the game goes to the target, the link stays.
    fs::create_directory(folder / "keep");
    writefile(folder / "keep" / "real", "old game");
    // The link target is relative, so it is resolved from the folder holding the link.
    fs::create_symlink("keep/real", folder / "mine");
    ASSERT_EQ(savegame(s, ev, folder, "mine", x), SaveResult::Saved);
    EXPECT_TRUE(fs::is_symlink(folder / "mine"));
    EXPECT_EQ(readfile(folder / "keep" / "real"), savetext(s, x));
    // The longest name a file can have here.
    const std::string longest(255, 'g');
    EXPECT_EQ(savegame(s, ev, folder, longest, x), SaveResult::Saved);
    EXPECT_EQ(readfile(folder / longest), savetext(s, x));
    // One letter more cannot be a file name: the debug log says so in the system's words.
    EXPECT_EQ(savegame(s, ev, folder, longest + "g", x), SaveResult::Error);
    ASSERT_FALSE(ev.logs.empty());
    EXPECT_NE(ev.logs.back().find(std::strerror(ENAMETOOLONG)), std::string::npos) << ev.logs.back();
}

TEST_F(Saves, ABrokenFileChangesNothing) {
    SaveExtras x;
    GameState s = playing(x);
    const std::string good = savetext(s, x);
    const auto l = lines(good);
    // Rebuilds a file from lines, ending each with CR LF the way a save does.
    auto join = [](const std::vector<std::string>& v) {
        std::string o;
        for (auto& line : v) o += line + "\r\n";
        return o;
    };
    auto with = [&](size_t line, const std::string& v) {
        auto c = l;
        c[line] = v;
        return join(c);
    };
    // Indices into the good file: items is the line holding the item count. tasks is the line
    // after the item and job blocks, so tasks + 1 is the first line of the first task.
    const size_t items = 1 + 1 + 2 + 1 + 210; // the line holding the item count
    const size_t tasks = items + 1 + 3 * s.items + 1 + 5 * s.jobs;
    struct Case {
        const char* what;
        std::string text;
    };
    // The round-trip count has 18 lines for the task rows, followed by 10 number lines and the
    // history. The cursor cases therefore point at lines among those 10.
    std::vector<Case> cases = {
        {"history cut short", join(std::vector<std::string>(l.begin(), l.end() - 1))},
        {"empty file", ""},
        {"player count is text", with(1, "one")},
        {"too many players", with(1, " 1000 ")},
        {"plot count not whole", with(4, " 1.5 ")},
        {"tile code is junk", with(9, "grass")},
        {"item amount is junk", with(items + 2, " 3x ")},
        {"negative item count", with(items, "-1 ")},
        {"task of no job", with(tasks + 1, " 999 ")},
        {"task off the field", with(tasks + 3, " 11 ")},
        {"cursor off the field", with(tasks + 1 + 18 + 6, " 0 ")},
        {"cursor on no plot", with(tasks + 1 + 18 + 5, " 2 ")},
        {"number line empty", with(tasks + 1 + 18, "")},
        {"land but no player", [&] {
             auto c = l;
             c[1] = " 0 ";
             c.erase(c.begin() + 2, c.begin() + 4); // the one player's name and coins
             // After erasing two lines, every later index has shifted down by two. c[4] is now the
             // second line below the plot count.
             c[4] = " 0 ";                          // and the plot owned by nobody
             return join(c);
         }()},
    };
    for (auto& c : cases) {
        writefile(folder / "broken", c.text);
        GameState t = s;
        // Moving the cursor first means a load that wrote anything before failing would show up in
        // the comparison.
        t.curx = 1; // something the file would change
        SaveExtras y = x;
        const GameState before = t;
        const SaveExtras ybefore = y;
        Recorder ev;
        EXPECT_EQ(loadgame(t, ev, folder, "broken", y), LoadResult::Error) << c.what;
        EXPECT_EQ(ev.said, std::vector<std::string>{"Error loading game."}) << c.what;
        // Exactly one log line per refused file: the reason is logged once, not once per check
        // that failed.
        EXPECT_EQ(ev.logs.size(), 1u) << c.what;
        EXPECT_TRUE(t == before) << c.what;
        EXPECT_EQ(y.menunum, ybefore.menunum) << c.what;
        EXPECT_EQ(y.review, ybefore.review) << c.what;
    }
    // The untouched file loads.
    writefile(folder / "good", good);
    Recorder ev;
    SaveExtras y = x;
    GameState t = s;
    EXPECT_EQ(loadgame(t, ev, folder, "good", y), LoadResult::Loaded);
}

TEST_F(Saves, RowsAboveTheLoadedCountsAreCleared) {
    SaveExtras x;
    GameState small = playing(x);
    const std::string text = savetext(small, x);

    GameState big = small;
    Recorder ev;
    // Five more items and eight tasks, with row 8 filled. The smaller file must shrink both
    // tables, not just lower the counts.
    for (const char* code : {"A1", "A2", "A3", "A4", "A5"}) additem(big, ev, 1, code, 1);
    big.growtasks(8);
    big.tasks = 8;
    big.taskjob[8] = 1, big.taskplot[8] = 1, big.tasktime[8] = 500;
    SaveExtras y = x;
    ASSERT_TRUE(loadtext(text, big, y));
    EXPECT_EQ(big.items, small.items);
    // Tables are indexed from 1, so a count of n means n + 1 entries. For example, 3 tasks leave
    // tasktime with 4 entries.
    EXPECT_EQ(big.itemcode.size(), size_t(small.items) + 1);
    EXPECT_EQ(big.tasks, 3);
    EXPECT_EQ(big.tasktime.size(), 4u);
    // Growing the task table again never brings the old task back.
    Rng rng(1);
    // Growing again must start the new rows from zero, so the row-8 task removed by the load does
    // not come back.
    big.growtasks(8);
    EXPECT_EQ(big.tasktime[8], 0);
}

TEST_F(Saves, LineBreaksInTextsCannotShiftTheFile) {
    SaveExtras x;
    GameState s = playing(x);
    x.review[5] = "two\nlines";
    s.plotname[1] = "a\r\nb";
    GameState t = s;
    SaveExtras y = x;
    ASSERT_TRUE(loadtext(savetext(s, x), t, y));
    // Each CR and each LF becomes one space, so "a\r\nb" becomes "a  b" with two spaces. Every
    // text stays on one line, and the last history entry keeps its place.
    EXPECT_EQ(y.review[5], "two lines");
    EXPECT_EQ(t.plotname[1], "a  b");
    EXPECT_EQ(y.review[999], "oldest");
}

TEST_F(Saves, DamagedFilesEitherLoadAsAPlayableGameOrChangeNothing) {
    // Thousands of files damaged at random, a line or a few bytes at a time: each one is
    // refused whole, or it loads into a game the clock, the job list and the next save
    // can work on.
    SaveExtras x;
    const GameState s = playing(x);
    const std::vector<std::string> good = lines(savetext(s, x));
    // Values that are empty, out of range, not finite, not whole, comma-decimal, non-numeric or
    // too long for any integer, used to replace whole lines.
    const char* junk[] = {"", " 0 ", "-1 ", " 1000 ", " 99999 ", " 1e308 ", "nan", "inf", " .5 ", "-0 ",
                          " 3,5 ", "x", " 12 ", "-8 ", " 2 ", "\xff\xfe", " 1 1 ", "9999999999999999999"};
    // A fixed seed makes every round repeat exactly, so a failing round number can be rerun.
    std::mt19937 rng(7);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> l = good;
        for (int edits = 1 + int(rng() % 3); edits > 0; --edits) {
            const size_t at = rng() % l.size();
            // Each edit replaces a line with junk, deletes a line, duplicates a random line at
            // this spot, or overwrites one byte with any value.
            switch (rng() % 4) {
            case 0: l[at] = junk[rng() % std::size(junk)]; break;
            case 1: l.erase(l.begin() + long(at)); break;
            case 2: l.insert(l.begin() + long(at), l[rng() % l.size()]); break;
            default:
                if (!l[at].empty()) l[at][rng() % l[at].size()] = char(rng() % 256);
            }
        }
        std::string text;
        for (auto& line : l) text += line + "\r\n";
        // About one file in ten is also cut at a random length. This can leave it empty or end it
        // in the middle of a line.
        if (rng() % 10 == 0) text.resize(rng() % (text.size() + 1)); // cut short

        GameState t = s;
        SaveExtras y = x;
        // A refused file must leave the whole game as it was. A partly applied load fails here.
        if (!loadtext(text, t, y)) {
            EXPECT_TRUE(t == s) << "round " << round;
            continue;
        }
        ++loaded;
        Rng dice{uint64_t(round)};
        Recorder ev;
        // The game a damaged file loads must survive ten minutes' worth of clock ticks.
        for (int tick = 0; tick < 600; ++tick) clocktick(t, dice, ev);
        // The job list needs a plot under the cursor, so it is checked at every column of both
        // layers only when at least one plot loaded. The cursor is then put back.
        if (t.plots > 0) {
            const GameState before = t;
            for (t.curlayer = 1; t.curlayer <= 2; ++t.curlayer)
                for (t.curx = 1; t.curx <= 10; ++t.curx) listjobs(t);
            t.curx = before.curx, t.curlayer = before.curlayer;
        }
        GameState again = s;
        SaveExtras z = x;
        // Whatever was loaded must save into a file that loads again.
        EXPECT_TRUE(loadtext(savetext(t, y), again, z)) << "round " << round << ": a loaded game saves and loads";
    }
    // At least 100 of the 3000 rounds must load. Otherwise the loader would be refusing damage it
    // should accept.
    EXPECT_GT(loaded, 100) << "most damage to texts and amounts still loads";
}

} // namespace
} // namespace tw
