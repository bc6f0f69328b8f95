/*
 * Checks store requests against a player's plot, merges open stores into one offer per item and
 * price for the mall, and runs a purchase between two players' states in three steps. escrow first
 * takes the price from the buyer. handover then works on the seller's state: it checks again that
 * the store still sells at that price, moves one unit out and pays the price less the kingdom's
 * fee. settle finally gives the buyer the unit or the coins back. Each step touches only one
 * player's GameState.
 */
#include "server/rules/market.h"

#include "game/items.h"
#include "game/names/itemname.h"
#include "game/rules.h"
#include "server/rules/places.h"
#include "wire/fields.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tw::server {

namespace {

/// Longest item code a store takes; every real code is far shorter.
constexpr size_t maxcode = 40;

// Plots run from 1 to s.plots, and tiles from 1 to 10 both ways.
bool onfield(int plot, int x, int y, const GameState& s) {
    return plot >= 1 && plot <= s.plots && x >= 1 && x <= 10 && y >= 1 && y <= 10;
}

// 0 when the plot has no row for the item.
double holding(const GameState& s, int plot, std::string_view item) {
    const int row = findrow(s, plot, item);
    return row ? s.itemamount[size_t(row)] : 0;
}

} // namespace

// Codes matched here with samecode are refused by checkstore as store items.
bool pseudoitem(std::string_view code) {
    for (const char* p : {"COIN", "ENERGY", "WORKER", "SLAVE", "MAXPOP", "LOSTPOP", "SCORE", "POPROOM", "HELP",
                          "SPEED", "ONLINE", "OFFLINE"})
        if (samecode(code, p)) return true;
    return false;
}

// A store sells only while it has stock left, still stands on a store tile and its owner still
// holds at least one whole unit.
bool selling(const GameState& s, const Storefront& st) {
    if (st.stock < 1 || !onfield(st.plot, st.x, st.y, s)) return false;
    if (s.tile[size_t(st.plot)][st.x][st.y] != storetile) return false;
    return holding(s, st.plot, st.item) >= 1;
}

std::string refusaltext(StoreRefusal r) {
    switch (r) {
    case StoreRefusal::None: return "";
    case StoreRefusal::NotUnderstood: return "That store request was not understood.  Nothing was changed.";
    case StoreRefusal::NoPlot: return noplot;
    case StoreRefusal::NotOnPlot: return notonplot;
    case StoreRefusal::NotAStore: return "There is no store building there.  Construct a store first.";
    case StoreRefusal::NotGoods: return "That can not be sold in a store.";
    case StoreRefusal::NotOwned: return "You do not have any of that item on this plot.";
    case StoreRefusal::BadPrice: return "Invalid amount.  Prices must be between 2 and 1000000 coins.";
    case StoreRefusal::BadStock: return "Invalid amount.  The amount must be between 1 and 1000000.";
    case StoreRefusal::TooMany: return "You already run 99 stores.  Close one before you set up another.";
    }
    return "";
}

// Wraps the raw fields in a message so the other overload does the checks. Fields that do not
// decode end as NotUnderstood.
StoreRequest checkstore(const GameState& s, int plot, const std::vector<std::string>& fields, int running) {
    wire::Message m;
    m.fields = fields;
    return checkstore(s, plot, wire::Store::decode(m), running);
}

// Checks run in this order, so the first problem found is the refusal reported, and front is left
// unfilled.
StoreRequest checkstore(const GameState& s, int plot, const std::optional<wire::Store>& m, int running) {
    StoreRequest r;
    auto refuse = [&](StoreRefusal why) {
        r.refusal = why;
        return r;
    };
    if (!m) return refuse(StoreRefusal::NotUnderstood);
    if (plot < 1 || plot > s.plots) return refuse(StoreRefusal::NoPlot);
    auto x = m->x.in(1, 10), y = m->y.in(1, 10);
    // in gives an empty optional for a value outside its range.
    if (!x || !y) return refuse(StoreRefusal::NotOnPlot);
    if (s.tile[size_t(plot)][int(*x)][int(*y)] != storetile) return refuse(StoreRefusal::NotAStore);
    const std::string& item = m->item;
    if (item.empty() || item.size() > maxcode || pseudoitem(item)) return refuse(StoreRefusal::NotGoods);
    const int row = findrow(s, plot, item);
    // A row with less than one unit counts as not owned.
    if (row == 0 || s.itemamount[size_t(row)] < 1) return refuse(StoreRefusal::NotOwned);
    auto price = m->price.in(minprice, maxprice);
    if (!price) return refuse(StoreRefusal::BadPrice);
    auto stock = m->stock.in(minstock, maxstock);
    if (!stock) return refuse(StoreRefusal::BadStock);
    // running is the number of stores the player already has open.
    if (running >= maxstores) return refuse(StoreRefusal::TooMany);
    r.front.plot = plot;
    r.front.x = int(*x);
    r.front.y = int(*y);
    // The code comes from the plot's own row, not from the request, so the store keeps the
    // spelling the items table holds.
    r.front.item = s.itemcode[size_t(row)];
    r.front.price = *price;
    r.front.stock = *stock;
    return r;
}

std::vector<Offer> mallentries(const std::vector<Listing>& listings) {
    // Keyed on the exact item code and price, so offers come out ordered by item, then by price.
    std::map<std::pair<std::string, int64_t>, Offer> byoffer;
    for (const Listing& l : listings) {
        auto [it, fresh] = byoffer.try_emplace({l.front->item, l.front->price});
        Offer& o = it->second;
        if (fresh) {
            o.item = l.front->item;
            o.price = l.front->price;
            // The first listing's seller is kept. Any other seller at the same item and price
            // marks the offer as several.
            o.seller = l.seller;
        } else if (o.seller != l.seller) {
            o.several = true;
        }
    }
    std::vector<Offer> out;
    out.reserve(byoffer.size());
    for (auto& [key, o] : byoffer) out.push_back(std::move(o));
    return out;
}

// A negative offset yields an empty page.
MallPage mallpageof(const std::vector<Offer>& entries, int64_t buyer, long long offset) {
    MallPage page;
    if (offset < 0) return page;
    long long seen = 0;
    for (const Offer& o : entries) {
        // An offer that only the buyer sells is hidden from him and does not count toward the
        // offset.
        if (o.seller == buyer && !o.several) continue;
        // Only the first mallmost visible offers can be paged through; past that, more stays
        // false.
        if (seen >= mallmost) break;
        if (seen >= offset) {
            // A full page with one more visible offer sets more; that offer waits for the next
            // page.
            if (int(page.offers.size()) == mallpage) {
                page.more = true;
                break;
            }
            page.offers.push_back(o);
        }
        ++seen;
    }
    return page;
}

// Leaves out the buyer's own stores and matches the price exactly. The longest-standing store
// (smallest since) wins; on equal since, the earlier listing wins.
std::optional<size_t> chooseoffer(const std::vector<Listing>& listings, std::string_view item, int64_t price,
                                  int64_t buyer) {
    std::optional<size_t> best;
    for (size_t i = 0; i < listings.size(); ++i) {
        const Listing& l = listings[i];
        if (l.seller == buyer || l.front->price != price || !samecode(l.front->item, item)) continue;
        if (!best || l.front->since < listings[*best].front->since) best = i;
    }
    return best;
}

Escrow escrow(GameState& buyer, int64_t price) {
    // The coins at index 1 must cover the whole price. After Held, settle must follow to pay the
    // coins back if no sale happens.
    if (buyer.coins[1] < double(price)) return Escrow::NotEnoughCoins;
    buyer.coins[1] -= double(price);
    return Escrow::Held;
}

HandoverResult handover(GameState& seller, GameEvents& ev, Storefront& st, std::string_view item, int64_t price) {
    HandoverResult r;
    // The store may have changed since the offer was chosen, so price, item, stock, tile and goods
    // are checked again, in this order.
    if (st.price != price || !samecode(st.item, item)) {
        r.outcome = Handover::OtherPrice;
        return r;
    }
    if (st.stock < 1) {
        r.outcome = Handover::SoldOut;
        return r;
    }
    if (!onfield(st.plot, st.x, st.y, seller) || seller.tile[size_t(st.plot)][st.x][st.y] != storetile) {
        r.outcome = Handover::NoStore;
        return r;
    }
    if (holding(seller, st.plot, st.item) < 1) {
        r.outcome = Handover::NoGoods;
        return r;
    }
    additem(seller, ev, st.plot, st.item, -1);
    // The seller gets the price less kingdomfee(price), and the stock goes down by one per sale.
    r.fee = kingdomfee(price);
    r.paid = price - r.fee;
    seller.coins[1] += double(r.paid);
    st.stock -= 1;
    r.outcome = Handover::Sold;
    return r;
}

void settle(GameState& buyer, GameEvents& ev, int plot, std::string_view item, int64_t price, bool sold) {
    // The buyer gets the unit on plot, or the whole price back when handover did not sell.
    if (sold) additem(buyer, ev, plot, item, 1);
    else buyer.coins[1] += double(price);
}

std::string coinstext(int64_t n) { return std::to_string(n) + (n == 1 ? " coin" : " coins"); }

// Falls back to the raw code when itemname has no name for it.
std::string unitname(const std::string& code) {
    std::string n = itemname(code, 1);
    return n.empty() ? code : n;
}

std::string storetext(const Storefront& f, double owned) {
    std::string text = "Your store now sells up to " + std::to_string(f.stock) + " " +
                       itemname(f.item, double(f.stock)) + " for " + coinstext(f.price) + " each.  The kingdom takes " +
                       coinstext(kingdomfee(f.price)) + " of every sale.";
    // Warns when the plot holds fewer than the stock set, because selling stops when the goods run
    // out.
    if (owned < double(f.stock))
        text += "  You have " + numbertext(owned) + " now; the store sells only while you have some.";
    return text;
}

std::string purchasetext(const std::string& item, const std::string& seller, int64_t price) {
    return "You bought 1 " + unitname(item) + " from " + seller + " for " + coinstext(price) + ".";
}

std::string salenotice(const std::string& buyer, const Storefront& st, int64_t price, const HandoverResult& h, bool more) {
    std::string notice = buyer + " bought 1 " + unitname(st.item) + " from your store for " + coinstext(price) +
                         ".  The kingdom took " + coinstext(h.fee) + ", and " + coinstext(h.paid) + " are yours.";
    // Order matters: a store with stock 0 reports it is done even if goods remain. Otherwise more
    // tells whether the seller still holds any.
    if (st.stock == 0) notice += "  The store has sold all you set it to sell.";
    else if (!more) notice += "  You have no more, so the store stops selling.";
    else notice += "  " + std::to_string(st.stock) + " more to sell.";
    return notice;
}

} // namespace tw::server
