/*
 * Checks the English sentences the interface builds for durations, ordinals, job requirements and
 * job rewards. sayrequirements reads a bracketed requirement string against a GameState, so the
 * World fixture sets up one player owning plot 1 with coins, workers and energy. Its item()
 * appends inventory rows for the requirement text to compare against. saygives needs no state and
 * only turns a reward string into words. LogEvents captures what the describers report through
 * GameEvents, and the last test runs every entry of jobdefs through both describers.
 */
#include "ui/describe.h"

#include "game/jobtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tw;

namespace {

// Plot 1 of player 1, with the given inventory rows (kept in code order by the caller).
struct World {
    // Counts are set before the grow calls that size the per-player and per-plot arrays, and
    // entries are used from index 1.
    GameState s;
    World() {
        s.players = 1;
        s.growplayers(1);
        s.plots = 1;
        s.growplots(1);
        s.plotowner[1] = 1;
        s.coins[1] = 500;
        // Workers equal the maximum, so there is no room for a new worker and [POPROOM] reports a
        // need, while two free workers let [WORKER] pass.
        s.workers[1] = s.maxworkers[1] = s.freeworkers[1] = 2;
        s.energy[1] = 150;
        s.curplot = 1;
    }
    // Appends one row: the count goes up first, the arrays grow to that count, and the row is
    // written at the new last index. Returning *this lets rows be chained.
    World& item(const char* code, double amount, int plot = 1) {
        s.items++;
        s.growitems(s.items);
        s.itemcode[size_t(s.items)] = code;
        s.itemamount[size_t(s.items)] = amount;
        s.itemplot[size_t(s.items)] = plot;
        return *this;
    }
};

// Keeps each reported line so a test can compare what was logged, in order.
struct LogEvents : GameEvents {
    std::vector<std::string> lines;
    void log(const std::string& line) override { lines.push_back(line); }
};

} // namespace

// Words exist for 1 to 50 only; 0, 51 and -3 all give an empty string.
TEST(Sayplace, OrdinalWordsUpToFifty) {
    struct Case { int place; const char* word; };
    for (auto c : {Case{1, "first"}, Case{2, "second"}, Case{3, "third"}, Case{12, "twelfth"},
                   Case{20, "twentieth"}, Case{21, "twenty-first"}, Case{22, "twenty-second"},
                   Case{30, "thirtieth"}, Case{33, "thirty-third"}, Case{40, "fortieth"},
                   Case{49, "forty-ninth"}, Case{50, "fiftieth"}, Case{0, ""}, Case{51, ""}, Case{-3, ""}})
        EXPECT_EQ(sayplace(c.place), c.word) << c.place;
}

TEST(Saytime2, ShortDurations) {
    struct Case { double seconds; const char* text; };
    // 3725 s splits into 1 h (3600) + 2 m (120) + 5 s. A zero part is left out, and when the
    // seconds are zero the blank after "m" or "h" stays, so 60 gives "1m ".
    for (auto c : {Case{3725, "1h 2m 5s"}, Case{60, "1m "}, Case{0, ""}, Case{59, "59s"}, Case{3600, "1h "},
                   Case{7260, "2h 1m "}, Case{450, "7m 30s"}, Case{-5, ""}})
        EXPECT_EQ(saytime2(c.seconds), c.text) << c.seconds;
}

TEST(Durationwords, StaysPluralAndEndsWithABlank) {
    // Uses the same split as saytime2 but in words, always plural ("1 hours") and each followed by
    // a blank; 90 s becomes 1 minute and 30 seconds.
    EXPECT_EQ(durationwords(3725), "1 hours 2 minutes 5 seconds ");
    EXPECT_EQ(durationwords(3600), "1 hours ");
    EXPECT_EQ(durationwords(90), "1 minutes 30 seconds ");
    EXPECT_EQ(durationwords(0), "");
}

TEST(Sayrequirements, WordForWord) {
    World w;
    w.item("S.AXE", 1);
    struct Case { const char* req; const char* text; };
    for (auto c : {
             // TIMEx counts minutes: x4 is 4 minutes, x1.5 is 90 s, x90 is 5400 s or 1 h 30 m, and
             // x0.05 is 3 s. STAGE adds nothing to the sentence. A missing TIME reads "no time",
             // while x0 leaves no duration words at all. T= names surface tiles, several joined by
             // "/" read "either ... or", and D= names underground ones.
             Case{"[T=2][S.AXE][TIMEx4]",
                  "This job requires terrain of Trees, 1 stone axe.  It will take 4 minutes to complete."},
             Case{"", "This job requires nothing.  It will take no time to complete."},
             Case{"[STAGE=4][TIMEx1.5]", "This job requires nothing.  It will take 1 minutes 30 seconds to complete."},
             Case{"[TIMEx90]", "This job requires nothing.  It will take 1 hours 30 minutes to complete."},
             Case{"[TIMEx0.05]", "This job requires nothing.  It will take 3 seconds to complete."},
             Case{"[TIMEx0]", "This job requires nothing.  It will take to complete."},
             Case{"[T=2/4.1/14.3][TIMEx1]",
                  "This job requires terrain of either Trees, Apple tree with apples or Olive trees with olives.  "
                  "It will take 1 minutes to complete."},
             Case{"[T=8/8.1]", "This job requires terrain of either Dairy cow without milk or Dairy cow with milk.  "
                               "It will take no time to complete."},
             Case{"[D=1][TIMEx7.5]",
                  "This job requires underground terrain of Dirt.  It will take 7 minutes 30 seconds to complete."},
         })
        EXPECT_EQ(sayrequirements(w.s, c.req), c.text) << c.req;
}

TEST(Sayrequirements, NamesWhatThePlotLacks) {
    World w;
    // Plot 1 holds 1 stick and -4 straw; the 9 sticks sit on plot 2 and are not counted for the
    // current plot.
    w.item("STICK", 1).item("STICK", 9, 2).item("STRAW", -4);
    struct Case { const char* req; const char* text; };
    for (auto c : {
             // "(need N)" is the shortfall on the current plot. 3 sticks against 1 held needs 2,
             // and the straw row below zero still gives a need of the full 2, not 6. 0.5 logs
             // against none needs 0.5 and still takes the plural. 600 coins against 500 needs 100,
             // and "xn3" reads as -3 with no need shown.
             Case{"[STICKx3]", "This job requires 3 sticks(need 2).  It will take no time to complete."},
             Case{"[STICK]", "This job requires 1 stick.  It will take no time to complete."},
             Case{"[STRAWx2]", "This job requires 2 straw(need 2).  It will take no time to complete."},
             Case{"[LOGx0.5]", "This job requires 0.5 logs(need 0.5).  It will take no time to complete."},
             Case{"[COINx100][ENERGYx25]", "This job requires 100 coins, 25 food energy.  It will take no time to complete."},
             Case{"[COINx600]", "This job requires 600 coins(need 100).  It will take no time to complete."},
             Case{"[POPROOM]", "This job requires 1 poproom(need 1).  It will take no time to complete."},
             Case{"[WORKER]", "This job requires 1 worker.  It will take no time to complete."},
             Case{"[OFFLINE]", "This job requires 1 single player mode.  It will take no time to complete."},
             Case{"[ONLINE]", "This job requires 1 connection into multiplayer(need 1).  It will take no time to complete."},
             Case{"[ROCKxn3]", "This job requires -3 rocks.  It will take no time to complete."},
         })
        EXPECT_EQ(sayrequirements(w.s, c.req), c.text) << c.req;
}

TEST(Saygives, WordForWord) {
    struct Case { const char* gives; const char* text; };
    for (auto c : {
             // "x4-6" becomes "between 4 and 6", and a leading N% becomes "N% to get". A "*" item
             // is kept rather than spent, with its chance in brackets. A T= entry, even one with a
             // chance, adds the closing terrain sentence once. "+" gives each joined result the
             // same chance. Without a terrain change the text ends in two blanks. A plain zero
             // count drops the item, and 100% is not printed.
             Case{"[T=0][LOGx4-6][STICKx1-2]",
                  "You will gain between 4 and 6 logs and between 1 and 2 sticks.  The terrain will be changed."},
             Case{"[FIREWOODx6][90%*S.AXE]", "You will gain 6 firewood.  You will keep 1 stone axe(90%).  "},
             Case{"", ""},
             Case{"[STICKx2-3]", "You will gain between 2 and 3 sticks.  "},
             Case{"[ROCKx3-5][75%T=0]", "You will gain between 3 and 5 rocks.  The terrain will be changed."},
             Case{"[T=0][STRAW][1%FEATHER][1%MUSHROOM]",
                  "You will gain 1 straw, 1% to get 1 feather and 1% to get 1 mushroom.  The terrain will be changed."},
             Case{"[80%*W.SHOVEL][75%CLAYx1-2][10%ROCK]",
                  "You will gain 75% to get between 1 and 2 clay and 10% to get 1 rock.  "
                  "You will keep 1 wooden shovel(80%).  "},
             Case{"[3%T=0+R.STEAKx2-3+HIDE][6%CALF][20%MANURE][T=8.1]",
                  "You will gain 3% to get between 2 and 3 raw steaks, 3% to get 1 hide, 6% to get 1 calf and "
                  "20% to get 1 manure pile.  The terrain will be changed."},
             Case{"[T=5][D=2][50%*S.HAMMER][20%*W.SHOVEL][ROCKx0-3]",
                  "You will gain between 0 and 3 rocks.  You will keep 1 stone hammer(50%) and 1 wooden shovel(20%).  "
                  "The terrain will be changed."},
             Case{"[T=31][MAXPOPx2][50%*S.HAMMER]",
                  "You will gain 2 room for new workers.  You will keep 1 stone hammer(50%).  The terrain will be changed."},
             Case{"[SPEEDx60]", "You will gain 60 seconds taken off all jobs.  "},
             Case{"[REVEAL]", "You will gain 1 reveal of underground tiles.  "},
             Case{"[LOSTPOP]", "You will gain -1 worker.  "},
             Case{"[ROCKx0]", ""},
             Case{"[ROCKx0][T=13]", "The terrain will be changed."},
             Case{"[100%COINx5]", "You will gain 5 coins.  "},
             Case{"[*S.KNIFEx2]", "You will keep 2 stone knives.  "},
         })
        EXPECT_EQ(saygives(c.gives), c.text) << c.gives;
}

// A job sent by a server may name an item this client does not know: the sentence
// still comes out and the code is logged so the missing name can be added.
TEST(Descriptions, UnknownItemsAreLogged) {
    World w;
    LogEvents ev;
    // GIZMO has no name, so the sentence keeps its shape with a blank where the word goes, and the
    // count is still checked against the inventory.
    EXPECT_EQ(sayrequirements(w.s, "[GIZMOx2]", ev), "This job requires 2 (need 2).  It will take no time to complete.");
    EXPECT_EQ(saygives("[GIZMO][50%*WIDGET]", ev), "You will gain 1 .  You will keep 1 (50%).  ");
    // Each describer call logs each unknown code it meets: the requirement logs GIZMO once, then
    // the reward logs GIZMO and WIDGET, in order of appearance.
    EXPECT_EQ(ev.lines, (std::vector<std::string>{"Item not found in translate list: GIZMO",
                                                  "Item not found in translate list: GIZMO",
                                                  "Item not found in translate list: WIDGET"}));
}

// Every job of the table must describe itself in whole words: an item or tile without
// a name would leave a gap ("1 ." or "terrain of , ") where the player expects a word.
TEST(Descriptions, EveryJobOfTheTableIsSpokenInWholeWords) {
    World w;
    for (const JobDef& def : jobdefs) {
        // The World holds no items, so many requirements will show a need; the " (need" check only
        // catches a blank name right before it.
        std::string req = sayrequirements(w.s, def.requires_);
        std::string gives = saygives(def.gives);
        for (const std::string& text : {req, gives}) {
            EXPECT_EQ(text.find(" ,"), std::string::npos) << def.name << ": " << text;
            EXPECT_EQ(text.find(" ."), std::string::npos) << def.name << ": " << text;
            EXPECT_EQ(text.find(" and ."), std::string::npos) << def.name << ": " << text;
            EXPECT_EQ(text.find(" (need"), std::string::npos) << def.name << ": " << text;
            EXPECT_EQ(text.find(" or ,"), std::string::npos) << def.name << ": " << text;
            EXPECT_EQ(text.find("of ,"), std::string::npos) << def.name << ": " << text;
        }
        // rfind at position 0 acts as a starts-with test.
        EXPECT_EQ(req.rfind("This job requires ", 0), 0u) << def.name;
        EXPECT_TRUE(req.ends_with(" to complete.")) << def.name << ": " << req;
        // A reward string of only zero counts would describe to nothing, so any job with a
        // non-empty gives string must yield some words.
        if (*def.gives) {
            EXPECT_NE(gives, "") << def.name;
        }
    }
}
