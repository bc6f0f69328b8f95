// The menus of online trade and rivalry: setting up a store (16) with the inventory as
// its item chooser, the marketplace (17), and the lands (18) that troops and carts are
// sent to, with the inventory choosing what a cart carries.

#include "game/items.h"
#include "game/names/itemname.h"
#include "game/rules.h"
#include "platform/keys.h"
#include "ui/market.h"
#include "ui/menuids.h"
#include "ui/ui.h"
#include "wire/toserver.h"

#include <string>

namespace tw {
namespace {

// Limits shared by typed input and the save check. A price of 0 means unset, and it fails the save
// check because it is below lowestprice.
constexpr long long lowestprice = 2, highestprice = 1000000, higheststock = 1000000;

/// The store row being set up, or 0 when the table no longer holds it (a new store
/// list may have come from the server while a box was open).
int storerow(const Ui& ui) {
    // Rows are counted from 1. The size check also guards a stale count: with stores at 5 and
    // storeitem holding 5 entries, row 5 is refused because index 5 is out of range.
    const int s = ui.storenum;
    if (s < 1 || s > ui.stores || size_t(s) >= ui.storeitem.size()) return 0;
    return s;
}

// Spoken form of a price, stock or held amount, which are kept as doubles.
std::string whole(double v) { return numbertext(v); }

} // namespace

// Finds the store at tempa, tempb, adding a new row if none matches, and opens the store menu on
// it. storenum is reset first, so a refused add leaves it at 0 and the menu is not opened.
void Ui::checkstore(int tempa, int tempb) {
    storenum = 0;
    // The loop does not stop at a match, so if two rows share a position the later row wins.
    for (int i = 1; i <= stores && size_t(i) < storeitem.size(); ++i)
        if (storex[size_t(i)] == tempa && storey[size_t(i)] == tempb) storenum = i;
    if (storenum == 0) {
        if (stores >= maxstores) {
            debuglog("error in checkstore: the store table is full");
            sayit("No room is left for another store, so that was not done.", 0);
            return;
        }
        // The tables are grown before the count rises, so index stores+1 exists when the new row
        // is filled.
        growstores(stores + 1);
        stores += 1;
        const size_t s = size_t(stores);
        // The new row starts with no item and with price and stock at 0, which the menu items read
        // as not set.
        storeitem[s].clear();
        storex[s] = tempa;
        storey[s] = tempb;
        storeprice[s] = 0;
        storestock[s] = 0;
        storenum = stores;
    }
    openmenu(menu::stores);
    voiced("/sounds/Menu/PStore.wav");
    sayit("Set up this store.", 2);
}

void Ui::storemenukey(int KeyCode, int Shift) {
    // Enter before any item is chosen moves onto item 1 instead.
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    if (KeyCode == key::escape) {
        menunum = menu::none;
        playsound("/sounds/Menu/previous.wav");
        return;
    }
    // The row is looked up again on every key, after the selection moves, because the server may
    // have replaced the store list since the menu opened.
    cycleme(KeyCode, Shift, 4, 0);
    const int s = storerow(*this);
    if (s == 0) {
        // The store's row is gone: nothing here can be set any more.
        menunum = menu::none;
        sayit("This store is no longer listed.  Check the store again to set it up.", 0);
        return;
    }
    const bool enter = KeyCode == key::enter;
    switch (menupos) {
    case 1: storegoodsitem(s, enter); return;
    case 2: storepriceitem(s, enter); return;
    case 3: storestockitem(s, enter); return;
    case 4: storesaveitem(s, enter); return;
    default: return;
    }
}

/// Item 1: what store row s sells; Enter chooses it from the inventory.
void Ui::storegoodsitem(int s, bool enter) {
    // Copied, so the text stays fixed even if the table is resized while this runs.
    const std::string item = storeitem[size_t(s)];
    if (enter) {
        // Opens the inventory in mode 16. inventorychoice reads that mode to put the chosen item
        // back into this store's row.
        showitems(world.curplot);
        menunum = menu::inventory;
        menupos = 0;
        menumode = 16;
        menusearch.clear();
        playsound("/sounds/Menu/pmenu.wav");
        hold(0.75);
        sayit("Select item", 0);
    } else if (item.empty()) {
        sayit("This store is empty.  Press Enter to select what this store sells.", 0);
    } else {
        sayit(itemname(item, 1, *this) + " for sale.  Press Enter to select what this stores sells.", 0);
    }
}

void Ui::storepriceitem(int s, bool enter) {
    const std::string item = storeitem[size_t(s)];
    const double price = storeprice[size_t(s)];
    // A price is only asked for once an item is chosen.
    if (item.empty()) {
        sayit("Choose an item before setting a price.", 0);
        return;
    }
    if (!enter) {
        if (price == 0) sayit("No price set.  Press Enter to set a price.", 0);
        else sayit("Price set to " + whole(price) + " coins.  Press Enter to change the price.", 0);
        return;
    }
    const std::string answer =
        askfor("Enter how much each of these items will be sold for.  The Kingdom's fee is 5% of each item you sell.  "
               "The fee will round to the nearest coin and will never be less than 1.  Leave blank to cancel.",
               "Set price");
    long long v = 0;
    // askfor waits for the answer, so the row is checked again afterwards. If the row is no longer
    // this store, the answer is dropped as a cancel.
    const int row = storerow(*this);
    if (!wholeanswer(answer, v) || row != s) {
        sayit("Canceled.", 0);
        return;
    }
    if (v < lowestprice || v > highestprice) {
        sayit("Invalid amount.  Prices must be between 2 and 1000000 coins.", 0);
        return;
    }
    // Stored as a double like the rest of the table. The fee is worked out only to be spoken.
    storeprice[size_t(s)] = double(v);
    const long long fee = kingdomfee(v);
    // A fee of 1 gets singular wording.
    if (fee == 1)
        sayit("Price set to " + std::to_string(v) + " coins.  The kingdom tax will take 1 coin from each sale.", 0);
    else
        sayit("Price set to " + std::to_string(v) + " coins.  The kingdom tax will take " + std::to_string(fee) +
                  " coins from each sale.",
              0);
}

void Ui::storestockitem(int s, bool enter) {
    const std::string item = storeitem[size_t(s)];
    const double stock = storestock[size_t(s)];
    if (item.empty()) {
        sayit("Choose an item before setting an amount.", 0);
        return;
    }
    if (!enter) {
        if (stock == 0) sayit("No stock set.  Press Enter to set an amount.", 0);
        else sayit("Stock set to " + whole(stock) + ".  Press Enter to change the amount.", 0);
        return;
    }
    // The held amount is only shown in the prompt, as 0 when the item is not in the current plot's
    // inventory. A stock above it is still accepted.
    const int have = findrow(world, world.curplot, item);
    const double owned = have ? world.itemamount[size_t(have)] : 0.0;
    const std::string answer =
        askfor("Enter how many of these items you are wanting to sell.  You currently have " + whole(owned) +
                   ".  The store will automatically stop selling once this limit is reached, protecting you from "
                   "selling more than you wanted.  Leave blank to cancel.",
               "Set amount");
    long long v = 0;
    // The same recheck as for the price, since the store list may change while the box is open.
    if (!wholeanswer(answer, v) || storerow(*this) != s) {
        sayit("Canceled.", 0);
        return;
    }
    // The range allows 1 to 1000000 whatever is held, because the store stops on its own when the
    // goods run out.
    if (v < 1 || v > higheststock) {
        sayit("Invalid amount.  The amount must be between 1 and 1000000.  You may choose a number that exceedes how "
              "many you currently have, and the store will stop once you run out.",
              0);
        return;
    }
    storestock[size_t(s)] = double(v);
    sayit("Store stock set to " + std::to_string(v) + " " + itemname(item, double(v), *this) + ".", 0);
}

/// Item 4: the settings go to the server once they are complete.
void Ui::storesaveitem(int s, bool enter) {
    // Without Enter, this only reads the settings back.
    const std::string item = storeitem[size_t(s)];
    const double price = storeprice[size_t(s)], stock = storestock[size_t(s)];
    if (!enter) {
        if (item.empty()) sayit("Save store settings.  No item being sold.", 0);
        else
            sayit("Save store settings.  Sell up to " + whole(stock) + " " + itemname(item, stock, *this) + " for " +
                      whole(price) + " coins each.",
                  0);
        return;
    }
    // Only a complete store is worth the server's time; anything missing is named.
    if (item.empty()) sayit("Choose an item before saving the store settings.", 0);
    else if (price < lowestprice) sayit("Set a price before saving the store settings.", 0);
    else if (stock < 1) sayit("Set an amount before saving the store settings.", 0);
    else if (world.connected == 0) sayit("Not connected to the server.  The store settings were not saved.", 0);
    else {
        // The casts drop any fraction, so a stock of 3.9 listed by the server would be sent as 3.
        sayit("Store settings saved.", 0);
        // Price and stock are whole numbers: typed in, or as the server listed them.
        send(wire::Store{item, storex[size_t(s)], storey[size_t(s)], (long long)price, (long long)stock}.encode());
    }
}

// Serves two inventory modes. Mode 16 chooses a store's goods. Any other mode chooses a cart's
// load, and the cart goes to landtarget, set by landsmenukey. n is the item's row in
// world.itemcode.
void Ui::inventorychoice(int KeyCode, int, int n) {
    const std::string code = world.itemcode[size_t(n)];
    const double amount = world.itemamount[size_t(n)];
    if (menumode == 16) {
        if (KeyCode != key::enter) {
            sayit(itemname(code, amount, *this) + ", Press Enter to sell this type of item.  You have " + whole(amount), 0);
            return;
        }
        // If the store's row is gone, the choice is dropped. The store menu still reopens, and its
        // next key reports that the store is no longer listed.
        if (const int s = storerow(*this)) storeitem[size_t(s)] = code;
        menunum = menu::stores;
        menupos = 1;
        // Back on item 1 of the store menu, with menumode set to 13.
        menumode = 13;
        playsound("/sounds/Menu/pmenu.wav");
        hold(0.75);
        menus(-1, -1);
        return;
    }
    if (KeyCode != key::enter) {
        sayit(itemname(code, amount, *this) + ", Press Enter to send this type of item.  You have " + whole(amount), 0);
        return;
    }
    if (code == "CART") {
        sayit("Carts may not send other carts.", 0);
        return;
    }
    // One horse stays home to pull the cart.
    const auto sendable = [&code](double held) {
        // Counts only whole units and keeps one horse back. For example, 3.7 horses give 3 whole
        // ones, so 2 can be sent. A single horse gives 0, and 5 of any other item gives 5.
        const long long n = held >= 1 ? static_cast<long long>(held) : 0;
        return code == "HORSE" && n > 0 ? n - 1 : n;
    };
    const std::string tail = ".  Leave blank to cancel.";
    const std::string start = "Enter how many of these items you are wanting to send.  You currently have ";
    // The spoken prompt gives the full held amount, while the box shows how many can be sent.
    if (settings.speechmode == 0) sayit(start + whole(amount) + tail, 1);
    const std::string answer = inputbox(start + std::to_string(sendable(amount)) + tail, "Set amount");
    // The box lets the clock and the server run: what can be sent is what is held now.
    const int row = findrow(world, world.curplot, code);
    // If the item is no longer held, most is 0 and every amount is refused.
    const long long most = sendable(row ? world.itemamount[size_t(row)] : 0.0);
    long long v = 0;
    if (!wholeanswer(answer, v)) {
        sayit("Canceled.", 0);
        return;
    }
    if (v < 1 || v > most) {
        sayit("Invalid amount.  The amount must be between 1 and " + std::to_string(most) + ".", 0);
        return;
    }
    // The cart leaves from the cursor's position and layer.
    send(wire::Cart{landtarget, code, v, world.curx, world.cury, world.curlayer}.encode());
    menunum = menu::none;
    menupos = 0;
    menumode = 0;
    sayit("Cart sent.", 0);
}

void Ui::openmall() {
    // The list holds the offer rows' numbers as text. List7, the view that a search narrows,
    // starts as a full copy.
    List2.clear();
    for (int i = 1; i <= mallcount; ++i) List2.push_back(std::to_string(i));
    List7 = List2;
    openmenu(menu::mall);
    voiced("/sounds/Menu/PMarket.wav");
    sayit("Welcome to the marketplace", 2);
}

void Ui::mallmenukey(int KeyCode, int Shift) {
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    if (leavelist(KeyCode)) return;
    if (!steplist(KeyCode, Shift)) return;
    const int r = entrynumber();
    // Bounds on the count and the table, since the server may have sent a different list since the
    // menu was built.
    if (r < 1 || r > mallcount || size_t(r) >= mallitem.size()) return;
    const std::string code = mallitem[size_t(r)];
    const int price = mallprice[size_t(r)];
    if (code.empty()) {
        // A row the server sent without an item: there is nothing to ask it for.
        sayit("This offer is empty.  There is nothing to buy here.", 0);
        return;
    }
    if (KeyCode != key::enter) {
        sayit(itemname(code, 1, *this) + " for " + std::to_string(price) +
                  " coins.  Press Enter to buy this item before someone else does.",
              0);
        return;
    }
    if (Shift == 0) {
        sayit("Hold shift and press Enter to confirm purchase.", 0);
        return;
    }
    // Ensures player 1's entry exists before its coins are read.
    world.growplayers(1);
    // A price above the coins held is refused here, before anything is sent.
    if (world.coins[1] < price) {
        sayit("You only have " + whole(world.coins[1]) + " coins", 0);
        return;
    }
    // Offline, the purchase stops silently after the coin check.
    if (world.connected == 0) return;
    send(wire::Buy{code, price}.encode());
    sayit("Request placed.", 0);
    hold(0.25);
}

void Ui::openlands() {
    // Sorted before listing, so the row numbers match the sorted order.
    sortlands(landname, landstatus, landcount);
    listlands();
    openmenu(menu::lands);
    voiced("/sounds/Menu/PBrowse.wav");
    sayit("Browse the lands owned by the Yeti vassals.", 2);
}

// Rebuilds the land list and clears the search. The selection lands on the row named landtarget,
// or stays at 0 if no row matches.
void Ui::listlands() {
    List2.clear();
    for (int i = 1; i <= landcount; ++i) List2.push_back(std::to_string(i));
    List7 = List2;
    menusearch.clear();
    // Back from choosing a cart's load, the selection is the land chosen.
    menupos = 0;
    for (int i = 1; i <= landcount && size_t(i) < landname.size(); ++i)
        if (landname[size_t(i)] == landtarget) {
            menupos = i;
            break;
        }
}

void Ui::landsmenukey(int KeyCode, int Shift) {
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    if (leavelist(KeyCode)) return;
    if (!steplist(KeyCode, Shift)) return;
    const int r = entrynumber();
    if (r < 1 || r > landcount || size_t(r) >= landname.size()) return;
    const std::string name = landname[size_t(r)];
    // A leading '!' marks a land as the player's own; it is stripped before the name is spoken.
    const bool own = !name.empty() && name[0] == '!';
    const std::string spoken = own ? name.substr(1) : name;
    const bool protectedland = landstatus[size_t(r)] != 0;
    // landaction picks what Enter does. 3 sends supplies; 1, 2 and 4 send an attack with that
    // value; any other value only describes the land.
    const bool supplies = landaction == 3;
    if (spoken.empty()) {
        sayit("This land has no name, so nothing can be sent there.", 0);
        return;
    }
    // Enter where there is nothing to confirm describes the land, as the arrows do.
    const bool attack = landaction >= 1 && landaction <= 4 && landaction != 3;
    // Arrow keys, and Enter when landaction is neither supplies nor an attack, only describe the
    // land.
    if (KeyCode != key::enter || (!supplies && !attack)) {
        std::string text;
        if (supplies)
            text = own || !protectedland ? "Press Enter to select this land to send supplies to."
                                         : "This land cannot receive transports while it has protected status.";
        else if (own)
            text = protectedland ? "You own this protected land." : "You own this unprotected land.";
        else if (protectedland)
            text = "This land is protected from attacks.";
        else if (landaction == 1)
            text = "Press Enter to send your pikeman to attack this land.";
        else if (landaction == 2)
            text = "Press Enter to send your knight to attack this land.";
        else if (landaction == 4)
            text = "Press Enter to send your saboteur to attack this land.";
        sayit(text.empty() ? spoken + "." : spoken + ".  " + text, 0);
        return;
    }
    if (supplies) {
        // Supplies may go to the player's own land even when it is protected.
        if (protectedland && !own) {
            sayit("This land cannot receive transports while it has protected status.", 0);
            return;
        }
        if (Shift == 0) {
            sayit("Hold shift and press Enter to confirm selecting this destination.", 0);
            return;
        }
        sayit("Choose what item type to send.", 0);
        showitems(world.curplot);
        menunum = menu::inventory;
        menupos = 0;
        menumode = 18;
        menusearch.clear();
        // landtarget keeps the name with its '!' so that listlands finds the row again. The cart
        // is sent only once the load is chosen, in inventorychoice, with inventory mode 18.
        landtarget = name;
        return;
    }
    // The checks run in order: own land, then protection, then Shift to confirm, and only the
    // first one that fails is spoken.
    if (own) {
        sayit("This is your own land.", 0);
        return;
    }
    if (protectedland) {
        sayit("This land is protected from attacks.", 0);
        return;
    }
    if (Shift == 0) {
        sayit("Hold shift and press Enter to confirm the attack.", 0);
        return;
    }
    sayit("Preparing the attack.", 0);
    // The full name, including any '!', is sent along with landaction and the cursor's position
    // and layer.
    send(wire::Attack{name, landaction, world.curx, world.cury, world.curlayer}.encode());
    menunum = menu::none;
    menupos = 0;
    menumode = 0;
}

} // namespace tw
