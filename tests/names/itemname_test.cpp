/*
 * Checks itemname, which maps an inventory code and a count to the word the game shows, choosing
 * singular or plural, and reports codes it cannot name through a GameEvents sink. The tests cover
 * pluralising, names that ignore the count, special codes, the QUEST prefix, unknown codes, and a
 * list of every item code the game holds.
 */
#include "game/names/itemname.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tw;

namespace {

// Keeps each reported line in arrival order.
struct LogEvents : GameEvents {
    std::vector<std::string> lines;
    void log(const std::string& line) override { lines.push_back(line); }
};

} // namespace

TEST(Itemname, PicksSingularOnlyForOne) {
    struct Case { const char* code; double count; const char* name; };
    // The singular is used only for a count of exactly 1, so 0, 0.5, 5 and -3 all take the plural.
    // Plurals are set per code (calves, rubies, pikemen), and OLIVES gives the singular "olive".
    for (auto c : {Case{"S.KNIFE", 1, "stone knife"}, Case{"S.KNIFE", 0, "stone knives"},
                   Case{"S.KNIFE", 5, "stone knives"}, Case{"CALF", 2, "calves"},
                   Case{"RUBY", 2, "rubies"},           Case{"POTATO", -3, "potatoes"},
                   Case{"LOG", 0.5, "logs"},            Case{"PIKEMAN", 2, "pikemen"},
                   Case{"MAXPOP", 1, "room for a new worker"}, Case{"MAXPOP", 2, "room for new workers"},
                   Case{"OLIVES", 1, "olive"},          Case{"P.WHEEL", 3, "potter's wheels"}})
        EXPECT_EQ(itemname(c.code, c.count), c.name) << c.code << ' ' << c.count;
}

TEST(Itemname, UncountedNamesStayTheSame) {
    // Mass nouns and special codes give the same text at 1 and at 7.
    for (const char* code : {"STRAW", "R.FISH", "G.DUST", "PLOT", "GROW", "HELP", "SPEED", "ENERGY"})
        EXPECT_EQ(itemname(code, 1), itemname(code, 7)) << code;
    // Special codes read as phrases rather than item nouns, whatever the count.
    EXPECT_EQ(itemname("GROW", 2), "Crop growth");
    EXPECT_EQ(itemname("SPEED", 60), "seconds taken off all jobs");
    EXPECT_EQ(itemname("ONLINE", 1), "connection into multiplayer");
}

TEST(Itemname, KeepsTheGamesOwnSpellings) {
    struct Case { const char* code; double count; const char* name; };
    // The expected texts are pinned exactly as the table holds them, including pairs whose
    // singular and plural differ by more than an ending, such as BEER and RANDOMCASH.
    for (auto c : {Case{"BEER", 1, "beer barel"},                 Case{"BEER", 2, "beer barrels"},
                   Case{"RANDOMCASH", 1, "random cash crop item"}, Case{"RANDOMCASH", 3, "random crash crop items"},
                   Case{"COAL", 4, "coals"},                       Case{"LIMESTONE", 2, "limestones"},
                   Case{"PULP", 3, "buckets of pulps"},            Case{"SAPHIRE", 2, "saphires"},
                   Case{"ROBE", 1, "Yeti robe"},                   Case{"LOSTPOP", 1, "worker"}})
        EXPECT_EQ(itemname(c.code, c.count), c.name) << c.code << ' ' << c.count;
}

TEST(Itemname, QuestCodesAreBonusesWhateverTheCount) {
    // Any code starting with upper-case QUEST names quest bonuses; "QUES" is too short, and
    // "quest1" fails because matching is case-sensitive.
    for (const char* code : {"QUEST", "QUEST1", "QUESTGOLDx"}) {
        EXPECT_EQ(itemname(code, 1), "Quest bonuses") << code;
        EXPECT_EQ(itemname(code, 9), "Quest bonuses") << code;
    }
    EXPECT_EQ(itemname("QUES", 1), "");
    EXPECT_EQ(itemname("quest1", 1), "");
}

TEST(Itemname, UnknownCodesAreNamelessAndLogged) {
    LogEvents ev;
    // Lookup is case-sensitive, so "stick" is unknown while "STICK" is named. Each unknown code,
    // the empty one included, logs one line with the code appended, and a known code logs nothing.
    EXPECT_EQ(itemname("stick", 1, ev), "");
    EXPECT_EQ(itemname("", 1, ev), "");
    EXPECT_EQ(itemname("STICK", 2, ev), "sticks");
    ASSERT_EQ(ev.lines.size(), 2u);
    EXPECT_EQ(ev.lines[0], "Item not found in translate list: stick");
    EXPECT_EQ(ev.lines[1], "Item not found in translate list: ");
}

// The steam tools are real items (made by two jobs) that the old table left nameless.
TEST(Itemname, NamesTheSteamTools) {
    // The singular appears at 1 only; a count of 0 takes the plural.
    EXPECT_EQ(itemname("ST.SAW", 1), "steam saw");
    EXPECT_EQ(itemname("ST.SAW", 2), "steam saws");
    EXPECT_EQ(itemname("ST.SHOVEL", 1), "steam shovel");
    EXPECT_EQ(itemname("ST.SHOVEL", 0), "steam shovels");
}

// Every item the game can hold must have a name, or the inventory would fall silent.
TEST(Itemname, NamesEveryItemOfTheGame) {
    // Each code must be named at both 1 and 2, so neither the singular nor the plural table may
    // lack it.
    for (const char* code :
         {"APPLE", "ARMOR", "ARROWS", "AXE", "B.POTATO", "BACON", "BARLEY", "BARREL", "BARREL.R", "BASKET", "BEER",
          "BEET", "BOAT", "BOIL", "BOOK", "BOW", "BREAD", "BRICK", "BRONZE", "BUCKET", "C.CHICKEN", "C.CORN",
          "C.EGG", "C.FISH", "C.MUTTON", "C.ORE", "C.SEED", "C.STEAK", "CAKE", "CALCIUM", "CALF", "CANDLE", "CART",
          "CHEESE", "CLAY", "CLAYPOT", "CLOTH", "COAL", "COPPER", "CORN", "COTTON", "DIAMOND", "DRESS", "EGG",
          "EMERALD", "F.FISH", "FEATHER", "FIREWOOD", "FISHPOLE", "FLOUR", "FLOWERS", "FOSSIL", "FUR", "G.DUST",
          "GEAR", "GLASS", "GOLD", "GRAPES", "GREASE", "H.SEED", "HEMP", "HIDE", "HONEY", "HORSE", "I.ORE", "IRON",
          "KNIGHT", "L.ARMOR", "LAMB", "LEATHER", "LIMESTONE", "LOG", "LUMBER", "MANURE", "MILK", "MUSHROOM",
          "MYCELIUM", "NET", "OIL", "OLIVES", "P.WHEEL", "PAN", "PAPER", "PICKAXE", "PIGLET", "PIKE", "PIKEMAN",
          "PLOW", "POT", "POTATO", "PULP", "R.CHICKEN", "R.FISH", "R.MUTTON", "R.PORK", "R.STEAK", "ROBE", "ROCK",
          "ROPE", "RUBY", "S.AXE", "S.HAMMER", "S.HOE", "S.KNIFE", "S.ORE", "SALT", "SAND", "SAPHIRE", "SAW",
          "SHINGLES", "SILVER", "ST.SAW", "ST.SHOVEL", "STEEL", "STEW", "STICK", "STRAW", "SUGAR", "SUIT", "SWORD", "T.ORE", "TIN",
          "TOPAZ", "TWINE", "W.SHOVEL", "WAX", "WHEAT", "WINE", "WOOL", "PLOT", "COIN", "ENERGY", "WORKER",
          "SLAVE", "MAXPOP", "LOSTPOP", "SCORE", "POPROOM", "HELP", "SPEED", "ONLINE", "OFFLINE", "REVEAL",
          "RANDOMFOOD", "RANDOMCASH", "RANDOMLIVE", "GROW"}) {
        EXPECT_NE(itemname(code, 1), "") << code;
        EXPECT_NE(itemname(code, 2), "") << code;
    }
}
