// The job table's shape: its counts, the fixed rows, and every code and value in its
// strings taken from the game's vocabularies.

#include "fixedrows.h"

#include "game/jobs.h"
#include "game/joblang.h"
#include "game/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {
namespace {

using jobtest::fixedrows;
using jobtest::jobnames;

// The item vocabulary. Requirement and reward brackets may name only these codes, or the pseudo
// codes below. `MakesEveryItemItNeeds` also demands that each one is produced by some job.
const std::set<std::string> itemcodes{
    "APPLE", "ARMOR", "ARROWS", "AXE", "B.POTATO", "BACON", "BARLEY", "BARREL", "BARREL.R", "BASKET", "BEER", "BEET",
    "BOAT", "BOIL", "BOOK", "BOW", "BREAD", "BRICK", "BRONZE", "BUCKET", "C.CHICKEN", "C.CORN", "C.EGG", "C.FISH",
    "C.MUTTON", "C.ORE", "C.SEED", "C.STEAK", "CAKE", "CALCIUM", "CALF", "CANDLE", "CART", "CHEESE", "CLAY",
    "CLAYPOT", "CLOTH", "COAL", "COPPER", "CORN", "COTTON", "DIAMOND", "DRESS", "EGG", "EMERALD", "F.FISH",
    "FEATHER", "FIREWOOD", "FISHPOLE", "FLOUR", "FLOWERS", "FOSSIL", "FUR", "G.DUST", "GEAR", "GLASS", "GOLD",
    "GRAPES", "GREASE", "H.SEED", "HEMP", "HIDE", "HONEY", "HORSE", "I.ORE", "IRON", "KNIGHT", "L.ARMOR", "LAMB",
    "LEATHER", "LIMESTONE", "LOG", "LUMBER", "MANURE", "MILK", "MUSHROOM", "MYCELIUM", "NET", "OIL", "OLIVES",
    "P.WHEEL", "PAN", "PAPER", "PICKAXE", "PIGLET", "PIKE", "PIKEMAN", "PLOW", "POT", "POTATO", "PULP", "R.CHICKEN",
    "R.FISH", "R.MUTTON", "R.PORK", "R.STEAK", "ROBE", "ROCK", "ROPE", "RUBY", "S.AXE", "S.HAMMER", "S.HOE",
    "S.KNIFE", "S.ORE", "SALT", "SAND", "SAPHIRE", "SAW", "SHINGLES", "SILVER", "ST.SAW", "ST.SHOVEL", "STEEL",
    "STEW", "STICK", "STRAW", "SUGAR", "SUIT", "SWORD", "T.ORE", "TIN", "TOPAZ", "TWINE", "W.SHOVEL", "WAX",
    "WHEAT", "WINE", "WOOL", "PLOT"};
// Codes a requirement bracket may name that are not items.
const std::set<std::string> requirepseudo{"COIN", "ENERGY", "WORKER", "POPROOM", "ONLINE", "OFFLINE"};
// Codes a reward may give that are not items.
const std::set<std::string> rewardpseudo{"COIN", "SCORE", "SLAVE", "MAXPOP", "LOSTPOP", "ENERGY"};
// Reward words that are not items. The three RANDOM ones stand for the item lists that `gained`
// expands them to.
const std::set<std::string> rewardwords{"GROW", "REVEAL", "HELP", "RANDOMFOOD", "RANDOMCASH", "RANDOMLIVE"};
// Allowed reward chance percentages. The test below also checks that a chance is written as
// exactly one of these whole numbers.
const std::set<int> chances{1, 2, 3, 5, 6, 8, 10, 12, 20, 25, 30, 40, 50, 70, 75, 80, 85, 90, 95, 97, 98, 99};
// Allowed "low-high" reward amounts, compared as text. For example, "R.STEAKx2-3" has the amount
// "2-3".
const std::set<std::string> ranges{"0-2", "0-3", "1-2", "1-3", "2-3", "3-4", "3-5", "4-6",
                                   "5-6", "5-7", "7-8", "8-10", "9-11", "10-12", "10-14"};
// Allowed TIMEx values, compared as text, so "0.50" would be refused even though "0.5" is
// accepted.
const std::set<std::string> times{"0.05", "0.25", "0.5", "1", "1.25", "1.5", "1.75", "2", "2.5", "3", "3.25",
                                  "3.75", "4", "4.5", "5", "7", "7.5", "8", "10", "15", "30"};
// Surface tile codes as text, checked for every T= value in requirements and in rewards.
const std::set<std::string> surfacecodes{
    "0",  "0.1",  "1",    "2",    "3",    "4",    "4.1",  "5",    "6",    "7",    "7.1",  "8",    "8.1",
    "9",  "10",   "10.1", "10.2", "10.3", "11",   "11.1", "11.2", "11.3", "12",   "12.1", "13",   "14",
    "14.1", "14.2", "14.3", "15", "16",   "16.1", "16.2", "16.3", "17",   "17.1", "17.2", "17.3", "18",
    "18.1", "18.2", "18.3", "19", "19.1", "19.2", "19.3", "20",   "20.1", "20.2", "20.3", "21",   "21.1",
    "21.2", "21.3", "22", "23",   "24",   "24.1", "24.2", "30",   "31",   "32",   "33",   "34",   "35",
    "36",  "37",  "38",  "39",  "40",  "41",  "42",  "43",  "44",  "45",  "46",  "47",  "48",  "49",  "50"};
// Underground codes as text, checked for every D= value.
const std::set<std::string> undercodes{"1",    "2",  "3",    "4",  "5",    "6",  "6.1",  "7",  "7.1",
                                       "8",    "8.1", "9",   "9.1", "10",  "10.1", "11", "11.1", "12",
                                       "12.1", "13", "13.1", "14", "14.1", "15", "16",   "17", "17.1", "18"};

// When `s` is shorter than `p`, `substr` returns all of `s`, which cannot equal `p`, so the result
// is false rather than an exception.
bool startswith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The loop ends only once `nextbracket` has consumed all of `s`. The bodies come back in the order
// they appear.
std::vector<std::string> brackets(std::string_view s) {
    std::vector<std::string> v;
    while (!s.empty()) v.emplace_back(nextbracket(s));
    return v;
}

/// The parts of a reward bracket, without its chance; the chance text goes to `chance`.
std::vector<std::string> parts(std::string body, std::string* chance = nullptr) {
    // Only the first '%' splits off the chance. For "3%T=0+R.STEAKx2-3+HIDE" the chance is "3" and
    // the body becomes "T=0+R.STEAKx2-3+HIDE".
    if (size_t p = body.find('%'); p != std::string::npos) {
        if (chance) *chance = body.substr(0, p);
        body = body.substr(p + 1);
    }
    std::vector<std::string> v;
    size_t start = 0;
    // The body is split at each '+'. The example above gives {"T=0", "R.STEAKx2-3", "HIDE"}. A
    // body with no '+' gives one part, and an empty body gives one empty part.
    for (size_t plus; (plus = body.find('+', start)) != std::string::npos; start = plus + 1)
        v.push_back(body.substr(start, plus - start));
    v.push_back(body.substr(start));
    return v;
}

std::string codeof(std::string_view part) {
    // The leading star of a handed-back tool is dropped before the code is separated from its
    // amount.
    if (startswith(part, "*")) part.remove_prefix(1);
    return std::string(splitamount(part).code);
}

/// Every item code a job's rewards can give (random rewards as the items they become).
std::set<std::string> gained(const JobDef& j) {
    // The items each random reward may turn into. They are added whole, so every candidate counts
    // as made.
    static const std::map<std::string, std::vector<std::string>> random{
        {"RANDOMFOOD", {"APPLE", "POTATO", "CORN"}},
        {"RANDOMCASH", {"C.SEED", "H.SEED", "OLIVES", "BARLEY", "GRAPES", "BEET", "FLOWERS", "WHEAT"}},
        {"RANDOMLIVE", {"EGG", "CALF", "HORSE", "LAMB"}}};
    std::set<std::string> g;
    for (const auto& b : brackets(j.gives))
        for (const auto& p : parts(b)) {
            std::string c = codeof(p);
            // A random word is expanded whether or not it is starred. Other starred parts are
            // skipped, because a tool that is only handed back is not produced by the job.
            if (auto r = random.find(c); r != random.end()) g.insert(r->second.begin(), r->second.end());
            else if (!startswith(p, "*")) g.insert(c);
        }
    return g;
}

const JobDef* byname(std::string_view name) {
    // Exact, case-sensitive match on the table name. It returns null when no job has that name,
    // which is why callers assert before dereferencing.
    for (const JobDef& j : jobdefs)
        if (name == j.name) return &j;
    return nullptr;
}

TEST(JobTable, HasTheShapeOfTheGame) {
    // Each job is counted once: as surface if its requirements contain "[T=", otherwise as
    // underground if they contain "[D=", otherwise as anywhere. The totals 199 + 30 + 28 must add
    // up to the 257 rows.
    int surface = 0, under = 0, anywhere = 0, timed = 0;
    std::map<int, int> stages;
    std::vector<std::string> noreward;
    for (const JobDef& j : jobdefs) {
        std::string_view r = j.requires_;
        if (r.find("[T=") != r.npos) ++surface;
        else if (r.find("[D=") != r.npos) ++under;
        else ++anywhere;
        // No job may need both a surface tile and an underground one.
        EXPECT_FALSE(r.find("[T=") != r.npos && r.find("[D=") != r.npos) << j.name;
        if (r.find("[TIMEx") != r.npos) ++timed;
        // Adding 7 skips the characters of "[STAGE=", so `val` reads the number that follows.
        if (size_t p = r.find("[STAGE="); p != r.npos) ++stages[int(val(r.substr(p + 7)))];
        if (std::string_view(j.gives).empty()) noreward.emplace_back(j.name);
    }
    EXPECT_EQ(std::size(jobdefs), 257u);
    EXPECT_EQ(surface, 199);
    EXPECT_EQ(under, 30);
    EXPECT_EQ(anywhere, 28);
    EXPECT_EQ(timed, 254);
    EXPECT_EQ(stages, (std::map<int, int>{{4, 9}, {6, 15}, {99, 1}}));
    // Listed in table order, because names are pushed while walking `jobdefs`.
    EXPECT_EQ(noreward, (std::vector<std::string>{"Assisting someone in need", "Check store", "Set your perks and fault"}));
    EXPECT_STREQ(byname("Assisting someone in need")->requires_, "[STAGE=99]");

    // Only the perks job is silent and says nothing when done; the store says nothing.
    for (const JobDef& j : jobdefs) {
        // The perks job alone has an empty sound. Both it and "Check store" have an empty
        // completion text. Every description must be longer than 20 characters.
        bool perks = std::string_view(j.name) == "Set your perks and fault";
        EXPECT_EQ(std::strlen(j.sound) == 0, perks) << j.name;
        EXPECT_EQ(std::strlen(j.completed) == 0, perks || std::string_view(j.name) == "Check store") << j.name;
        EXPECT_GT(std::strlen(j.desc), 20u) << j.name;
    }
}

TEST(JobTable, KeepsTheFixedRowsLetterForLetter) {
    for (const auto& f : fixedrows) {
        // `fixedrows` indexes are 1-based table positions, hence the `- 1`.
        const JobDef& j = jobdefs[f.index - 1];
        EXPECT_STREQ(j.name, f.def.name) << f.index;
        EXPECT_STREQ(j.desc, f.def.desc) << f.def.name;
        EXPECT_STREQ(j.requires_, f.def.requires_) << f.def.name;
        EXPECT_STREQ(j.gives, f.def.gives) << f.def.name;
        EXPECT_STREQ(j.completed, f.def.completed) << f.def.name;
        EXPECT_STREQ(j.sound, f.def.sound) << f.def.name;
    }
}

// `jobslist` fills the 1-based `job` array sorted by name without regard to case. A prefix sorts
// first ("Assist" before "Assisting"). "Craft a woman's dress" precedes "Craft a Yeti robe"
// because w comes before y ignoring case, although byte order would put the capital Y first.
TEST(JobTable, FillsInNameOrderIgnoringCase) {
    GameState s;
    jobslist(s);
    ASSERT_EQ(s.jobs, 257);
    for (int i = 1; i <= 257; ++i) EXPECT_EQ(s.job[size_t(i)], jobnames[i - 1]) << i;
    EXPECT_EQ(s.job[1], "Assist someone in need");
    EXPECT_EQ(s.job[2], "Assisting someone in need");
    EXPECT_EQ(s.job[62], "Craft a woman's dress");
    EXPECT_EQ(s.job[63], "Craft a Yeti robe");
    EXPECT_EQ(s.job[257], "Weave straw basket");
    // Every job's take sound equals its finish sound.
    for (int i = 1; i <= 257; ++i) EXPECT_EQ(s.takesound[size_t(i)], s.finishsound[size_t(i)]) << s.job[size_t(i)];

    // Filling again starts the count over and gives the same table.
    GameState again = s;
    // Filling a copy again must give an equal state, so `jobslist` restarts the count instead of
    // appending a second set of 257.
    jobslist(again);
    EXPECT_EQ(again, s);
}

TEST(JobTable, UsesOnlyTheGamesVocabulary) {
    for (const JobDef& j : jobdefs) {
        SCOPED_TRACE(j.name);
        for (const auto& b : brackets(j.requires_)) {
            // Only stages 4, 6 and 99 appear in the table.
            if (startswith(b, "STAGE=")) {
                EXPECT_TRUE(b == "STAGE=4" || b == "STAGE=6" || b == "STAGE=99") << b;
            } else if (startswith(b, "TIMEx")) {
                EXPECT_TRUE(times.count(b.substr(5))) << b;
            } else if (startswith(b, "T=")) {
                std::string list = b.substr(2);
                int values = 0;
                // The T= value is a '/'-separated list. The increment runs after every pass,
                // including the last, so "2/4/4.1" counts 3 values and a list with no slash counts
                // 1.
                for (size_t start = 0, slash = 0; slash != std::string::npos; start = slash + 1, ++values) {
                    slash = list.find('/', start);
                    std::string v = list.substr(start, slash - start);
                    EXPECT_TRUE(surfacecodes.count(v)) << b;
                    // Grass never shares a list: its value also accepts tall grass.
                    if (v == "0" || v == "0.1") {
                        EXPECT_EQ(list, v) << b;
                    }
                }
                EXPECT_LE(values, 3) << b;
            } else if (startswith(b, "D=")) {
                EXPECT_TRUE(undercodes.count(b.substr(2))) << b;
            } else {
                // Any other requirement bracket is an item or a requirement pseudo code. When it
                // has an amount, that amount must be positive.
                Split s = splitamount(b);
                std::string code(s.code);
                EXPECT_TRUE(itemcodes.count(code) || requirepseudo.count(code)) << b;
                if (s.hasamount) {
                    EXPECT_GT(val(s.amount), 0) << b;
                }
            }
        }
        for (const auto& b : brackets(j.gives)) {
            std::string chance;
            auto ps = parts(b, &chance);
            if (!chance.empty()) {
                // Converting to an int and back must reproduce the text, so "080" or "80.5" fail
                // even though they read as 80.
                EXPECT_TRUE(chances.count(int(val(chance))) && std::to_string(int(val(chance))) == chance) << b;
            }
            for (const auto& p : ps) {
                // Tile and dig parts are checked against their code lists, and the item checks are
                // skipped for them.
                if (startswith(p, "T=")) {
                    EXPECT_TRUE(surfacecodes.count(p.substr(2))) << p;
                    continue;
                }
                if (startswith(p, "D=")) {
                    EXPECT_TRUE(undercodes.count(p.substr(2))) << p;
                    continue;
                }
                std::string_view body = p;
                if (startswith(body, "*")) body.remove_prefix(1);
                Split s = splitamount(body);
                std::string code(s.code);
                // SPEED parts skip both the vocabulary check and the amount check.
                if (code == "SPEED") continue;
                EXPECT_TRUE(itemcodes.count(code) || rewardpseudo.count(code) || rewardwords.count(code)) << p;
                std::string amount(s.amount);
                // An amount with a dash must be a listed range. Any other amount present must be
                // positive.
                if (amount.find('-') != std::string::npos) {
                    EXPECT_TRUE(ranges.count(amount)) << p;
                } else if (s.hasamount) {
                    EXPECT_GT(val(amount), 0) << p;
                }
            }
        }
        // Sound names may hold only ASCII letters and digits. An empty name passes, which the
        // perks row relies on.
        for (const char* c = j.sound; *c; ++c)
            EXPECT_TRUE((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) << j.sound;
    }
}

TEST(JobTable, MakesEveryItemItNeeds) {
    // The seed set holds what the random rewards and the starting stock can provide, before the
    // table's own rewards are added.
    std::set<std::string> made{"APPLE", "POTATO", "CORN", "C.SEED", "H.SEED", "OLIVES", "BARLEY", "GRAPES",
                               "BEET", "FLOWERS", "WHEAT", "EGG", "CALF", "HORSE", "LAMB", "PIGLET"};
    for (const JobDef& j : jobdefs) {
        auto g = gained(j);
        made.insert(g.begin(), g.end());
    }
    // Every vocabulary item must come out of some job, and so must every item any requirement
    // names.
    for (const auto& c : itemcodes) EXPECT_TRUE(made.count(c)) << c << " is never made";
    for (const JobDef& j : jobdefs)
        for (const auto& b : brackets(j.requires_)) {
            std::string code = codeof(b);
            // Pseudo codes and the STAGE, TIMEx, T= and D= brackets are not in `itemcodes`, so
            // only real items are checked here.
            if (itemcodes.count(code)) {
                EXPECT_TRUE(made.count(code)) << j.name << " needs " << code;
            }
        }
}

TEST(JobTable, NamedJobsDoWhatTheGameReliesOn) {
    for (const char* name : {"Send a knight to attack goblins", "Send a pikeman to attack goblins",
                             "Send a slave to attack goblins"}) {
        ASSERT_TRUE(byname(name)) << name;
        // The three goblin attacks need the goblin tile first in their requirements. Their rewards
        // reset a tile to 0, with or without a chance prefix, since only "T=0]" is searched.
        EXPECT_TRUE(startswith(byname(name)->requires_, "[T=15]")) << name;
        EXPECT_NE(std::string_view(byname(name)->gives).find("T=0]"), std::string_view::npos) << name;
    }
    for (const char* name : {"Milk the dairy cow", "Feed the dairy cow"})
        EXPECT_NE(std::string_view(byname(name)->gives).find("[3%T=0+R.STEAKx2-3+HIDE]"), std::string_view::npos);
    EXPECT_STREQ(byname("Milk the dairy cow")->gives, "[T=8][MILK][3%T=0+R.STEAKx2-3+HIDE]");
    // There is no closing bracket after "[T=8", so fractional cow codes such as 8.1 also match.
    EXPECT_NE(std::string_view(byname("Slaughter cow")->requires_).find("[T=8"), std::string_view::npos);
    EXPECT_NE(std::string_view(byname("Construct a house")->gives).find("[MAXPOPx2]"), std::string_view::npos);
    EXPECT_TRUE(gained(*byname("Impregnate one of the human slaves")).count("SLAVE"));
    EXPECT_TRUE(gained(*byname("Chop firewood")).count("FIREWOOD"));
    EXPECT_TRUE(gained(*byname("Collect sticks")).count("STICK"));
    EXPECT_STREQ(byname("Braid twine")->requires_, "[STRAWx3][TIMEx1.25]");

    // Every building has a job that puts it up, and the mine entrance too.
    std::set<std::string> built;
    // Any reward tile of 30 or more counts as built. Each of 31 to 50 must be put up by some job,
    // but 30 is not required here.
    for (const JobDef& j : jobdefs)
        for (const auto& b : brackets(j.gives))
            for (const auto& p : parts(b))
                if (startswith(p, "T=") && val(p.substr(2)) >= 30) built.insert(p.substr(2));
    for (int k = 31; k <= 50; ++k) EXPECT_TRUE(built.count(std::to_string(k))) << "building " << k;
    // Starting a mine changes the surface and the underground tile in one reward.
    EXPECT_NE(std::string_view(byname("Start a mine")->gives).find("[T=5][D=2]"), std::string_view::npos);

    // "Mine fresh X" digs the newly discovered deposit, "Mine X" the same ore's .1 code.
    struct Ore { const char* plural; int code; };
    // For each ore, the "fresh" job must require the whole deposit code and the plain job must
    // require its ".1" code. Both rows must exist before their requirements are read.
    for (Ore o : {Ore{"copper ore", 6}, Ore{"tin ore", 7}, Ore{"iron ore", 8}, Ore{"gold dust", 9},
                  Ore{"rubies", 10}, Ore{"emeralds", 11}, Ore{"topaz", 12}, Ore{"saphires", 13},
                  Ore{"diamonds", 14}, Ore{"silver ore", 17}}) {
        std::string fresh = std::string("Mine fresh ") + o.plural, old = std::string("Mine ") + o.plural;
        ASSERT_TRUE(byname(fresh) && byname(old)) << o.plural;
        EXPECT_TRUE(startswith(byname(fresh)->requires_, "[D=" + std::to_string(o.code) + "]")) << fresh;
        EXPECT_TRUE(startswith(byname(old)->requires_, "[D=" + std::to_string(o.code) + ".1]")) << old;
    }

    // Breeding and feeding jobs that the fault "Tough love" slows down all exist.
    for (const char* name : {"Feed the chickens", "Feed the dairy cow", "Feed the sheep", "Feed your horses",
                             "Feed the piglet", "Feed the pig", "Fortify the dairy cow with calcium",
                             "Fortify the chickens with calcium", "Fortify the sheep with calcium",
                             "Fortify your horses with calcium", "Fortify the piglet with calcium",
                             "Fortify the pig with calcium"})
        EXPECT_TRUE(byname(name)) << name;

    // Every food of the energy menu is made by some job.
    std::set<std::string> made;
    // Rebuilt from rewards alone, without the starting seed set used in the item test, so each
    // food must come from a job.
    for (const JobDef& j : jobdefs) {
        auto g = gained(j);
        made.insert(g.begin(), g.end());
    }
    for (const char* food : {"OLIVES", "GRAPES", "APPLE", "MUSHROOM", "C.CORN", "C.FISH", "B.POTATO", "C.MUTTON",
                             "C.EGG", "MILK", "C.CHICKEN", "C.STEAK", "HONEY", "BACON", "BREAD", "F.FISH", "CHEESE",
                             "CAKE", "BEER", "STEW", "WINE"})
        EXPECT_TRUE(made.count(food)) << food;
}

TEST(JobTable, MarksOnlineAndKingdomSalesJobs) {
    for (const char* name : {"Check store", "Set your perks and fault", "Send supplies to another land",
                             "Send a pikeman to rob your rivals", "Send a knight to rob your rivals",
                             "Send a saboteur to attack one of your rivals"})
        EXPECT_NE(std::string_view(byname(name)->requires_).find("[ONLINE]"), std::string_view::npos) << name;
    for (const char* name : {"Buy random food seeds", "Buy random cash crop seeds", "Buy random livestock"})
        EXPECT_NE(std::string_view(byname(name)->requires_).find("[OFFLINE]"), std::string_view::npos) << name;
    int online = 0;
    // Adding each comparison counts the online rows. Exactly six means the six named above are the
    // only ones.
    for (const JobDef& j : jobdefs) online += std::string_view(j.requires_).find("[ONLINE]") != std::string_view::npos;
    EXPECT_EQ(online, 6);
}

} // namespace
} // namespace tw
