#pragma once
// The marketplace's rules: checking a store's set-up, the kingdom's fee, which
// offers the marketplace lists and which one a buyer gets, and a purchase in three
// steps. Plain code over game states and store rows: no sockets and no world, so a
// step can run wherever the player it changes lives. World's handlers
// (server/mall.cpp) turn the outcomes into messages. The rules as a player learns
// them are in the README's online section.
//
// A purchase:
//   1. escrow:   the buyer's price is taken out of the buyer's coins;
//   2. handover: the seller's store gives one unit and the seller gets the price less
//                the fee, or the store refuses (sold out, the goods gone, the
//                building gone, another price);
//   3. settle:   the buyer gets the unit, or the escrowed coins back.
// Each step changes one player only. Run in one turn of the world, the three land in
// the same database transaction.

#include "game/events.h"
#include "game/market.h"
#include "game/state.h"
#include "server/rules/gate.h"
#include "wire/toserver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::server {

inline constexpr TileCode storetile = TileCode::whole(32); ///< a store building, on the surface
inline constexpr long long minprice = 2, maxprice = 1000000;
inline constexpr long long minstock = 1, maxstock = 1000000;
using tw::maxstores;
inline constexpr int mallpage = 50;    ///< offers per *MALL* page
inline constexpr int mallmost = maxoffers; ///< offers the marketplace lists in all
inline constexpr int buyburst = 10;    ///< purchases a player may make at once
inline constexpr int buyrefill = 1;    ///< ticks until one more purchase may follow

/// One store building set up to sell.
struct Storefront {
    int plot = 0, x = 0, y = 0;
    std::string item;     ///< the inventory row's code
    int64_t price = 0;    ///< coins a unit
    int64_t stock = 0;    ///< units it may still sell
    int64_t since = 0;    ///< when it was set up: of two offers alike, the older sells first
};

using tw::kingdomfee; // the client announces the same fee (game/market.h)

/// True when the store can sell a unit now: stock left, its building still standing,
/// and its owner holding at least one unit on that plot.
bool selling(const GameState& s, const Storefront& st);

/// True for the codes that name no goods (coins, workers, energy...): never sold.
bool pseudoitem(std::string_view code);

enum class StoreRefusal { None, NotUnderstood, NoPlot, NotOnPlot, NotAStore, NotGoods, NotOwned, BadPrice, BadStock, TooMany };

/// What a player hears when a store's set-up is refused.
std::string refusaltext(StoreRefusal r);

struct StoreRequest {
    StoreRefusal refusal = StoreRefusal::None;
    Storefront front;     ///< the store as asked for (since not set)
};

/// Checks *STORE*'s fields (item, x, y, price, stock) for plot `plot` of `s`, whose
/// owner runs `running` stores already (the one on that tile not counted).
StoreRequest checkstore(const GameState& s, int plot, const std::vector<std::string>& fields, int running);
/// The same for the decoded message (nothing: too few fields).
StoreRequest checkstore(const GameState& s, int plot, const std::optional<wire::Store>& m, int running);

/// One store as the marketplace sees it.
struct Listing {
    int64_t seller = 0;
    Storefront* front = nullptr;
};

/// One line of the marketplace: an item at a price, and who sells it there.
struct Offer {
    std::string item;
    int64_t price = 0;
    int64_t seller = 0;   ///< one of the sellers
    bool several = false; ///< more than one seller
};

/// The marketplace: one entry per item and price among the listings (which must all
/// be selling), items in code order and the cheapest first within an item.
std::vector<Offer> mallentries(const std::vector<Listing>& listings);

struct MallPage {
    std::vector<Offer> offers;
    bool more = false;
};

/// The page after the first `offset` entries that `buyer` may buy (none only their
/// own), at most `mallpage` long; the list ends after `mallmost` entries.
MallPage mallpageof(const std::vector<Offer>& entries, int64_t buyer, long long offset);

/// The listing a purchase of `item` at `price` by `buyer` goes to: the oldest selling
/// offer of someone else; nullopt when there is none.
std::optional<size_t> chooseoffer(const std::vector<Listing>& listings, std::string_view item, int64_t price,
                                  int64_t buyer);

enum class Escrow { Held, NotEnoughCoins };
/// Step 1: the price leaves the buyer's coins.
Escrow escrow(GameState& buyer, int64_t price);

enum class Handover { Sold, SoldOut, NoGoods, NoStore, OtherPrice };
struct HandoverResult {
    Handover outcome = Handover::NoStore;
    int64_t fee = 0;      ///< kept by the kingdom
    int64_t paid = 0;     ///< what the seller received
};
/// Step 2: the seller's store hands over one unit of `item` at `price`.
HandoverResult handover(GameState& seller, GameEvents& ev, Storefront& st, std::string_view item, int64_t price);

/// Step 3: the buyer gets one unit of `item` on plot `plot`, or, when the seller
/// refused, the escrowed price back.
void settle(GameState& buyer, GameEvents& ev, int plot, std::string_view item, int64_t price, bool sold);

/// "1 coin", "5 coins".
std::string coinstext(int64_t n);
/// The spoken name of one unit, or the code when the table has no name for it.
std::string unitname(const std::string& code);
/// What a seller hears of a store set up to sell, holding `owned` of its item now.
std::string storetext(const Storefront& f, double owned);
/// What a buyer hears of a purchase made.
std::string purchasetext(const std::string& item, const std::string& seller, int64_t price);
/// What a seller hears of a sale from store `st` (its stock already counted down):
/// who bought, the price, the kingdom's fee and what is left; `more`: the seller still
/// holds some of the item, so the store goes on selling.
std::string salenotice(const std::string& buyer, const Storefront& st, int64_t price, const HandoverResult& h, bool more);

/// Purchases at a measured pace: `buyburst` at once, then one more each `buyrefill`
/// ticks of the world's clock.
using BuyGate = Gate<buyburst, buyrefill>;

} // namespace tw::server
