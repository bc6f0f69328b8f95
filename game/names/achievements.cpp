/*
 * Maps achievement numbers to a title and the item that earns it, and builds the menu entries from
 * the levels the server sends. Numbers start at 1. row turns a number into a table entry or null,
 * and every public function goes through it, so a number outside the table reads as empty strings.
 * achievemententries calls achievementname for each number with a level and filters the text with
 * a search that ignores case.
 */
#include "game/names/achievements.h"

#include "game/names/itemname.h"

#include <cctype>
#include <iterator>

namespace tw {

namespace {

// One row of the fixed table. Both views point at string literals, so they stay valid for the
// whole program.
struct Achievement {
    std::string_view item;
    std::string_view title;
};

// In the order of the numbers: the items run alphabetically by code, with fur alone at
// the end. The server counts by the same numbers, so a row is never moved or removed.
constexpr Achievement table[] = {
    /*   1 */ {"APPLE", "Apple core"}, {"ARMOR", "Armor master"}, {"ARROWS", "Hunter"},
    /*   4 */ {"AXE", "Lumberjack"}, {"B.POTATO", "Hot spud"}, {"BACON", "Bacon bits"},
    /*   7 */ {"BARLEY", "Grain"}, {"BARREL", "Bilbo carrier"}, {"BARREL.R", "Barrel engagement"},
    /*  10 */ {"BASKET", "Weaver"}, {"BEER", "Drunkard"}, {"BEET", "Drummer"},
    /*  13 */ {"BOAT", "Sailor"}, {"BOIL", "Bubbles"}, {"BOOK", "Librarian"},
    /*  16 */ {"BOW", "Robin hood"}, {"BREAD", "Paycheck"}, {"BRICK", "Builder"},
    /*  19 */ {"BRONZE", "Third place"}, {"BUCKET", "Pooper"}, {"C.CHICKEN", "Colonel"},
    /*  22 */ {"C.CORN", "Kernals"}, {"C.EGG", "Poached"}, {"C.FISH", "Aquaman"},
    /*  25 */ {"C.MUTTON", "Gyro"}, {"C.ORE", "Copper collector"}, {"C.SEED", "Plantation"},
    /*  28 */ {"C.STEAK", "A-1 sauce"}, {"CAKE", "Happy birthday"}, {"CALCIUM", "Osteoporosis"},
    /*  31 */ {"CALF", "Mini cow"}, {"CANDLE", "Vampire"}, {"CART", "Transporter"},
    /*  34 */ {"CHEESE", "Swiss"}, {"CLAY", "Squishy"}, {"CLAYPOT", "Potter"},
    /*  37 */ {"CLOTH", "Reams"}, {"COAL", "Black lung"}, {"COIN", "Money bags"},
    /*  40 */ {"COPPER", "Metallurgist"}, {"CORN", "Corny"}, {"COTTON", "Fluff"},
    /*  43 */ {"DIAMOND", "Sparkle"}, {"DRESS", "Seamstress"}, {"EGG", "Layer"},
    /*  46 */ {"EMERALD", "Green city"}, {"ENERGY", "Obesity"}, {"F.FISH", "Fish sticks"},
    /*  49 */ {"FEATHER", "Bird man"}, {"FIREWOOD", "Hearth warmer"}, {"FISHPOLE", "Tackle box"},
    /*  52 */ {"FLOUR", "Baker"}, {"FLOWERS", "Hippie"}, {"FOSSIL", "Dino hunter"},
    /*  55 */ {"G.DUST", "Gold collector"}, {"GEAR", "Mechanic"}, {"GLASS", "Blower"},
    /*  58 */ {"GOLD", "First place"}, {"GRAPES", "Vineyard"}, {"GREASE", "Fast food"},
    /*  61 */ {"GROW", "Green thumb"}, {"H.SEED", "Grow lights"}, {"HEMP", "Stoner"},
    /*  64 */ {"HIDE", "Skinner"}, {"HONEY", "Stinger"}, {"HORSE", "Elmer's glue"},
    /*  67 */ {"I.ORE", "Iron collector"}, {"IRON", "Iron age"}, {"KNIGHT", "Batman"},
    /*  70 */ {"L.ARMOR", "Studded"}, {"LAMB", "Sheep lover"}, {"LEATHER", "Freaky"},
    /*  73 */ {"LIMESTONE", "Marbler"}, {"LOG", "Happy to see you"}, {"LOSTPOP", "Tormentor"},
    /*  76 */ {"LUMBER", "Carpenter"}, {"MANURE", "Politician"}, {"MAXPOP", "Breeder"},
    /*  79 */ {"MILK", "Cow fondler"}, {"MUSHROOM", "Drug dealer"}, {"MYCELIUM", "Fungus among us"},
    /*  82 */ {"NET", "Gotta catch em all"}, {"OIL", "Slip and slide"}, {"OLIVES", "The pits"},
    /*  85 */ {"P.WHEEL", "Ghost"}, {"PAN", "Into the fire"}, {"PAPER", "Rock slayer"},
    /*  88 */ {"PICKAXE", "Miner"}, {"PIGLET", "Squeal"}, {"PIKE", "Stabby stabby"},
    /*  91 */ {"PIKEMAN", "Pole dancer"}, {"PLOT", "Explorer"}, {"PLOW", "Tiller"},
    /*  94 */ {"POT", "Vase or vase"}, {"POTATO", "Mashed"}, {"PULP", "Orange juice"},
    /*  97 */ {"R.CHICKEN", "Chicken little"}, {"R.FISH", "Finding Nemo"}, {"R.PORK", "Porky"},
    /* 100 */ {"R.STEAK", "Final moo"}, {"REVEAL", "Visionary"}, {"ROBE", "White ape"},
    /* 103 */ {"ROCK", "Stone collection"}, {"ROPE", "Noose"}, {"RUBY", "Slippers"},
    /* 106 */ {"S.AXE", "Chop chop"}, {"S.HAMMER", "Nailed it"}, {"S.HOE", "Working girl"},
    /* 109 */ {"S.KNIFE", "Knife fight"}, {"S.ORE", "Silver collector"}, {"SALT", "Slug slayer"},
    /* 112 */ {"SAND", "In every crack"}, {"SAPHIRE", "Cold gem"}, {"SAW", "Lets play a game"},
    /* 115 */ {"SCORE", "Opponent"}, {"SHINGLES", "Chicken pox"}, {"SILVER", "Second place"},
    /* 118 */ {"SLAVE", "The boss"}, {"ST.SAW", "Metal teeth"}, {"ST.SHOVEL", "Spade"},
    /* 121 */ {"STEEL", "Superman"}, {"STEW", "Thick soup"}, {"STICK", "Baby logs"},
    /* 124 */ {"STRAW", "Scarecrow"}, {"SUGAR", "Diabetic"}, {"SUIT", "Fancy pants"},
    /* 127 */ {"SWORD", "Honor"}, {"T.ORE", "Tin collector"}, {"TIN", "Tin man"},
    /* 130 */ {"TOPAZ", "Shocking"}, {"TWINE", "Knots"}, {"W.SHOVEL", "Get digging"},
    /* 133 */ {"WAX", "Museum"}, {"WHEAT", "Cereal box"}, {"WINE", "A good year"},
    /* 136 */ {"WOOL", "Itchy"}, {"FUR", "Cowardly lion"},
};
// Keeps the table and the declared count of titles in step: adding or removing a row without
// changing the count fails to compile.
static_assert(std::size(table) == achievementtitles);

// Numbers start at 1, so achievement z is table[z - 1]. Zero, negatives and numbers above 137 give
// null.
const Achievement* row(int z) {
    if (z < 1 || z > achievementtitles) return nullptr;
    return &table[z - 1];
}

std::string upper(std::string s) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::string_view achievementtitle(int z) {
    const Achievement* a = row(z);
    return a ? a->title : std::string_view();
}

std::string_view achievementitem(int z) {
    const Achievement* a = row(z);
    return a ? a->item : std::string_view();
}

std::string achievementname(int z, int level) {
    const std::string_view item = achievementitem(z);
    // Example: z 1 at level 3 gives "Achievement: Apple core level 3.  (Earned by collecting
    // apples)". The item is named for a count of 2 to get the plural. Past the table, itemname is
    // not called and both names are left empty.
    return "Achievement: " + std::string(achievementtitle(z)) + " level " + std::to_string(level) +
           ".  (Earned by collecting " + (item.empty() ? std::string() : itemname(item, 2)) + ")";
}

std::vector<std::string> achievemententries(const std::vector<int>& achieved, const std::string& search) {
    std::vector<std::string> entries;
    const std::string wanted = upper(search);
    // Index 0 is skipped, and the loop runs to the vector's own size, so a list shorter or longer
    // than the table is read as far as it goes.
    for (size_t z = 1; z < achieved.size(); ++z) {
        if (achieved[z] <= 0) continue;
        std::string entry = achievementname(int(z), achieved[z]);
        // Both the search and the entry are upper-cased, so case is ignored. The search is matched
        // against the whole entry, so "level" or "achievement" keeps every entry.
        if (wanted.empty() || upper(entry).find(wanted) != std::string::npos) entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace tw
