// The decisions and sentences of the job, inventory and energy menus, as tables of cases.

#include "ui/jobtexts.h"

#include <gtest/gtest.h>

using namespace tw;

// Each case shows how `tasktext` splits a count of seconds. For 3725: 3600 gives 1 hour, the
// remaining 125 gives 2 minutes, and 5 seconds are left. A unit that comes out as zero is left
// out, so 3601 skips the minutes and 3600 prints hours only. Unit words stay plural even for 1.
TEST(Tasktext, HoursMinutesSecondsStayPlural) {
    struct Case { long long seconds; const char* text; };
    // 7322 is 2·3600 + 2·60 + 2, and 450 is 7·60 + 30 with no hours part. The seconds are streamed
    // with any failure so the failing case can be seen.
    for (auto c : {Case{3725, "Cut down tree, 1 hours 2 minutes 5 seconds remaining."},
                   Case{3600, "Cut down tree, 1 hours remaining."},
                   Case{3601, "Cut down tree, 1 hours 1 seconds remaining."},
                   Case{60, "Cut down tree, 1 minutes remaining."},
                   Case{59, "Cut down tree, 59 seconds remaining."},
                   Case{1, "Cut down tree, 1 seconds remaining."},
                   Case{7322, "Cut down tree, 2 hours 2 minutes 2 seconds remaining."},
                   Case{450, "Cut down tree, 7 minutes 30 seconds remaining."}})
        EXPECT_EQ(tasktext("Cut down tree", c.seconds), c.text) << c.seconds;
}

// The inputs are in the order the rules are checked, and several break more than one rule to show
// which message wins. "ab_c" is both short and underscored, so the underscore test must run before
// the length test. "a b" is both short and spaced, so length comes before spaces. A tab next to an
// underscore still gets the return-character message, so every control character is caught first.
// An empty answer means the prompt was canceled, and an empty problem means the name is accepted.
TEST(Plotname, RulesApplyInTheirOrder) {
    struct Case { std::string name; const char* problem; };
    const Case cases[] = {
        {"", "Canceled."},
        {"Abc\rdefg", "Plot names may not contain a return character."},
        {"Abc\ndefg", "Plot names may not contain a return character."}, // every control character
        {"Ab\tc_defg", "Plot names may not contain a return character."},
        {"ab_c", "Plot names may not contain an underscore."},           // before the length test
        {"ab\"c", "Plot names may not contain quotes."},                 // before the length test
        {"Abcd", "Plot names must be between 5 and 12 characters long."},
        {"Thirteenchars", "Plot names must be between 5 and 12 characters long."},
        {"a b", "Plot names must be between 5 and 12 characters long."}, // length before spaces
        {"Green vale", "Plot names may not contain spaces."},
        {"Hill,top", "Plot names may not contain punctuation."},
        {"Back\\slash", "Plot names may not contain punctuation."},
        {"Tilde~land", "Plot names may not contain punctuation."},
        {"Grave`land", "Plot names may not contain punctuation."},
        {"Apos'trophe", "Plot names may not contain punctuation."},
        {"Vale5", ""},
        {"Twelveletter", ""},
        {"Meadow", ""},
    };
    // Each plot name is streamed on failure. Control characters in a failing name make the output
    // hard to read, but the case order above identifies the case.
    for (const auto& c : cases) EXPECT_EQ(plotnameproblem(c.name), c.problem) << c.name;
    // Every one of the thirty characters a nickname may not hold is refused here too.
    for (char p : std::string(",.?!/\\|@#$%^&*()-=+[]{}<>:;'`~"))
        EXPECT_EQ(plotnameproblem(std::string("Plot") + p + "name"), "Plot names may not contain punctuation.") << p;
}

// The prompt text and the checks must name the same bounds. Five and twelve characters pass and
// thirteen fails, so changing the limits in one place without the other breaks this test.
TEST(Plotname, PromptGivesTheSameLimitsTheRulesUse) {
    const std::string prompt = plotnameprompt;
    EXPECT_NE(prompt.find("between 5 and 12 characters"), std::string::npos);
    EXPECT_EQ(plotnameproblem("Abcde"), "");
    EXPECT_EQ(plotnameproblem("Abcdefghijkl"), "");
    EXPECT_NE(plotnameproblem("Abcdefghijklm"), "");
}

// In these cases a reward counts as a building job when its tile code is 5, or a whole number from
// 30 to 50. Later brackets such as "[SCOREx5]" or "[D=2]" do not change the result. A fractional
// code such as 5.1, a code outside the range (19, 29, 51) and an empty reward string all give
// false.
TEST(Buildingjob, MineEntranceAndBuildingTilesOnly) {
    struct Case { const char* gives; bool building; };
    for (auto c : {Case{"[T=31]", true}, Case{"[T=5]", true}, Case{"[T=30][SCOREx5]", true},
                   Case{"[T=50]", true}, Case{"[T=51]", false}, Case{"[T=29]", false},
                   Case{"[T=0][LOGx4-6]", false}, Case{"[T=5.1]", false}, Case{"[T=5][D=2]", true},
                   Case{"[T=19]", false}, Case{"", false}})
        EXPECT_EQ(buildingjob(c.gives), c.building) << c.gives;
}

// Each food is checked with and without the perk flag. The perk changes only MILK (15 to 20) and
// HONEY (20 to 30). Codes must match exactly: lower-case "milk" gives 0, as do raw R.FISH,
// uncooked CORN and a non-food BUCKET.
TEST(Foodvalue, TableAndTheMilkAndHoneyPerk) {
    struct Case { const char* code; int plain; int perk; };
    for (auto c : {Case{"OLIVES", 6, 6}, Case{"GRAPES", 8, 8}, Case{"APPLE", 9, 9}, Case{"MUSHROOM", 9, 9},
                   Case{"C.CORN", 10, 10}, Case{"C.EGG", 10, 10}, Case{"MILK", 15, 20}, Case{"HONEY", 20, 30},
                   Case{"C.STEAK", 20, 20}, Case{"BREAD", 30, 30}, Case{"F.FISH", 35, 35}, Case{"CAKE", 40, 40},
                   Case{"STEW", 45, 45}, Case{"WINE", 45, 45}, Case{"R.FISH", 0, 0}, Case{"CORN", 0, 0},
                   Case{"milk", 0, 0}, Case{"BUCKET", 0, 0}}) {
        EXPECT_EQ(foodvalue(c.code, false), c.plain) << c.code;
        EXPECT_EQ(foodvalue(c.code, true), c.perk) << c.code;
    }
}

// The answer is read as a number and cut down to a whole count: "2.7" gives 2, and "0.5" becomes
// 0. Surrounding spaces and a leading plus sign are accepted. Asking for exactly what is held ("4"
// of 4) is allowed. Anything over the held amount, zero, negative, empty, non-numeric, trailing
// junk ("3x"), a second dot, or a value too large to hold gives 0.
TEST(Eatamount, CutToAWholeNumberWithinWhatIsHeld) {
    struct Case { const char* answer; double held; long long number; };
    for (auto c : {Case{"3", 5, 3}, Case{"2.7", 5, 2}, Case{" 4 ", 4, 4}, Case{"5", 4, 0}, Case{"0", 4, 0},
                   Case{"0.5", 4, 0}, Case{"-2", 4, 0}, Case{"", 4, 0}, Case{"abc", 4, 0}, Case{"3x", 4, 0},
                   Case{"1.2.3", 4, 0}, Case{".", 4, 0}, Case{"99999999999999999999", 4, 0}, Case{"+2", 4, 2}})
        EXPECT_EQ(eatamount(c.answer, c.held), c.number) << '"' << c.answer << '"';
}

// The amount prints without trailing zeros ("0.5", "3"). The in-use sentence follows two spaces
// only when the in-use count is nonzero. It uses the singular "is … a job" for exactly 1 and "are
// … jobs" for any other count.
TEST(Inventorytext, ToolsOutOnJobs) {
    EXPECT_EQ(inventorytext("stone axes", 3, 0), "stone axes, 3");
    EXPECT_EQ(inventorytext("stone axes", 0, 1), "stone axes, 0.  Currently 1 is being used on a job.");
    EXPECT_EQ(inventorytext("ropes", 2, 4), "ropes, 2.  Currently 4 are being used on jobs.");
    EXPECT_EQ(inventorytext("flour", 0.5, 0), "flour, 0.5");
}

namespace {

// One plot, three jobs, and task slots to put them in.
GameState taskworld() {
    GameState s;
    // Two plots exist so that tasks on plot 2 can show that counts stay per plot. The grow calls
    // size the 1-based arrays before any index is written.
    s.plots = 2;
    s.growplots(2);
    s.curplot = 1;
    s.jobs = 3;
    s.growjobs(3);
    s.job[1] = "Cut down tree";
    // A leading "*" on a reward part marks a tool that is handed back when the task ends. The
    // chance prefix and any "xN" amount go with it, as the counts in the test below show.
    s.gives[1] = "[T=0][LOGx4-6][80%*S.AXE]";
    s.job[2] = "Pen in a horse";
    s.gives[2] = "[25%HORSE][80%*ROPEx2]";
    s.job[3] = "Boat fishing";
    s.gives[3] = "[R.FISHx2][98%*BOAT+*NETS+*FISHPOLE]";
    return s;
}

// Appends one task at the next 1-based index on layer 1. `time` is what is left to run, and 0
// counts as finished.
void addtask(GameState& s, int job, int plot, int x, int y, int time) {
    s.tasks += 1;
    // The arrays must grow before the writes below, or the new index would lie past their end.
    s.growtasks(s.tasks);
    s.taskjob[size_t(s.tasks)] = job;
    s.taskplot[size_t(s.tasks)] = plot;
    s.taskx[size_t(s.tasks)] = x;
    s.tasky[size_t(s.tasks)] = y;
    s.tasklayer[size_t(s.tasks)] = 1;
    s.tasktime[size_t(s.tasks)] = time;
}

} // namespace

// Only tasks on the asked plot that still have time left are counted. For plot 1 and S.AXE, the
// 100-second task counts, the finished one does not, and the plot-2 task does not, which gives 1.
// A part's amount is counted too, so "*ROPEx2" gives 2. Codes match whole, so NET does not match
// NETS, and an unstarred LOG is never counted.
TEST(Toolsinuse, RunningTasksOfThePlotHandingToolsBack) {
    GameState s = taskworld();
    addtask(s, 1, 1, 2, 2, 100); // an axe out
    addtask(s, 1, 1, 3, 3, 0);   // finished: its axe is home again
    addtask(s, 1, 2, 4, 4, 50);  // another plot's axe
    addtask(s, 2, 1, 5, 5, 10);  // two ropes
    addtask(s, 3, 1, 6, 6, 10);  // a chain of kept tools
    EXPECT_EQ(toolsinuse(s, 1, "S.AXE"), 1);
    EXPECT_EQ(toolsinuse(s, 2, "S.AXE"), 1);
    EXPECT_EQ(toolsinuse(s, 1, "ROPE"), 2);
    EXPECT_EQ(toolsinuse(s, 1, "BOAT"), 1);
    EXPECT_EQ(toolsinuse(s, 1, "FISHPOLE"), 1);
    EXPECT_EQ(toolsinuse(s, 1, "NET"), 0); // "*NETS" is another item
    EXPECT_EQ(toolsinuse(s, 1, "LOG"), 0); // gained, not handed back
    // All codes at once, as the inventory lists them.
    const std::map<std::string, int, std::less<>> out{{"BOAT", 1}, {"FISHPOLE", 1}, {"NETS", 1}, {"ROPE", 2}, {"S.AXE", 1}};
    // `toolsout` gathers every starred code of the plot's running tasks at once, keyed and sorted
    // by code.
    EXPECT_EQ(toolsout(s, 1), out);
    addtask(s, 1, 1, 7, 7, 5);
    // A second running axe task on plot 1 raises the count to 2, so counts add up across tasks
    // rather than flag presence.
    EXPECT_EQ(toolsinuse(s, 1, "S.AXE"), 2);
}

// Each key and layer pair selects one interest list, and `interesting` decides tile by tile
// whether a square belongs to it. One tile can appear in several lists: the guard tower counts
// both as a building and as a defense, and the ripe apple tree is on two lists.
TEST(Interest, EachListPicksItsTiles) {
    GameState s = taskworld();
    auto& g = s.tile[1];
    auto& d = s.dirt[1];
    g[1][1] = TileCode::of(1);    // water
    g[1][2] = TileCode::of(4.1);  // apple tree with apples
    g[1][3] = TileCode::of(7);    // empty beehive
    g[1][4] = TileCode::of(31);   // house
    g[1][5] = TileCode::of(44);   // walls
    g[1][6] = TileCode::of(19.3); // mature wheat
    g[1][7] = TileCode::of(8.1);  // cow with milk
    g[1][8] = TileCode::of(15);   // goblins
    g[1][9] = TileCode::of(0.1);  // tall grass
    g[1][10] = TileCode::of(24.2);
    g[2][1] = TileCode::of(5);    // mine entrance
    g[2][2] = TileCode::of(43);   // guard tower: a building and a defense
    g[2][3] = TileCode::of(13);   // wasteland: no ".3"
    d[3][1] = TileCode::of(6);    // copper ore
    // A negative underground code is kept out of the ore list below.
    d[3][2] = TileCode::of(-8);   // hidden iron ore
    d[3][3] = TileCode::of(17.1);
    d[3][4] = TileCode::of(12);   // topaz
    d[3][5] = TileCode::of(5);    // coal

    // Walks x in the outer loop and y in the inner one, so matches come out in x-then-y order,
    // which the expected vectors follow. A key with no list for that layer yields an empty vector
    // instead of a null dereference.
    auto listed = [&](int key, int layer) {
        std::vector<std::string> r;
        const InterestList* l = interestfor(key, layer);
        if (!l) return r;
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y)
                if (interesting(s, *l, 1, x, y)) r.push_back(std::to_string(x) + "," + std::to_string(y));
        return r;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(listed(87, 1), (V{"1,1"}));
    EXPECT_EQ(listed(65, 1), (V{"1,2"}));
    EXPECT_EQ(listed(72, 1), (V{"1,3"}));
    // Buildings include the mine entrance (5) beside the house (31) and the guard tower (43).
    EXPECT_EQ(listed(66, 1), (V{"1,4", "2,1", "2,2"}));
    EXPECT_EQ(listed(68, 1), (V{"1,5", "2,2"}));
    // Ripe tiles here are the apple tree with apples, mature wheat and tall grass.
    EXPECT_EQ(listed(82, 1), (V{"1,2", "1,6", "1,9"}));
    EXPECT_EQ(listed(76, 1), (V{"1,7", "1,10"}));
    EXPECT_EQ(listed(71, 1), (V{"1,8"}));
    // On the underground layer this key lists 6 and 17.1. It skips the hidden -8 and also 12 and
    // 5, which belong elsewhere or to no list.
    EXPECT_EQ(listed(79, 2), (V{"3,1", "3,3"}));
    EXPECT_EQ(listed(71, 2), (V{"3,4"}));
    EXPECT_EQ(listed(79, 1), V{}); // ores are an underground list
    // The same key can map to different lists, or to none, depending on the layer.
    EXPECT_EQ(interestfor(87, 2), nullptr);
    EXPECT_STREQ(interestfor(71, 2)->title, "Gems");
    EXPECT_STREQ(interestfor(71, 1)->title, "Goblins");

    // A running task on a ripe tile keeps it out of "Ready to harvest".
    addtask(s, 1, 1, 1, 6, 30);
    // The task at (1,6) still has 30 seconds left, so the mature wheat drops out while the apple
    // tree and grass stay.
    EXPECT_EQ(listed(82, 1), (V{"1,2", "1,9"}));
}
