// Item rows and pseudo-items, and exact tile codes.

#include "fixture.h"
#include "game/items.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using test::Recorder;
using test::testworld;

// Item rows start at index 1, with slot 0 unused, so this returns rows 1 to items in stored order,
// whatever their plots.
std::vector<std::string> codes(const GameState& s) {
    return std::vector<std::string>(s.itemcode.begin() + 1, s.itemcode.begin() + 1 + s.items);
}

// Seven additem calls over two plots make six rows, ordered by raw character code with plots
// mixed. Plot 1's APPLE holds 2 because apple joined it, plot 2's APPLE is a row of its own, and
// six item redraws are counted.
TEST(Additem, NewRowsKeepCharacterCodeOrderAcrossPlots) {
    GameState s = testworld();
    s.growplots(2);
    s.plots = 2;
    s.plotowner[2] = 1;
    Recorder ev;
    for (auto [t, code] : std::vector<std::pair<int, const char*>>{
             {1, "STICK"}, {1, "APPLE"}, {2, "ROCK"}, {1, "apple"}, {2, "APPLE"}, {1, "S.AXE"}, {1, "ZZZ"}})
        additem(s, ev, t, code, 1);
    // "apple" was stored as passed, but "APPLE" of plot 1 already matched it; lower case
    // sorts after every upper-case code.
    EXPECT_EQ(codes(s), (std::vector<std::string>{"APPLE", "APPLE", "ROCK", "S.AXE", "STICK", "ZZZ"}));
    EXPECT_EQ(s.itemplot[1], 1);
    EXPECT_EQ(s.itemamount[1], 2);
    EXPECT_EQ(s.itemplot[2], 2);
    EXPECT_EQ(ev.itemredraws, 6);
    // The code vector holds exactly the rows plus the unused slot 0.
    EXPECT_EQ(s.itemcode.size(), size_t(s.items) + 1);
}

// A new row keeps the case it was first given. Later additem and hasitem calls match it in any
// case, and spending down to 0 keeps the row with amount 0.
TEST(Additem, CodeIsStoredAsPassedAndFoundWithoutCase) {
    GameState s = testworld();
    Recorder ev;
    additem(s, ev, 1, "stick", 3);
    ASSERT_EQ(s.items, 1);
    EXPECT_EQ(s.itemcode[1], "stick");
    additem(s, ev, 1, "STICK", 2);
    EXPECT_EQ(s.items, 1);
    EXPECT_EQ(hasitem(s, 1, "Stick"), 5);
    // Using up never removes the row.
    additem(s, ev, 1, "STICK", -5);
    EXPECT_EQ(s.items, 1);
    EXPECT_EQ(s.itemamount[1], 0);
    EXPECT_EQ(hasitem(s, 2, "STICK"), 0) << "rows of another plot never count";
}

// hasitem reads a negative amount as 0 and writes that 0 back into the row, so it changes the
// state it reads.
TEST(Hasitem, NegativeRowReadsAsZeroAndIsMended) {
    GameState s = testworld();
    Recorder ev;
    additem(s, ev, 1, "ROCK", -3); // a row may start negative
    EXPECT_EQ(s.itemamount[1], -3);
    EXPECT_EQ(hasitem(s, 1, "ROCK"), 0);
    EXPECT_EQ(s.itemamount[1], 0);
}

TEST(Hasitem, PseudoItems) {
    struct Case {
        const char* code;
        double workers, maxworkers, freeworkers;
        int connected;
        double want;
    };
    // Per the cases: WORKER is 1 with two or more free workers and 0 with one. POPROOM is 1 only
    // when maxworkers exceeds workers. ONLINE is 1 with connected 2, and OFFLINE is 1 with
    // connected 0 and 0 with 1. COIN and ENERGY give testworld's 500 and 150.
    for (auto c : {Case{"WORKER", 2, 2, 1, 0, 0}, Case{"WORKER", 3, 3, 2, 0, 1}, Case{"worker", 3, 3, 3, 0, 1},
                   Case{"POPROOM", 2, 2, 2, 0, 0}, Case{"POPROOM", 2, 4, 2, 0, 1}, Case{"ONLINE", 2, 2, 2, 0, 0},
                   Case{"ONLINE", 2, 2, 2, 2, 1}, Case{"OFFLINE", 2, 2, 2, 0, 1}, Case{"OFFLINE", 2, 2, 2, 1, 0},
                   Case{"COIN", 2, 2, 2, 0, 500}, Case{"ENERGY", 2, 2, 2, 0, 150}}) {
        GameState s = testworld();
        s.workers[1] = c.workers;
        s.maxworkers[1] = c.maxworkers;
        s.freeworkers[1] = c.freeworkers;
        s.connected = c.connected;
        EXPECT_EQ(hasitem(s, 1, c.code), c.want) << c.code << " free " << c.freeworkers;
    }
    // A failed "WORKER" or "POPROOM" test falls through to the inventory rows.
    GameState s = testworld();
    // A real inventory row named WORKER, amount 5. With one free worker the pseudo-item test fails
    // and the row's 5 is returned; with two free it answers 1.
    s.growitems(1);
    s.items = 1;
    s.itemcode[1] = "WORKER";
    s.itemamount[1] = 5;
    s.itemplot[1] = 1;
    s.freeworkers[1] = 1;
    EXPECT_EQ(hasitem(s, 1, "WORKER"), 5);
    s.freeworkers[1] = 2;
    EXPECT_EQ(hasitem(s, 1, "WORKER"), 1);
}

TEST(Additem, PseudoItemsChangeThePlotOrItsOwner) {
    struct Case {
        const char* code;
        double amount;
        double workers, maxworkers, freeworkers, energy, coins, score;
    };
    // From 2 workers (1 free), room for 2, 150 energy, 500 coins, score 0.
    for (auto c : {Case{"SLAVE", 1, 3, 2, 2, 150, 500, 0}, Case{"SLAVE", 2, 4, 2, 3, 150, 500, 0},
                   Case{"WORKER", -1, 2, 2, 0, 150, 500, 0}, Case{"LOSTPOP", 1, 1, 2, 1, 150, 500, 0},
                   Case{"MAXPOP", 2, 2, 4, 1, 150, 500, 0}, Case{"ENERGY", -25, 2, 2, 1, 125, 500, 0},
                   Case{"COIN", -100, 2, 2, 1, 150, 400, 0}, Case{"SCORE", 50, 2, 2, 1, 150, 500, 50},
                   Case{"POPROOM", -1, 2, 2, 1, 150, 500, 0}, Case{"HELP", 1, 2, 2, 1, 150, 500, 0},
                   Case{"speed", 60, 2, 2, 1, 150, 500, 0}}) {
        GameState s = testworld();
        Recorder ev;
        s.freeworkers[1] = 1;
        additem(s, ev, 1, c.code, c.amount);
        EXPECT_EQ(s.workers[1], c.workers) << c.code;
        EXPECT_EQ(s.maxworkers[1], c.maxworkers) << c.code;
        EXPECT_EQ(s.freeworkers[1], c.freeworkers) << c.code;
        EXPECT_EQ(s.energy[1], c.energy) << c.code;
        EXPECT_EQ(s.coins[1], c.coins) << c.code;
        EXPECT_EQ(s.score[1], c.score) << c.code;
        EXPECT_EQ(s.items, 0) << c.code << " made an inventory row";
    }
    // "SLAVE" never leaves more free workers than workers.
    GameState s = testworld();
    Recorder ev;
    s.freeworkers[1] = 2;
    s.workers[1] = 2;
    // Removing a SLAVE from 2 workers, both free, leaves 1 worker and brings free workers down to
    // 1 with it.
    additem(s, ev, 1, "SLAVE", -1);
    EXPECT_EQ(s.workers[1], 1);
    EXPECT_EQ(s.freeworkers[1], 1);
}

TEST(Additem, InventoryIsBoundedAtItsLimit) {
    GameState s = testworld();
    Recorder ev;
    s.growitems(maxitems);
    s.items = maxitems;
    for (int i = 1; i <= maxitems; ++i) s.itemcode[i] = "A";
    // With maxitems rows in use, a new code has no room, and additem throws TableFull instead of
    // growing the table.
    EXPECT_THROW(additem(s, ev, 1, "B", 1), TableFull);
}

TEST(TileCode, ExactTenths) {
    // TileCode keeps whole tenths, so 19.3 becomes exactly 193. whole() and stage() split 4.1 into
    // 4 and 1, and tilecodetext drops a trailing .0, so 300 prints as 30.
    EXPECT_EQ(TileCode{192 + 1}, TileCode::of(19.3));
    EXPECT_EQ(TileCode{102 + 1}, TileCode::of(10.3));
    EXPECT_EQ(TileCode::of(-14), TileCode{-140});
    EXPECT_EQ(TileCode::of(4.1).whole(), 4);
    EXPECT_EQ(TileCode::of(4.1).stage(), 1);
    EXPECT_EQ(TileCode::of(-8).revealed(), TileCode::of(8));
    struct Case {
        int tenths;
        const char* text;
    };
    for (auto c : {Case{0, "0"}, Case{1, "0.1"}, Case{41, "4.1"}, Case{300, "30"}, Case{-80, "-8"}, Case{193, "19.3"}})
        EXPECT_EQ(tilecodetext(TileCode{c.tenths}), c.text);
}

} // namespace
} // namespace tw

namespace tw {
namespace {

TEST(RowLookup, FindsWhatThePlainSearchFinds) {
    // Ordered upper-case rows take the quick road; a lower-case or out-of-order row
    // sends the lookup back to the plain search. Both must agree on every code.
    const std::vector<std::vector<std::pair<int, const char*>>> tables = {
        {{1, "APPLE"}, {2, "APPLE"}, {1, "ROCK"}, {1, "S.AXE"}, {2, "STICK"}, {1, "STICK"}},
        {{1, "APPLE"}, {1, "ROCK"}, {1, "stick"}},
        {{1, "ROCK"}, {1, "APPLE"}, {2, "CORN"}}, // out of order, as a hand-edited save may be
        {{2, "ROCK"}, {1, "ROCK"}, {1, "ROCK"}},  // a duplicate row: the first one counts
    };
    // For each of the four tables, both plots and ten codes, including an empty and a missing one,
    // RowLookup::find must return what findrow returns.
    for (const auto& table : tables) {
        GameState s = test::testworld();
        s.growplots(2);
        s.plots = 2;
        // Rows are written straight into the arrays, not through additem, so they stay in the
        // order each table gives, out-of-order and duplicate rows included.
        s.growitems(int(table.size()));
        s.items = int(table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            s.itemplot[i + 1] = table[i].first;
            s.itemcode[i + 1] = table[i].second;
        }
        for (int t : {1, 2}) {
            RowLookup rows(s, t);
            for (const char* code : {"APPLE", "ROCK", "STICK", "stick", "Stick", "S.AXE", "CORN", "ZZZ", "", "A"})
                EXPECT_EQ(rows.find(code), findrow(s, t, code)) << code << " plot " << t;
        }
    }
}

} // namespace
} // namespace tw
