// The inventory (13), energy (14) and interest (15) menus, and the food energy report.

#include "game/items.h"
#include "game/perks.h"
#include "game/rules.h"
#include "game/names/itemname.h"
#include "game/names/saycoords.h"
#include "game/names/tiletype.h"
#include "platform/keys.h"
#include "ui/jobtexts.h"
#include "ui/menuids.h"
#include "ui/ui.h"
#include "wire/toserver.h"

#include <cstdlib>

namespace tw {

void Ui::showitems(int t) {
    List2.clear();
    List7.clear();
    const auto out = toolsout(world, world.curplot);
    for (int i = 1; i <= world.items; ++i) {
        if (world.itemplot[size_t(i)] != t) continue;
        const double amount = world.itemamount[size_t(i)];
        // A tool that is all out on jobs is still listed: it comes back when they end.
        if (amount > 0 || (amount == 0 && out.contains(world.itemcode[size_t(i)]))) {
            List2.push_back(std::to_string(i));
            List7.push_back(std::to_string(i));
        }
    }
}

void Ui::showfood(int t) {
    List2.clear();
    List7.clear();
    for (int i = 1; i <= world.items; ++i)
        if (world.itemplot[size_t(i)] == t && world.itemamount[size_t(i)] > 0 &&
            foodvalue(world.itemcode[size_t(i)], false) > 0) {
            List2.push_back(std::to_string(i));
            List7.push_back(std::to_string(i));
        }
}

void Ui::sayfoodenergy() {
    sayit(numbertext(world.energy[size_t(world.curplot)]) +
              " food energy.  Each task uses 1 energy.  Press Shift+V to convert food into energy for your "
              "workers.  Different foods will boost your energy by different amounts.",
          0);
}

void Ui::inventorykey(int KeyCode, int Shift) {
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    if (menumode != 16) {
        if (KeyCode == key::escape) {
            menunum = menumode == 18 ? 18 : 0;
            // The lands menu lists lands again, not the inventory rows it lent out.
            if (menumode == 18) listlands();
            playsound("/sounds/Menu/previous.wav");
            return;
        }
        if (List7.empty()) {
            sayit("None", 0);
            return;
        }
    } else {
        // Choosing what a store sells: the way back is the store menu.
        if (KeyCode == key::escape || List7.empty()) {
            if (KeyCode != key::escape) sayit("None", 0);
            menunum = menu::stores;
            menupos = 1;
            menumode = 13;
            if (KeyCode == key::escape) playsound("/sounds/Menu/previous.wav");
            return;
        }
    }
    if (!steplist(KeyCode, Shift)) return;
    const int n = entrynumber();
    if (n < 1 || n > world.items) return;
    const std::string code = world.itemcode[size_t(n)];
    const double amount = world.itemamount[size_t(n)];
    if (menumode != 16)
        sayit(inventorytext(itemname(code, amount, *this), amount, toolsinuse(world, world.curplot, code)), 0);
    if (menumode == 16 || menumode == 18) {
        // Speaking lets pending events run: a tick or a message from the server may have
        // moved the rows, so the choice gets the item's row as it is now.
        if (const int row = findrow(world, world.curplot, code)) inventorychoice(KeyCode, Shift, row);
    }
}

void Ui::energykey(int KeyCode, int Shift) {
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    if (leavelist(KeyCode)) return;
    // Rebuilt on every key, so the list follows what was eaten.
    showfood(world.curplot);
    if (!steplist(KeyCode, Shift)) return;
    const int n = entrynumber();
    if (n < 1 || n > world.items) return;
    const std::string code = world.itemcode[size_t(n)];
    const int value = foodvalue(code, hasperk(world, MilkAndHoney));
    if (KeyCode != key::enter) {
        const double amount = world.itemamount[size_t(n)];
        const std::string name = itemname(code, amount, *this);
        if (world.connected == 0)
            sayit(name + ", worth " + std::to_string(value) + " energy.  You have " + numbertext(amount) +
                      ".  Press Shift+Enter to convert into energy.",
                  0);
        else
            sayit(name + ", worth up to " + std::to_string(value) + " energy.  You have " + numbertext(amount) +
                      ".  Press Shift+Enter to convert into energy.  Keep in mind that the more of this food your "
                      "population has consumed, the less actual energy it will be worth.",
                  0);
        return;
    }
    const std::string prompt = "How many would you like to convert into energy?  Leave blank to cancel.";
    if (settings.speechmode == 0) sayit(prompt, 1);
    const int p = world.curplot;
    const std::string answer = inputbox(prompt, "Convert food");
    // The clock runs while the box is open: a task may have finished and put a new
    // item's row before this one, or used the food up. The food is found again by its
    // code, and what is held now is what can be eaten.
    const int row = findrow(world, p, code);
    const long long number = eatamount(answer, row ? world.itemamount[size_t(row)] : 0.0);
    if (number < 1) {
        sayit("Canceled.", 0);
        return;
    }
    if (world.connected != 0) {
        send(wire::Eat{code, number}.encode());
        return;
    }
    eatfood(world, *this, p, code, number, double(value) * double(number));
    showfood(p);
    sayit("Energy raised to " + numbertext(world.energy[size_t(p)]) + ".", 0);
}

bool Ui::interestlist(int KeyCode) {
    const InterestList* list = interestfor(KeyCode, world.curlayer);
    if (!list) return false;
    List2.clear();
    List7.clear();
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y)
            if (interesting(world, *list, world.curplot, x, y)) {
                const std::string entry = std::to_string(x) + "," + std::to_string(y);
                List2.push_back(entry);
                List7.push_back(entry);
            }
    openmenu(menu::interest);
    voiced(list->clip);
    sayit(list->title, 2);
    return true;
}

void Ui::interestkey(int KeyCode, int Shift) {
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    if (leavelist(KeyCode)) return;
    if (!steplist(KeyCode, Shift)) return;
    const std::string& entry = List7[size_t(menupos) - 1];
    const size_t comma = entry.find(',');
    if (comma == std::string::npos) return;
    const int x = std::atoi(entry.substr(0, comma).c_str());
    const int y = std::atoi(entry.substr(comma + 1).c_str());
    if (x < 1 || x > 10 || y < 1 || y > 10) return;
    if (KeyCode == key::enter) {
        // The jump speaks nothing: the tile's own sound tells where the cursor landed.
        menunum = menu::none;
        const int oldx = world.curx, oldy = world.cury;
        world.curx = x;
        world.cury = y;
        playtile(world.curplot, world.curx, world.cury, world.curlayer);
        redraw(Redraw::Tile, world.curplot, oldx, oldy);
        redraw(Redraw::Tile, world.curplot, x, y);
        return;
    }
    sayit(tiletype(world, world.curplot, x, y, world.curlayer, -1.0) + " at " + saycoords(x) + " " + std::to_string(y) +
              ".  Press Enter to jump there.",
          0);
}

} // namespace tw
