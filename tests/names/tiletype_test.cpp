/*
 * Checks the tile helpers. tilename turns a tile code and layer into a name, and tiletype reads a
 * code from a plot's surface or underground grid, or takes one given directly, and names it.
 * tilesound and tileplace pick a sound and its volume and pan, and playtilecue combines them for a
 * stored tile placed by the cursor. Layer 1 is the tile grid and layer 2 the dirt grid, while
 * other layers give nothing. Crop sounds either draw from an Rng or take a fixed recording number,
 * so both paths can be checked.
 */
#include "game/names/saycoords.h"
#include "game/names/tiletype.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tw;

namespace {

TileCode code(double v) { return TileCode::of(v); }

// One plot with a few known tiles; the rest of both grids is zero.
GameState oneplot() {
    // (3,4) is set on both grids, so the same place reads differently by layer.
    GameState s;
    s.plots = 1;
    s.growplots(1);
    s.tile[1][3][4] = code(19.2);
    s.tile[1][5][5] = code(30);
    s.dirt[1][3][4] = code(-5);
    s.dirt[1][6][2] = code(8.1);
    s.dirt[1][7][7] = code(3);
    return s;
}

} // namespace

TEST(Saycoords, LettersForColumnsOnly) {
    struct Case { int z; const char* text; };
    // Columns 1 to 26 map to A to Z; anything else gives an empty string.
    for (auto c : {Case{1, "A"}, Case{3, "C"}, Case{10, "J"}, Case{26, "Z"}, Case{0, ""}, Case{27, ""}, Case{-1, ""}})
        EXPECT_EQ(saycoords(c.z), c.text) << c.z;
}

TEST(Tilename, NamesSurfaceCodes) {
    struct Case { double code; const char* name; };
    for (auto c : {Case{0, "Grass"}, Case{0.1, "Tall grass"}, Case{4, "Empty apple tree"},
                   Case{4.1, "Apple tree with apples"}, Case{10, "Cotton (planted)"}, Case{10.3, "Cotton (mature)"},
                   Case{14.1, "Olive saplings"}, Case{14.3, "Olive trees with olives"}, Case{19.2, "Wheat (stage 2)"},
                   Case{21.3, "Corn (mature)"}, Case{24.2, "Pig (fattened)"}, Case{30, "Storehouse"},
                   Case{48, "Tudor house"}, Case{50, "Knight camp"}})
        EXPECT_EQ(tilename(code(c.code), 1), c.name) << c.code;
}

TEST(Tilename, NamesUndergroundCodesAndHidesTheUnrevealed) {
    struct Case { double code; const char* name; };
    // Underground codes at or below zero are unrevealed and read "Unknown". A whole deposit code
    // adds "(newly discovered)", and the same code with .1 gives the plain name.
    for (auto c : {Case{0, "Unknown"}, Case{-1, "Unknown"}, Case{-8, "Unknown"}, Case{1, "Dirt"},
                   Case{2, "Mine exit"}, Case{4, "Stone"}, Case{6, "Copper ore(newly discovered)"},
                   Case{6.1, "Copper ore"}, Case{13, "Saphire(newly discovered)"}, Case{13.1, "Saphire"},
                   Case{17.1, "Silver ore"}, Case{18, "Storage cache"}})
        EXPECT_EQ(tilename(code(c.code), 2), c.name) << c.code;
}

TEST(Tilename, CodesWithoutANameGiveNothing) {
    struct Case { double code; int layer; };
    // A code named on one layer can be nameless on the other: 10.3 is surface only and 19 has no
    // underground name. Unlisted fractions such as 10.4 give nothing, and layers 0 and 3 name
    // nothing at all.
    for (auto c : {Case{27, 1}, Case{25, 1}, Case{10.4, 1}, Case{24.3, 1}, Case{51, 1}, Case{-1, 1},
                   Case{10.3, 2}, Case{19, 2}, Case{1.2, 2}, Case{0, 3}, Case{1, 0}})
        EXPECT_EQ(tilename(code(c.code), c.layer), "") << c.code << " layer " << c.layer;
}

TEST(Tiletype, MinusOneReadsTheGridAnyOtherCodeNamesItself) {
    GameState s = oneplot();
    // -1 means read the grid of the given layer at plot, x and y. Surface 19.2 at (3,4) is wheat,
    // underground -5 at the same place is unrevealed, and untouched cells hold 0, which is Grass
    // on the surface.
    EXPECT_EQ(tiletype(s, 1, 3, 4, 1, -1), "Wheat (stage 2)");
    EXPECT_EQ(tiletype(s, 1, 5, 5, 1, -1), "Storehouse");
    EXPECT_EQ(tiletype(s, 1, 3, 4, 2, -1), "Unknown");
    EXPECT_EQ(tiletype(s, 1, 6, 2, 2, -1), "Iron ore");
    EXPECT_EQ(tiletype(s, 1, 7, 7, 2, -1), "Tunnel");
    EXPECT_EQ(tiletype(s, 1, 1, 1, 1, -1), "Grass");
    EXPECT_EQ(tiletype(s, 1, 3, 4, 3, -1), "");
    // A given code ignores plot and place.
    EXPECT_EQ(tiletype(s, 0, 0, 0, 1, 10.3), "Cotton (mature)");
    EXPECT_EQ(tiletype(s, 0, 0, 0, 2, 10.3), "");
    EXPECT_EQ(tiletype(s, 1, 3, 4, 1, code(2)), "Trees");
    // Requirement texts hand the code over as text.
    EXPECT_EQ(tiletype(s, 0, 0, 0, 1, std::string_view("4.1")), "Apple tree with apples");
    EXPECT_EQ(tiletype(s, 0, 0, 0, 1, std::string_view("14.3")), "Olive trees with olives");
    EXPECT_EQ(tiletype(s, 0, 0, 0, 2, std::string_view("3")), "Tunnel");
}

TEST(Tiletype, PlacesOutsideTheGridsHaveNoName) {
    GameState s = oneplot();
    // Plot 5 beyond the single plot, x=12 beyond the grid and plot -1 all give an empty name.
    EXPECT_EQ(tiletype(s, 5, 3, 4, 1, -1), "");
    EXPECT_EQ(tiletype(s, 1, 12, 4, 2, -1), "");
    EXPECT_EQ(tiletype(s, -1, 3, 4, 1, -1), "");
    EXPECT_EQ(tiletype(s, 1, 0, 4, 2, -1), "Unknown"); // the border is readable and holds 0
}

TEST(Tilecodeof, ReadsTheLeadingNumber) {
    struct Case { const char* text; int tenths; };
    // Only the leading number is read: "2-3" stops at the dash, "30]" at the bracket, and "1.2.3"
    // after its first fraction digit. Empty text gives 0, and "-8" gives -80 tenths.
    for (auto c : {Case{"0", 0}, Case{"0.1", 1}, Case{"4.1", 41}, Case{"19.3", 193}, Case{"2-3", 20},
                   Case{"", 0}, Case{"-8", -80}, Case{"30]", 300}, Case{"1.2.3", 12}})
        EXPECT_EQ(tilecodeof(c.text).tenths, c.tenths) << c.text;
}

TEST(Tilesound, SurfaceSounds) {
    struct Case { double code; const char* path; };
    // The last argument is a recording number that only crops use. All pig stages share one sound,
    // while 27, 4.2 and 51 have none.
    for (auto c : {Case{0, "/sounds/terrain/grass.wav"}, Case{0.1, "/sounds/terrain/tallgrass.wav"},
                   Case{4.1, "/sounds/terrain/appletreeF.wav"}, Case{8.1, "/sounds/terrain/milk.wav"},
                   Case{15, "/sounds/terrain/goblins.wav"}, Case{24, "/sounds/terrain/pig.wav"},
                   Case{24.1, "/sounds/terrain/pig.wav"}, Case{24.2, "/sounds/terrain/pig.wav"},
                   Case{38, "/sounds/terrain/textile.wav"}, Case{49, "/sounds/terrain/pikecamp.wav"},
                   Case{27, ""}, Case{4.2, ""}, Case{51, ""}})
        EXPECT_EQ(tilesound(code(c.code), 1, 1), c.path) << c.code;
}

TEST(Tilesound, UndergroundSounds) {
    struct Case { double code; const char* path; };
    // Every unrevealed code shares unknown.wav. A newly discovered deposit (6) has a sound but its
    // plain form (6.1) does not, and 1.5 and 19 have no underground sound.
    for (auto c : {Case{-5, "/sounds/terrain/unknown.wav"}, Case{0, "/sounds/terrain/unknown.wav"},
                   Case{1, "/sounds/terrain/dirt.wav"}, Case{4, "/sounds/terrain/understone.wav"},
                   Case{6, "/sounds/terrain/cmetal.wav"}, Case{6.1, ""}, Case{9, "/sounds/terrain/rmetal.wav"},
                   Case{14, "/sounds/terrain/gemstone.wav"}, Case{18, "/sounds/terrain/cache.wav"},
                   Case{1.5, ""}, Case{19, ""}})
        EXPECT_EQ(tilesound(code(c.code), 2, 1), c.path) << c.code;
    EXPECT_EQ(tilesound(code(1), 3, 1), "");
}

TEST(Tilesound, CropsPickOneOfFourRecordingsAtEveryStage) {
    // A fixed number chooses the recording directly: 10 and 11.3 use tcrop, and 14.2 and 19.3 use
    // fcrop, at any stage.
    EXPECT_EQ(tilesound(code(10), 1, 3), "/sounds/terrain/tcrop3.wav");
    EXPECT_EQ(tilesound(code(11.3), 1, 1), "/sounds/terrain/tcrop1.wav");
    EXPECT_EQ(tilesound(code(14.2), 1, 4), "/sounds/terrain/fcrop4.wav");
    EXPECT_EQ(tilesound(code(19.3), 1, 2), "/sounds/terrain/fcrop2.wav");

    // With seed 7, 200 draws reach all four recordings, so the Rng overload spreads its pick over
    // 1 to 4.
    Rng rng(7);
    std::set<std::string> heard;
    for (int i = 0; i < 200; ++i) heard.insert(tilesound(code(19.1), 1, rng));
    EXPECT_EQ(heard, (std::set<std::string>{"/sounds/terrain/fcrop1.wav", "/sounds/terrain/fcrop2.wav",
                                            "/sounds/terrain/fcrop3.wav", "/sounds/terrain/fcrop4.wav"}));
}

TEST(Tilesound, OnlyCropsDrawFromTheGenerator) {
    // Both generators share a seed, so if a non-crop call had drawn a number, a's next draw would
    // be out of step with b's.
    Rng a(3), b(3);
    EXPECT_EQ(tilesound(code(0), 1, a), "/sounds/terrain/grass.wav");
    EXPECT_EQ(tilesound(code(-4), 2, a), "/sounds/terrain/unknown.wav");
    EXPECT_EQ(a.rnd(), b.rnd());
}

TEST(Tileplace, LouderDownwardsPannedByColumn) {
    struct Case { int x, y, vol, pan; };
    // Pan is (x - 5) × 150 and volume is (y - 10) × 70. So (3,9) gives pan -300 and volume -70,
    // and (10,10) gives full volume at pan 750.
    for (auto c : {Case{1, 1, -630, -600}, Case{10, 10, 0, 750}, Case{5, 5, -350, 0}, Case{3, 9, -70, -300}}) {
        TilePlace p = tileplace(c.x, c.y);
        EXPECT_EQ(p.volume, c.vol) << c.x << ',' << c.y;
        EXPECT_EQ(p.pan, c.pan) << c.x << ',' << c.y;
    }
}

TEST(Playtilecue, StoredTilePlacedByTheCursor) {
    GameState s = oneplot();
    s.curplot = 1;
    s.curx = 3;
    s.cury = 4;
    s.tile[1][1][1] = code(27);
    Rng rng(11);
    // The sound comes from the storehouse at (5,5), but volume and pan come from the cursor at
    // (3,4): (4 - 10) × 70 = -420 and (3 - 5) × 150 = -300.
    TileCue cue = playtilecue(s, 1, 5, 5, 1, rng);
    EXPECT_EQ(cue.path, "/sounds/terrain/storehouse.wav");
    EXPECT_EQ(cue.volume, -420);
    EXPECT_EQ(cue.pan, -300);
    EXPECT_EQ(playtilecue(s, 1, 3, 4, 2, rng).path, "/sounds/terrain/unknown.wav");
    EXPECT_EQ(playtilecue(s, 1, 6, 2, 2, rng).path, "");  // a found deposit is silent
    EXPECT_EQ(playtilecue(s, 1, 1, 1, 1, rng).path, "");  // 27 has no sound
    // (3,4) holds wheat 19.2, a crop, so the Rng picks one of the fcrop recordings and only the
    // shared prefix is checked.
    EXPECT_EQ(playtilecue(s, 1, 3, 4, 1, rng).path.substr(0, 21), "/sounds/terrain/fcrop");
}
