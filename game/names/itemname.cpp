// The item name table. The rows are tried in order and the first exact match wins;
// the names are the game's own, odd spellings included ("beer barel", "random crash
// crop items", "buckets of pulps"), because players and recorded texts know them so.

#include "game/names/itemname.h"

#include <array>

namespace tw {
namespace {

struct ItemRow {
    std::string_view code;
    std::string_view one;   ///< name for a count of exactly 1
    std::string_view other; ///< name for every other count; empty: the same as `one`
};

// "QUEST..." codes are matched by prefix between "REVEAL" and "SCORE"; see itemrow().
constexpr std::array<ItemRow, 147> itemrows{{
    {"STICK", "stick", "sticks"},
    {"ROCK", "rock", "rocks"},
    {"STRAW", "straw", ""},
    {"TWINE", "twine", ""},
    {"BASKET", "basket", "baskets"},
    {"FIREWOOD", "firewood", ""},
    {"W.SHOVEL", "wooden shovel", "wooden shovels"},
    {"CLAY", "clay", ""},
    {"S.KNIFE", "stone knife", "stone knives"},
    {"S.AXE", "stone axe", "stone axes"},
    {"S.HAMMER", "stone hammer", "stone hammers"},
    {"BRICK", "brick", "bricks"},
    {"LOG", "log", "logs"},
    {"AXE", "axe", "axes"},
    {"LUMBER", "lumber", ""},
    {"R.FISH", "raw fish", ""},
    {"C.FISH", "cooked fish", ""},
    {"S.HOE", "stone hoe", "stone hoes"},
    {"WHEAT", "wheat", ""},
    {"POTATO", "potato", "potatoes"},
    {"B.POTATO", "baked potato", "baked potatoes"},
    {"CORN", "corn", ""},
    {"C.CORN", "cooked corn", ""},
    {"C.SEED", "cotton seed", "cotton seeds"},
    {"COTTON", "cotton", ""},
    {"H.SEED", "hemp seed", "hemp seeds"},
    {"HEMP", "hemp", ""},
    {"OLIVES", "olive", "olives"},
    {"BARLEY", "barley", ""},
    {"GRAPES", "grape", "grapes"},
    {"BEET", "sugar beet", "sugar beets"},
    {"APPLE", "apple", "apples"},
    {"CLOTH", "cloth", ""},
    {"HONEY", "honey pot", "honey pots"},
    {"WAX", "wax", ""},
    {"FLOWERS", "flower", "flowers"},
    {"COAL", "coal", "coals"},
    {"C.ORE", "copper ore", "copper ores"},
    {"T.ORE", "tin ore", "tin ores"},
    {"I.ORE", "iron ore", "iron ores"},
    {"SALT", "salt", ""},
    {"G.DUST", "gold dust", ""},
    {"S.ORE", "silver ore", "silver ores"},
    {"CANDLE", "candle", "candles"},
    {"MAXPOP", "room for a new worker", "room for new workers"},
    {"POPROOM", "poproom", "poprooms"},
    {"COIN", "coin", "coins"},
    {"SLAVE", "slave", "slaves"},
    {"SHINGLES", "shingle", "shingles"},
    {"WOOL", "wool", ""},
    {"ROPE", "rope", "ropes"},
    {"EGG", "egg", "eggs"},
    {"FEATHER", "feather", "feathers"},
    {"R.CHICKEN", "raw chicken", "raw chickens"},
    {"C.CHICKEN", "cooked chicken", "cooked chickens"},
    {"BUCKET", "bucket", "buckets"},
    {"C.EGG", "cooked egg", "cooked eggs"},
    {"CLAYPOT", "claypot", "claypots"},
    {"COPPER", "copper bar", "copper bars"},
    {"TIN", "tin bar", "tin bars"},
    {"IRON", "iron bar", "iron bars"},
    {"BRONZE", "bronze bar", "bronze bars"},
    {"STEEL", "steel bar", "steel bars"},
    {"GOLD", "gold bar", "gold bars"},
    {"SILVER", "silver bar", "silver bars"},
    {"PAN", "pan", "pans"},
    {"POT", "pot", "pots"},
    {"CALF", "calf", "calves"},
    {"MILK", "bucket of milk", "buckets of milk"},
    {"R.STEAK", "raw steak", "raw steaks"},
    {"HIDE", "hide", "hides"},
    {"C.STEAK", "cooked steak", "cooked steaks"},
    {"LAMB", "lamb", "lambs"},
    {"PICKAXE", "pickaxe", "pickaxes"},
    {"SAW", "saw", "saws"},
    {"FOSSIL", "fossil", "fossils"},
    {"LIMESTONE", "limestone", "limestones"},
    {"RUBY", "ruby", "rubies"},
    {"EMERALD", "emerald", "emeralds"},
    {"TOPAZ", "topaz", "topazes"},
    {"SAPHIRE", "saphire", "saphires"},
    {"DIAMOND", "diamond", "diamonds"},
    {"FLOUR", "sack of flour", "sacks of flour"},
    {"PULP", "bucket of pulp", "buckets of pulps"},
    {"SUGAR", "bag of sugar", "bags of sugar"},
    {"LEATHER", "leather", "leathers"},
    {"BARREL", "barrel", "barrels"},
    {"BARREL.R", "barrel ring", "barrel rings"},
    {"FISHPOLE", "fishpole", "fishpoles"},
    {"NET", "net", "nets"},
    {"BOAT", "boat", "boats"},
    {"PAPER", "paper", "papers"},
    {"OIL", "pot of olive oil", "pots of olive oil"},
    {"CHEESE", "cheese", "cheeses"},
    {"BEER", "beer barel", "beer barrels"},
    {"WINE", "wine barrel", "wine barrels"},
    {"BREAD", "bread", ""},
    {"CAKE", "cake", "cakes"},
    {"ARROWS", "arrow", "arrows"},
    {"BOOK", "book", "books"},
    {"STEW", "bowl of stew", "bowls of stew"},
    {"F.FISH", "fried fish", ""},
    {"L.ARMOR", "leather armor", "leather armors"},
    {"BOW", "bow", "bows"},
    {"PIKE", "pike", "pikes"},
    {"SWORD", "sword", "swords"},
    {"ARMOR", "steel armor", "steel armors"},
    {"HORSE", "horse", "horses"},
    {"WORKER", "worker", "workers"},
    {"LOSTPOP", "worker", "workers"},
    {"CART", "cart", "carts"},
    {"RANDOMFOOD", "random food crop item", "random food crop items"},
    {"RANDOMCASH", "random cash crop item", "random crash crop items"},
    {"RANDOMLIVE", "random livestock item", "random livestock items"},
    {"PIKEMAN", "pikeman", "pikemen"},
    {"KNIGHT", "knight", "knights"},
    {"P.WHEEL", "potter's wheel", "potter's wheels"},
    {"PLOW", "plow", "plows"},
    {"CALCIUM", "bag of calcium", "bags of calcium"},
    {"R.MUTTON", "raw mutton", ""},
    {"C.MUTTON", "cooked mutton", ""},
    {"PLOT", "plot of land", ""},
    {"REVEAL", "reveal of underground tiles", ""},
    // Here the "QUEST" prefix row stands.
    {"SCORE", "score point", "score points"},
    {"MANURE", "manure pile", "manure piles"},
    {"GROW", "Crop growth", ""},
    {"GEAR", "gear", "gears"},
    {"BOIL", "boiler", "boilers"},
    {"R.PORK", "raw pork", ""},
    {"SAND", "sand", ""},
    {"BACON", "bacon", ""},
    {"PIGLET", "piglet", "piglets"},
    {"GLASS", "glass pane", "glass panes"},
    {"GREASE", "grease", ""},
    {"MUSHROOM", "mushroom", "mushrooms"},
    {"MYCELIUM", "mycelium block", "mycelium blocks"},
    {"FUR", "fur", "furs"},
    {"ROBE", "Yeti robe", "Yeti robes"},
    {"SUIT", "suit", "suits"},
    {"DRESS", "dress", "dresses"},
    {"HELP", "job assist", ""},
    {"SPEED", "seconds taken off all jobs", ""},
    {"ENERGY", "food energy", ""},
    {"OFFLINE", "single player mode", ""},
    {"ONLINE", "connection into multiplayer", ""},
    // The steam tools are made and held like any other item; without a name the
    // inventory and the job rewards would say nothing for them.
    {"ST.SAW", "steam saw", "steam saws"},
    {"ST.SHOVEL", "steam shovel", "steam shovels"},
}};

constexpr std::string_view questname = "Quest bonuses";

constexpr bool isquest(std::string_view code) { return code.substr(0, 5) == "QUEST"; }

// The prefix row sits after "REVEAL"; since no code of the table begins with "QUEST",
// testing the prefix first gives the same first match as trying the rows in order.
const ItemRow* itemrow(std::string_view code) {
    for (const ItemRow& row : itemrows)
        if (row.code == code) return &row;
    return nullptr;
}

} // namespace

std::string itemname(std::string_view tempm, double temp) {
    if (isquest(tempm)) return std::string(questname);
    const ItemRow* row = itemrow(tempm);
    if (!row) return {};
    if (temp == 1 || row->other.empty()) return std::string(row->one);
    return std::string(row->other);
}

std::string itemname(std::string_view tempm, double temp, GameEvents& ev) {
    std::string name = itemname(tempm, temp);
    if (name.empty()) ev.log("Item not found in translate list: " + std::string(tempm));
    return name;
}

} // namespace tw
