// Filling and sorting the job table.

#include "fixture.h"
#include "game/jobs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tw {
namespace {

// Every job of the game at the index it must end up at.
const char* const jobnames[257] = {
    "Assist someone in need",
    "Assisting someone in need",
    "Bake bread",
    "Bake cake",
    "Bake potato",
    "Bind a book",
    "Boat fishing",
    "Bore a new mine shaft",
    "Braid twine",
    "Breed pig",
    "Build a merchant cart",
    "Build a potter's wheel",
    "Build a stone axe",
    "Build a stone hammer",
    "Build a stone hoe",
    "Build a stone knife",
    "Bundle sticks to burn",
    "Buy a new human worker",
    "Buy random cash crop seeds",
    "Buy random food seeds",
    "Buy random livestock",
    "Carve bricks",
    "Catch a wild horse",
    "Char wood into charcoal",
    "Check store",
    "Chop apple tree into firewood",
    "Chop firewood",
    "Chop olive tree into firewood",
    "Collect honey",
    "Collect rocks",
    "Collect sand",
    "Collect sticks",
    "Collect tall grass",
    "Construct a bakery",
    "Construct a barracks",
    "Construct a castle",
    "Construct a church",
    "Construct a city",
    "Construct a factory",
    "Construct a forge",
    "Construct a guard tower",
    "Construct a house",
    "Construct a pig pen",
    "Construct a smeltery",
    "Construct a stable",
    "Construct a store",
    "Construct a tavern",
    "Construct a textile mill",
    "Construct a windmill",
    "Construct a workshop",
    "Construct protective walls",
    "Cook beef stew",
    "Cook chicken",
    "Cook corn",
    "Cook fish",
    "Cook mutton",
    "Craft a barrel",
    "Craft a fishing pole",
    "Craft a longbow",
    "Craft a men's suit",
    "Craft a small boat",
    "Craft a woman's dress",
    "Craft a Yeti robe",
    "Craft and sell a crown to the king",
    "Craft and sell a diamond ring",
    "Craft and sell a fancy dining set",
    "Craft and sell a ruby necklace",
    "Craft and sell a saphire bracelet",
    "Craft and sell a topaz necklace",
    "Craft and sell an emerald ring",
    "Craft and sell golden candlesticks",
    "Craft arrows",
    "Craft leather armor",
    "Create bronze",
    "Create olive oil",
    "Cut down tree",
    "Deconstruct a tree",
    "Deploy knight camp",
    "Deploy pikeman camp",
    "Dig for clay",
    "Dig for rocks",
    "Dip candles",
    "Extra rations",
    "Extract lanolin wax",
    "Fashion a wooden shovel",
    "Feed the chickens",
    "Feed the dairy cow",
    "Feed the pig",
    "Feed the piglet",
    "Feed the sheep",
    "Feed your horses",
    "Fell a tree",
    "Fertilize barley crop",
    "Fertilize beet crop",
    "Fertilize corn crop",
    "Fertilize cotton crop",
    "Fertilize grape crop",
    "Fertilize hemp crop",
    "Fertilize olive crop",
    "Fertilize potato crop",
    "Fertilize wheat crop",
    "Fish fry",
    "Forge a bronze pan",
    "Forge a copper pot",
    "Forge a pike",
    "Forge a plow",
    "Forge a steel axe",
    "Forge a steel saw",
    "Forge a sword",
    "Forge an iron bucket",
    "Forge an iron pickaxe",
    "Forge barrel rings",
    "Forge plate armor",
    "Form steel",
    "Fortify the chickens with calcium",
    "Fortify the dairy cow with calcium",
    "Fortify the pig with calcium",
    "Fortify the piglet with calcium",
    "Fortify the sheep with calcium",
    "Fortify your horses with calcium",
    "Grill bacon",
    "Grill steak",
    "Grind a fossil",
    "Grind flour",
    "Grind limestone",
    "Grind sugar beets",
    "Grind wood shavings",
    "Grow mycelium",
    "Hard boil an egg",
    "Harvest barley",
    "Harvest corn",
    "Harvest grapes",
    "Harvest hemp",
    "Harvest mushrooms",
    "Harvest potatoes",
    "Harvest sugar beets",
    "Harvest wheat",
    "Hunting trip",
    "Impregnate one of the human slaves",
    "Inspect the mine",
    "Make a clay pot",
    "Make beer",
    "Make cheese",
    "Make clay shingles",
    "Make paper",
    "Make wine",
    "Make wooden shingles",
    "Manufacture a boiler",
    "Manufacture a bronze gear",
    "Manufacture a small boat",
    "Manufacture a steam saw",
    "Manufacture a steam shovel",
    "Milk the dairy cow",
    "Mine coal",
    "Mine copper ore",
    "Mine diamonds",
    "Mine emeralds",
    "Mine fresh copper ore",
    "Mine fresh diamonds",
    "Mine fresh emeralds",
    "Mine fresh gold dust",
    "Mine fresh iron ore",
    "Mine fresh rubies",
    "Mine fresh saphires",
    "Mine fresh silver ore",
    "Mine fresh tin ore",
    "Mine fresh topaz",
    "Mine gold dust",
    "Mine iron ore",
    "Mine limestone",
    "Mine rubies",
    "Mine salt",
    "Mine saphires",
    "Mine silver ore",
    "Mine tin ore",
    "Mine topaz",
    "Mine underground stone",
    "Mint gold coins",
    "Pan for gold",
    "Pen in a dairy cow",
    "Pen in a sheep",
    "Pick apples",
    "Pick cotton",
    "Pick olives",
    "Plant an apple tree",
    "Plant barley",
    "Plant corn",
    "Plant cotton",
    "Plant flowers",
    "Plant grapes",
    "Plant hemp",
    "Plant olives",
    "Plant potatoes",
    "Plant sugar beets",
    "Plant wheat",
    "Plow the earth",
    "Process logs into lumber",
    "Process rock into bricks",
    "Saw logs into lumber",
    "Scrape animal fur",
    "Sell bronze to the kingdom",
    "Sell copper to the kingdom",
    "Sell dresses to the kingdom",
    "Sell gold to the kingdom",
    "Sell iron to the kingdom",
    "Sell silver to the kingdom",
    "Sell steel to the kingdom",
    "Sell suits to the kingdom",
    "Sell tin to the kingdom",
    "Sell Yeti robes to the kingdom",
    "Send a knight to attack goblins",
    "Send a knight to rob your rivals",
    "Send a pikeman to attack goblins",
    "Send a pikeman to rob your rivals",
    "Send a saboteur to attack one of your rivals",
    "Send a slave to attack goblins",
    "Send supplies to another land",
    "Set your perks and fault",
    "Settle a new plot of land",
    "Sheer the sheep",
    "Shore fishing",
    "Slaughter cow",
    "Slaughter pig",
    "Smelt copper ore",
    "Smelt gold ore",
    "Smelt iron ore",
    "Smelt limestone with iron ore",
    "Smelt sand into glass",
    "Smelt silver ore",
    "Smelt tin ore",
    "Spear fishing",
    "Spin rope",
    "Split firewood",
    "Start a chicken coop",
    "Start a mine",
    "Start an underground storage cache",
    "Steam chicken",
    "Steam corn",
    "Steam eggs",
    "Steam fish",
    "Steam potatoes",
    "Steam shovel into the dirt",
    "Steam shovel limestone",
    "Steam shovel underground stone",
    "Take down knight camp",
    "Take down pikeman camp",
    "Tan leather",
    "Throw clay pots",
    "Tie a net",
    "Till the ground",
    "Train a knight",
    "Train a pikeman",
    "Tunnel into the dirt",
    "Upgrade a house into a tudor house",
    "Weave cloth from cotton",
    "Weave cloth from wool",
    "Weave straw basket",
};

// jobslist sets s.jobs to 257 and stores the names sorted into job[1..257]. jobnames is 0-based,
// so row i is compared with entry i - 1.
TEST(Jobslist, EveryJobAtItsIndexInNameOrder) {
    GameState s;
    jobslist(s);
    ASSERT_EQ(s.jobs, 257);
    for (int i = 1; i <= 257; ++i) EXPECT_EQ(s.job[i], jobnames[i - 1]) << i;
}

// A second jobslist must discard rows appended beyond the built-in table and leave the state equal
// to one fresh fill.
TEST(Jobslist, ColumnsTravelTogetherAndRefillingStartsAgain) {
    GameState s;
    jobslist(s);
    // A quest of the server appends rows; a new fill forgets them.
    s.growjobs(260);
    s.jobs = 260;
    s.job[258] = "Quest";
    jobslist(s);
    ASSERT_EQ(s.jobs, 257);
    // Size 258 is the unused slot 0 plus 257 rows, so the refill shrinks the columns as well as
    // the count, not only s.jobs.
    EXPECT_EQ(s.job.size(), size_t(258));
    GameState again;
    jobslist(again);
    // Comparing the whole GameState with a fresh fill shows that no trace of the quest rows is
    // left in any column.
    EXPECT_EQ(s, again);

    // Each row is looked up by name in jobdefs, and every column must come from that same
    // definition. Sorting therefore has to move description, requirements, rewards, completed flag
    // and sounds together with the name. takesound and finishsound are both filled from the single
    // sound field.
    for (int i = 1; i <= s.jobs; ++i) {
        const JobDef* d = std::find_if(jobdefs, jobdefs + jobdefcount, [&](const JobDef& j) { return s.job[i] == j.name; });
        // A row whose name is not in jobdefs would mean a name was sorted away from its
        // definition.
        ASSERT_NE(d, jobdefs + jobdefcount) << s.job[i];
        EXPECT_EQ(s.jobdesc[i], d->desc) << i;
        EXPECT_EQ(s.requires_[i], d->requires_) << i;
        EXPECT_EQ(s.gives[i], d->gives) << i;
        EXPECT_EQ(s.completed[i], d->completed) << i;
        EXPECT_EQ(s.takesound[i], d->sound) << i;
        EXPECT_EQ(s.finishsound[i], d->sound) << i;
    }
    // Row 32 is "Collect sticks" in sorted order. Its terrain list "2/4.1/14.3" is the one the
    // rule tests use for this job.
    EXPECT_EQ(s.requires_[32], "[T=2/4.1/14.3][TIMEx1]");
    EXPECT_EQ(s.takesound[32], "Csticks");
}

// jobnameless compares without regard to case. "woman's" sorts before "Yeti" because w comes
// before y, although plain byte order would put the capital Y first.
TEST(Jobslist, OrderIgnoresCaseAndDefinitionOrder) {
    EXPECT_TRUE(jobnameless("Craft a woman's dress", "Craft a Yeti robe"));
    EXPECT_FALSE(jobnameless("Craft a Yeti robe", "Craft a woman's dress"));
    // A space sorts before a letter, so "Craft a Yeti" precedes "Craft and" and "Assist someone"
    // precedes "Assisting".
    EXPECT_TRUE(jobnameless("Craft a Yeti robe", "Craft and sell a crown to the king"));
    EXPECT_TRUE(jobnameless("Assist someone in need", "Assisting someone in need"));

    // Feeding the definitions in reverse must give an identical state, so the row order depends
    // only on the name sort and never on the order of the input.
    std::vector<JobDef> reversed(std::rbegin(test::testjobs), std::rend(test::testjobs));
    GameState a, b;
    test::testjobslist(a);
    jobslist(b, reversed);
    EXPECT_EQ(a, b);
    // findjob returns the row index, so neighbours in sorted order differ by one. An unknown name
    // returns 0, which can never be a real row because rows start at 1.
    EXPECT_EQ(findjob(a, "Collect sticks") + 1, findjob(a, "Collect tall grass"));
    EXPECT_EQ(findjob(a, "Nothing like this"), 0);
}

} // namespace
} // namespace tw
