// The developer tools on small fixtures: each tool's output for a known input, and the
// subcommands on a throw-away program folder.

#include "devtools/developer.h"
#include "game/jobs.h"
#include "game/saves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

using namespace tw;
using namespace tw::devtools;
namespace fs = std::filesystem;

namespace {

// A fresh temporary program folder for one test, removed with everything in it when the object
// goes out of scope. The name joins the process id and a counter, so folders in one test run
// differ. The remove_all before the create clears any leftover from an earlier process with the
// same id.
struct Folder {
    fs::path path;
    Folder() {
        // Shared by every Folder in the process, so each new one takes the next number.
        static int counter = 0;
        path = fs::temp_directory_path() / ("tw-dev-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        // The error_code form keeps the destructor from throwing when removal fails.
        fs::remove_all(path, ec);
    }
    // Binary mode writes the text byte for byte, so a "\r\n" in a fixture stays as given.
    void write(const std::string& name, const std::string& text) const { std::ofstream(path / name, std::ios::binary) << text; }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Arguments for a tool's main: "--dir" and this folder, then rest. For example,
    // args({"notes.txt"}) gives {"--dir", path, "notes.txt"}.
    Args args(std::initializer_list<std::string> rest = {}) const {
        Args a{"--dir", path.string()};
        a.insert(a.end(), rest);
        return a;
    }
};

// Appends a job at index jobs+1, so jobs are numbered from 1. Each one gets the description
// "described", so a test can see which descriptions a tool clears.
void addjob(GameState& s, const std::string& name, const std::string& requires_, const std::string& gives) {
    s.jobs += 1;
    // The arrays are grown before the new index is written.
    s.growjobs(s.jobs);
    s.job[size_t(s.jobs)] = name;
    s.jobdesc[size_t(s.jobs)] = "described";
    s.requires_[size_t(s.jobs)] = requires_;
    s.gives[size_t(s.jobs)] = gives;
}

/// One player, `plots` plots with a few marked tiles, an item, a job and a task.
GameState smallgame(int plots, const std::string& prefix) {
    GameState s;
    s.players = 1;
    s.growplayers(1);
    s.playername[1] = "Dev";
    s.coins[1] = 10;
    s.plots = plots;
    s.growplots(plots);
    // Each plot differs where the tests look: plot t is protected t-1, and its tile at (10, 10) is
    // 30+t, so plot 1 has 31 and plot 2 has 32.
    for (int t = 1; t <= plots; ++t) {
        const size_t i = size_t(t);
        s.plotname[i] = prefix + std::to_string(t);
        s.plotowner[i] = 1;
        s.plotkind[i] = 2;
        s.plotprotected[i] = t - 1;
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) s.dirt[i][size_t(x)][size_t(y)] = TileCode::of(-1);
        s.tile[i][1][1] = TileCode::of(4.1);
        s.tile[i][10][10] = TileCode::of(30 + t);
        s.dirt[i][2][1] = TileCode::of(-5);
        s.dirt[i][3][1] = TileCode::of(3);
        s.workers[i] = 3;
        s.maxworkers[i] = 4;
        s.freeworkers[i] = 2;
        s.plotextra[i] = 7;
        s.treescleared[i] = 1;
        s.energy[i] = 150;
    }
    s.items = 1;
    s.growitems(1);
    s.itemcode[1] = "LOG";
    s.itemamount[1] = 4;
    s.itemplot[1] = 1;
    // One item (4 LOG on plot 1), one job and one task of that job on plot 1 give the save
    // something in each list.
    addjob(s, "Cut down tree", "[T=2][TIMEx1]", "[LOGx4-6]");
    s.tasks = 1;
    s.growtasks(1);
    s.taskjob[1] = 1;
    s.taskplot[1] = 1;
    s.tasktime[1] = 30;
    s.curplot = 1;
    s.curx = s.cury = 5;
    s.curlayer = 1;
    return s;
}

// The version "2.7c" matches the first line of the broken file written in the SavePlots test.
std::string savefile(const GameState& s) {
    SaveExtras x;
    x.version = "2.7c";
    return savetext(s, x);
}

} // namespace

TEST(Balance, GroupsTheJobsByDurationWithTheOverridesApplied) {
    struct Case {
        int hundredths;
        const char* text;
    };
    // Hundredths become a number with trailing zeros dropped: 50 gives "0.5" and 6000 gives "60".
    for (auto c : {Case{0, "0"}, Case{5, "0.05"}, Case{25, "0.25"}, Case{50, "0.5"}, Case{100, "1"}, Case{125, "1.25"},
                   Case{6000, "60"}})
        EXPECT_EQ(timetext(c.hundredths), c.text);

    GameState s;
    addjob(s, "Bake bread", "[FLOUR][TIMEx2]", "");
    addjob(s, "Build a house", "[LOGx10][TIMEx30]", "");
    addjob(s, "Collect sticks", "[T=2][TIMEx0.5]", "");
    addjob(s, "Dig a well", "[TIMEx90]", ""); // past an hour: not listed
    addjob(s, "Eat", "", "");
    // Two overrides surrounded by blank CRLF lines. The expected text puts both overrides (0.05
    // and 2) in the first group and Build a house (30) in the next. Dig a well (90) and Eat, which
    // has no TIME, are left out, so three of the five jobs are listed: "Done  3/5".
    Balance b = balancerequirements(s, "\r\nBake bread===[FLOUR][WOOD][TIMEx0.05]\r\n\r\nCollect sticks===[T=2][TIMEx2]\r\n");
    EXPECT_TRUE(b.problems.empty());
    EXPECT_EQ(b.text, "Bake bread===[FLOUR][WOOD][TIMEx0.05]\r\n"
                      "\r\n"
                      "Collect sticks===[T=2][TIMEx2]\r\n"
                      "\r\n"
                      "Build a house===[LOGx10][TIMEx30]\r\n"
                      "\r\n");
    EXPECT_EQ(balancemessage(b), "Done  3/5");
    // Job 1 is Bake bread, which is listed; job 4, Dig a well, is not.
    EXPECT_EQ(s.jobdesc[1], "");           // listed jobs lose their description
    EXPECT_EQ(s.jobdesc[4], "described");

    // One problem for the unknown job name and one for the line without "===".
    Balance bad = balancerequirements(s, "Nobody===[TIMEx1]\nno separator\n");
    EXPECT_EQ(bad.problems.size(), 2u);
}

TEST(Balance, RewritesOutputTxtOnlyWhenEveryLineIsUnderstood) {
    Folder f;
    // With no output.txt the tool fails and creates none.
    EXPECT_EQ(balancemain(f.args()), 1); // the file must exist first
    EXPECT_FALSE(fs::exists(f.path / "output.txt"));

    f.write("output.txt", "Collect sticks===[T=2][TIMEx0.05]\r\n");
    ASSERT_EQ(balancemain(f.args()), 0);
    std::string out = f.read("output.txt");
    // The shortest group comes first and now holds the edited job.
    std::string first = out.substr(0, out.find("\r\n\r\n") + 2);
    EXPECT_NE(first.find("Collect sticks===[T=2][TIMEx0.05]\r\n"), std::string::npos) << first;
    // Running again over its own output changes nothing.
    ASSERT_EQ(balancemain(f.args()), 0);
    EXPECT_EQ(f.read("output.txt"), out);

    // A line naming no job would be lost: the file stays as the developer left it.
    f.write("output.txt", "Collect stix===[TIMEx1]\r\n");
    EXPECT_EQ(balancemain(f.args()), 1);
    EXPECT_EQ(f.read("output.txt"), "Collect stix===[TIMEx1]\r\n");
}

TEST(Countwords, CountsTheWordsBeforeEachBlank) {
    // Here 8 tokens count: six on the first line and "a" and "b" on the third. The lone =, & and
    // the quote mark do not count, nor do words that end a line (end, single, c, x). At four cents
    // a word, 8 gives $0.32; without the three "a", 5 gives $0.2.
    WordCount c = countwords("The cat = a dog & a \"bird\" end\r\n"
                             "single\r\n"
                             " a  b c\r\n"
                             "\" x\r\n");
    EXPECT_EQ(c.words, 8);
    EXPECT_EQ(c.as, 3);
    EXPECT_EQ(c.list, (std::vector<std::string>{"\"bird\"", "The", "b", "cat", "dog"}));
    EXPECT_EQ(countmessage(c), "8($0.32)     a=3    so without a = 5($0.2)");

    Folder f;
    // Without count.txt the tool fails.
    EXPECT_EQ(countwordsmain(f.args()), 1);
    f.write("count.txt", "one two three\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(countwordsmain(f.args()), 0);
    // "three" ends the line, so only two words count.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2($0.08)     a=0    so without a = 2($0.08)\n");
}

TEST(Itemdump, ListsEachRewardCodeOnce) {
    GameState s;
    addjob(s, "A", "", "[LOGx4-6][STICKx1-2][T=0]");
    addjob(s, "B", "", "[50%APPLEx2][*S.AXE][RANDOMFOOD][3%T=0+R.STEAKx2-3+HIDE]");
    addjob(s, "C", "", "[COINx5+SCORE][D=3][LOG][HONEY+WAX]");
    // LOG is named twice across the jobs but listed once; the codes come back sorted.
    std::vector<std::string> codes = rewardcodes(s);
    EXPECT_EQ(codes, (std::vector<std::string>{"APPLE", "COIN", "LOG", "S.AXE", "STICK"}));
    // Lines are numbered from 1 and end in CRLF.
    EXPECT_EQ(itemdumptext({"APPLE", "COIN"}), "if z = 1 then tempm2$ = \"APPLE\"\r\nif z = 2 then tempm2$ = \"COIN\"\r\n");

    // The game's own table: every line in the form, no key of the job language.
    Folder f;
    testing::internal::CaptureStdout();
    ASSERT_EQ(itemdumpmain(f.args()), 0);
    std::string said = testing::internal::GetCapturedStdout();
    // The tool writes items.txt in the folder and prints how many lines it wrote.
    std::istringstream in(f.read("items.txt"));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        EXPECT_EQ(line.rfind("if z = " + std::to_string(n) + " then tempm2$ = \"", 0), 0u) << line;
        EXPECT_EQ(line.find("RANDOM"), std::string::npos) << line;
        EXPECT_EQ(line.find("T="), std::string::npos) << line;
    }
    EXPECT_GT(n, 50);
    EXPECT_EQ(said, std::to_string(n) + " types of items\n");
}

TEST(Plots, SavePlotsWritesOneValueALine) {
    GameState s = smallgame(2, "Field ");
    std::string text = saveplotstext(s);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        ASSERT_FALSE(l.empty());
        ASSERT_EQ(l.back(), '\r');
        l.pop_back();
        lines.push_back(l);
    }
    // One line for the plot count, then 220 lines for each plot.
    ASSERT_EQ(lines.size(), 1u + 2 * 220);
    // Non-negative numbers get a space before them, negatives a minus in its place, and each is
    // followed by a space.
    EXPECT_EQ(lines[0], " 2 ");
    EXPECT_EQ(lines[1], "Field 1");
    // Owner 1, kind 2 and protected 0 for plot 1.
    EXPECT_EQ((std::vector<std::string>(lines.begin() + 2, lines.begin() + 5)), (std::vector<std::string>{" 1 ", " 2 ", " 0 "}));
    // Tiles follow as pairs of surface and underground, y running fastest. (2, 1) is the 11th
    // tile, so its underground is at 5 + 20 + 1, and (10, 10), the 100th tile, starts at 5 + 198.
    EXPECT_EQ(lines[5], " 4.1 ");  // tile (1, 1)
    EXPECT_EQ(lines[6], "-1 ");    // its hidden underground
    EXPECT_EQ(lines[5 + 20 + 1], "-5 "); // x = 2, y = 1: hidden coal
    EXPECT_EQ(lines[5 + 198], " 31 "); // tile (10, 10)
    // After the 200 tile lines come workers 3, maxworkers 4, freeworkers 2, extra 7, trees cleared
    // 1 and energy 150, then five zeros and five ones.
    EXPECT_EQ((std::vector<std::string>(lines.begin() + 205, lines.begin() + 221)),
              (std::vector<std::string>{" 3 ", " 4 ", " 2 ", " 7 ", " 1 ", " 150 ", "0", "0", "0", "0", "0", "1", "1", "1",
                                        "1", "1"}));
    EXPECT_EQ(lines[221], "Field 2");

    Folder f;
    f.write("mygame", savefile(s));
    testing::internal::CaptureStdout();
    ASSERT_EQ(saveplotsmain(f.args({"mygame"})), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(f.read("plots.txt"), text);
    // A version and a plot count with no plot after it makes the tool fail.
    f.write("broken", "2.7c\r\n 1 \r\n");
    EXPECT_EQ(saveplotsmain(f.args({"broken"})), 1);
}

TEST(Plots, LoadPlotsTakesThePlotsAndKeepsTheRest) {
    GameState from = smallgame(2, "Far ");
    // Plot 2 has only 3 workers, so the 9 free ones load as 3.
    from.freeworkers[2] = 9; // more free than living there: cut down to the workers
    std::string text = savefile(from);
    // A file written where the comma is the decimal point.
    size_t p = text.find("\r\n 4.1 \r\n");
    ASSERT_NE(p, std::string::npos);
    // Both strings are 9 characters, so only the decimal point changes; the tile still has to load
    // as 4.1.
    text.replace(p, 9, "\r\n 4,1 \r\n");

    GameState into = smallgame(1, "Home ");
    into.items = 1;
    into.itemcode[1] = "CLAY";
    std::string error;
    // into's one plot is replaced by the file's two. Its items and player stay as they were.
    ASSERT_TRUE(loadplots(text, into, error)) << error;
    EXPECT_EQ(into.plots, 2);
    EXPECT_EQ(into.plotname[2], "Far 2");
    EXPECT_EQ(into.tile[1][1][1], TileCode::of(4.1));
    EXPECT_EQ(into.dirt[2][2][1], TileCode::of(-5));
    EXPECT_EQ(into.freeworkers[2], 3);
    EXPECT_EQ(into.itemcode[1], "CLAY"); // not a plot field: kept
    EXPECT_EQ(into.playername[1], "Dev");

    // A file cut short changes nothing.
    GameState before = into;
    // A third of the text is not enough; loadplots fails with an error and leaves the state
    // exactly as before.
    EXPECT_FALSE(loadplots(text.substr(0, text.size() / 3), into, error));
    EXPECT_NE(error, "");
    EXPECT_EQ(into, before);

    // Through the subcommand: the target saved game is rewritten and still loads.
    Folder f;
    f.write("far", savefile(from));
    f.write("home", savefile(smallgame(1, "Home ")));
    testing::internal::CaptureStdout();
    // The plots of the saved game far are written into the saved game home.
    ASSERT_EQ(loadplotsmain(f.args({"far", "--into", "home"})), 0);
    testing::internal::GetCapturedStdout();
    GameState loaded;
    SaveExtras x;
    ASSERT_TRUE(loadtext(f.read("home"), loaded, x));
    EXPECT_EQ(loaded.plots, 2);
    EXPECT_EQ(loaded.plotname[2], "Far 2");
    std::string home = f.read("home");
    // A missing source fails and leaves home byte for byte as it was.
    EXPECT_EQ(loadplotsmain(f.args({"missing", "--into", "home"})), 1);
    EXPECT_EQ(f.read("home"), home);
}

TEST(Fixfile, EndsEveryLineWithCrLfAndDropsEmptyOnes) {
    // "\n", "\r\n" and a lone "\r" each end a line. Empty lines are dropped, a last line without
    // an ending gets "\r\n", and empty input stays empty.
    EXPECT_EQ(fixlines("a\nb\n\nc\r\nd\re"), "a\r\nb\r\nc\r\nd\r\ne\r\n");
    EXPECT_EQ(fixlines(""), "");
    Folder f;
    f.write("notes.txt", "first\n\nsecond\n");
    ASSERT_EQ(fixfilemain(f.args({"notes.txt"})), 0);
    EXPECT_EQ(f.read("notes.txt"), "first\r\nsecond\r\n");
    // A missing file fails and is not created.
    EXPECT_EQ(fixfilemain(f.args({"missing.txt"})), 1);
    EXPECT_FALSE(fs::exists(f.path / "missing.txt"));
    // Nothing but the file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.path), fs::directory_iterator()), 1);
}
