// The two tile tables: surface and underground, name and sound of every code.

#include "game/names/tiletype.h"

#include "game/joblang.h"

#include <array>

namespace tw {
namespace {

// Which recording a row plays. None keeps a named tile silent, as the found-deposit rows are; the
// two crop kinds build the file name from a digit instead of the row's file.
enum class Sound {
    None,
    File,        ///< the row's own file
    TextileCrop, ///< /sounds/terrain/tcrop1.wav to tcrop4.wav
    FoodCrop,    ///< /sounds/terrain/fcrop1.wav to fcrop4.wav
};

// One row of a tile table. tilename uses the same rows and matches only exactly. The surface sound
// lookup may match a whole kind instead.
struct TileRow {
    // The code times ten, so 6.1 is 61 and tall grass, 0.1, is 1; both tables are searched on this
    // field.
    int tenths;
    std::string_view name;
    Sound sound;
    std::string_view file; ///< under /sounds/terrain/
    bool bywhole;          ///< the sound row matches every stage of the kind (crops, goblins, pigs)
};

// Row makers: F matches one code exactly and plays its own file; T and C play a textile or food
// crop recording for every stage of a kind; W plays its own file for every stage; N is named but
// silent.
constexpr TileRow F(int tenths, std::string_view name, std::string_view file) {
    return {tenths, name, Sound::File, file, false};
}
constexpr TileRow T(int tenths, std::string_view name) { return {tenths, name, Sound::TextileCrop, "", true}; }
constexpr TileRow C(int tenths, std::string_view name) { return {tenths, name, Sound::FoodCrop, "", true}; }
constexpr TileRow W(int tenths, std::string_view name, std::string_view file) {
    return {tenths, name, Sound::File, file, true};
}
constexpr TileRow N(int tenths, std::string_view name) { return {tenths, name, Sound::None, "", false}; }

// Rows ascend by code. For sound, the first row of a crop, goblin or pig kind answers for every
// code of that kind. So 10.4 has a crop sound, though it has no name row and tilename gives it "".
constexpr std::array surface{
    F(0, "Grass", "grass.wav"),
    F(1, "Tall grass", "tallgrass.wav"),
    F(10, "Water", "water.wav"),
    F(20, "Trees", "trees.wav"),
    F(30, "Stone", "stone.wav"),
    F(40, "Empty apple tree", "appletree.wav"),
    F(41, "Apple tree with apples", "appletreeF.wav"),
    F(50, "Mine entrance", "mine.wav"),
    F(60, "Farmland", "farmland.wav"),
    F(70, "Empty beehive", "beehive.wav"),
    F(71, "Beehive with honey", "honey.wav"),
    F(80, "Dairy cow without milk", "dairycow.wav"),
    F(81, "Dairy cow with milk", "milk.wav"),
    F(90, "Chicken coop", "chickens.wav"),
    T(100, "Cotton (planted)"),
    T(101, "Cotton (stage 1)"),
    T(102, "Cotton (stage 2)"),
    T(103, "Cotton (mature)"),
    T(110, "Hemp (planted)"),
    T(111, "Hemp (stage 1)"),
    T(112, "Hemp (stage 2)"),
    T(113, "Hemp (mature)"),
    F(120, "Sheep without wool", "sheep.wav"),
    F(121, "Sheep with wool", "wool.wav"),
    F(130, "Wasteland", "wasteland.wav"),
    C(140, "Olives (planted)"),
    C(141, "Olive saplings"),
    C(142, "Olive trees without olives"),
    C(143, "Olive trees with olives"),
    W(150, "Goblins", "goblins.wav"),
    C(160, "Barley (planted)"),
    C(161, "Barley (stage 1)"),
    C(162, "Barley (stage 2)"),
    C(163, "Barley (mature)"),
    C(170, "Grapes (planted)"),
    C(171, "Grapes (stage 1)"),
    C(172, "Grapes (stage 2)"),
    C(173, "Grapes (mature)"),
    C(180, "Beets (planted)"),
    C(181, "Beets (stage 1)"),
    C(182, "Beets (stage 2)"),
    C(183, "Beets (mature)"),
    C(190, "Wheat (planted)"),
    C(191, "Wheat (stage 1)"),
    C(192, "Wheat (stage 2)"),
    C(193, "Wheat (mature)"),
    C(200, "Potatoes (planted)"),
    C(201, "Potatoes (stage 1)"),
    C(202, "Potatoes (stage 2)"),
    C(203, "Potatoes (mature)"),
    C(210, "Corn (planted)"),
    C(211, "Corn (stage 1)"),
    C(212, "Corn (stage 2)"),
    C(213, "Corn (mature)"),
    F(220, "Sand", "sand.wav"),
    F(230, "Swamp", "swamp.wav"),
    W(240, "Pig (piglet)", "pig.wav"),
    W(241, "Pig (thin)", "pig.wav"),
    W(242, "Pig (fattened)", "pig.wav"),
    // 25 to 29 have neither name nor sound.
    F(300, "Storehouse", "storehouse.wav"),
    F(310, "House", "house.wav"),
    F(320, "Store", "store.wav"),
    F(330, "Workshop", "workshop.wav"),
    F(340, "Windmill", "windmill.wav"),
    F(350, "Bakery", "bakery.wav"),
    F(360, "Smeltery", "smeltery.wav"),
    F(370, "Forge", "forge.wav"),
    F(380, "Textile mill", "textile.wav"),
    F(390, "Church", "church.wav"),
    F(400, "Tavern", "tavern.wav"),
    F(410, "Barracks", "barracks.wav"),
    F(420, "Stable", "stable.wav"),
    F(430, "Guard tower", "guardtower.wav"),
    F(440, "Walls", "walls.wav"),
    F(450, "Factory", "factory.wav"),
    F(460, "Castle", "castle.wav"),
    F(470, "City", "city.wav"),
    F(480, "Tudor house", "tudorhouse.wav"),
    F(490, "Pikeman camp", "pikecamp.wav"),
    F(500, "Knight camp", "knightcamp.wav"),
};

// Codes of 0 or less are hidden tiles ("Unknown", unknown.wav) and are handled before
// this table. A deposit found by the server (.1) has its own name but no sound.
constexpr std::array underground{
    F(10, "Dirt", "dirt.wav"),
    F(20, "Mine exit", "exit.wav"),
    F(30, "Tunnel", "tunnel.wav"),
    F(40, "Stone", "understone.wav"),
    F(50, "Coal", "coal.wav"),
    F(60, "Copper ore(newly discovered)", "cmetal.wav"),
    N(61, "Copper ore"),
    F(70, "Tin ore(newly discovered)", "cmetal.wav"),
    N(71, "Tin ore"),
    F(80, "Iron ore(newly discovered)", "cmetal.wav"),
    N(81, "Iron ore"),
    F(90, "Gold dust(newly discovered)", "rmetal.wav"),
    N(91, "Gold dust"),
    F(100, "Ruby(newly discovered)", "gemstone.wav"),
    N(101, "Ruby"),
    F(110, "Emerald(newly discovered)", "gemstone.wav"),
    N(111, "Emerald"),
    F(120, "Topaz(newly discovered)", "gemstone.wav"),
    N(121, "Topaz"),
    F(130, "Saphire(newly discovered)", "gemstone.wav"),
    N(131, "Saphire"),
    F(140, "Diamond(newly discovered)", "gemstone.wav"),
    N(141, "Diamond"),
    F(150, "Limestone", "limestone.wav"),
    F(160, "Salt", "salt.wav"),
    F(170, "Silver ore(newly discovered)", "rmetal.wav"),
    N(171, "Silver ore"),
    F(180, "Storage cache", "cache.wav"),
};

// Linear search for the row whose tenths equal the code's; each code occurs once per table, so the
// first hit is the only one. The pointer leads into a constexpr table and stays valid; null means
// no row.
template <std::size_t N> const TileRow* exactrow(const std::array<TileRow, N>& rows, TileCode code) {
    for (const TileRow& row : rows)
        if (row.tenths == code.tenths) return &row;
    return nullptr;
}

// A bywhole row compares its tenths divided by ten with the code's whole(): code 11.2 meets row
// 110 (Hemp), as 110 / 10 is 11. Other rows need the exact code, so tall grass, 0.1, plays
// tallgrass.wav, not grass.wav.
const TileRow* surfacesoundrow(TileCode code) {
    for (const TileRow& row : surface) {
        if (row.bywhole ? row.tenths / 10 == code.whole() : row.tenths == code.tenths) return &row;
    }
    return nullptr;
}

// A missing or silent row gives "". The digit goes into the crop file name as given, and only crop
// rows use it.
std::string soundpath(const TileRow* row, int cropdigit) {
    if (!row) return {};
    switch (row->sound) {
    case Sound::None: return {};
    case Sound::File: return "/sounds/terrain/" + std::string(row->file);
    case Sound::TextileCrop: return "/sounds/terrain/tcrop" + std::to_string(cropdigit) + ".wav";
    case Sound::FoodCrop: return "/sounds/terrain/fcrop" + std::to_string(cropdigit) + ".wav";
    }
    return {};
}

bool iscrop(const TileRow* row) {
    return row && (row->sound == Sound::TextileCrop || row->sound == Sound::FoodCrop);
}

} // namespace

// Only layers 1 and 2 have a table; any other layer, like a code with no row, gives "".
std::string tilename(TileCode code, int tempc) {
    const TileRow* row = nullptr;
    if (tempc == 1) {
        row = exactrow(surface, code);
    } else if (tempc == 2) {
        // Hidden underground codes are stored negated (newplot turns dirt 1 into -1), so every
        // code at or below zero is answered here. The underground table has no such row.
        if (code.tenths <= 0) return "Unknown";
        row = exactrow(underground, code);
    }
    return row ? std::string(row->name) : std::string();
}

namespace {
// The plot must exist in the grids vector, and x and y may be 0 to 11, the border around the
// 1-to-10 field included.
bool ingrid(const std::vector<Grid>& grids, int t, int x, int y) {
    return t >= 0 && size_t(t) < grids.size() && x >= 0 && x <= 11 && y >= 0 && y <= 11;
}
} // namespace

// Layer 2 reads the underground grid; every other layer value reads the surface grid.
TileCode storedtile(const GameState& s, int t, int x, int y, int layer) {
    const std::vector<Grid>& grids = layer == 2 ? s.dirt : s.tile;
    if (!ingrid(grids, t, x, y)) return TileCode{};
    return grids[size_t(t)][size_t(x)][size_t(y)];
}

std::string tiletype(const GameState& s, int t, int tempa, int tempb, int tempc, TileCode temptype) {
    // An unknown layer is refused before any lookup, so storedtile's surface fallback for other
    // layers is never reached from here.
    if (tempc != 1 && tempc != 2) return {};
    if (temptype == TileCode::whole(-1)) {
        // Checked here and not left to storedtile. Its code 0 for an outside place would be named
        // "Grass" on the surface and "Unknown" underground, instead of "".
        if (!ingrid(tempc == 2 ? s.dirt : s.tile, t, tempa, tempb)) return {};
        temptype = storedtile(s, t, tempa, tempb, tempc);
    }
    return tilename(temptype, tempc);
}

std::string tiletype(const GameState& s, int t, int tempa, int tempb, int tempc, double temptype) {
    return tiletype(s, t, tempa, tempb, tempc, TileCode::of(temptype));
}

std::string tiletype(const GameState& s, int t, int tempa, int tempb, int tempc, std::string_view temptype) {
    return tiletype(s, t, tempa, tempb, tempc, tilecodeof(temptype));
}

// Surface sounds may match a whole kind; underground sounds need the exact row, so a found deposit
// such as 6.1 is silent while 6 plays cmetal.wav.
std::string tilesound(TileCode code, int tempc, int cropdigit) {
    if (tempc == 1) return soundpath(surfacesoundrow(code), cropdigit);
    if (tempc == 2) {
        if (code.tenths <= 0) return "/sounds/terrain/unknown.wav";
        return soundpath(exactrow(underground, code), cropdigit);
    }
    return {};
}

// Underground tiles and surface non-crops pass digit 1, which soundpath ignores for them; a crop
// takes roll(4) + 1.
std::string tilesound(TileCode code, int tempc, Rng& rng) {
    // Only a crop draws, so walking over grass leaves the game's random sequence alone.
    if (tempc == 1 && iscrop(surfacesoundrow(code))) return tilesound(code, tempc, rng.roll(4) + 1);
    return tilesound(code, tempc, 1);
}

// Volume falls 70 per row above row 10: cury 10 gives 0, cury 1 gives -630. Pan moves 150 per
// column from column 5: curx 5 gives 0, curx 1 gives -600, curx 10 gives 750.
TilePlace tileplace(int curx, int cury) { return {-70 * (10 - cury), 150 * curx - 750}; }

// The sound comes from the tile at (t, tempa, tempb), but the placement comes from the cursor in
// s, so a tile away from the cursor still sounds where the cursor stands.
TileCue playtilecue(const GameState& s, int t, int tempa, int tempb, int tempc, Rng& rng) {
    TilePlace place = tileplace(s.curx, s.cury);
    return {tilesound(storedtile(s, t, tempa, tempb, tempc), tempc, rng), place.volume, place.pan};
}

TileCode tilecodeof(std::string_view text) { return TileCode::of(val(text)); }

} // namespace tw
