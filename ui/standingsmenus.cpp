// The kingdom standings (menu 19) with its four donations, and the achievements menu
// (menu 20) that the server's list of levels opens.

#include "game/names/achievements.h"
#include "game/rules.h"
#include "platform/keys.h"
#include "ui/menuids.h"
#include "ui/ui.h"
#include "wire/toserver.h"

namespace tw {

namespace {

/// The coins of each donation, items 3 to 6 of the standings menu.
constexpr int donations[] = {100, 500, 1500, 10000};

/// The text of standings item 1 to 6. The points are worked out wide: the value comes
/// from the server, and a hundred times a wild one must not overflow.
std::string standingstext(int item, long long value) {
    const std::string chest = "  A coin filled chest dragged into the king's chamber makes quite an impression!  "
                              "By sending such a large amount all at once, you will gain 15 extra points to your "
                              "score, on top of the normal amount these coins will earn you.";
    switch (item) {
    case 1:
        return "Wealth continues to pour into the kingdom from Athawulf's many vassals.  Donating coins will raise "
               "your standings, but keep in mind that as time passes and the kingdom grows wealthier, coins you "
               "donate will have less of an effect.";
    case 2:
        return "Your score will rise by " + std::to_string(value) +
               " points for every 100 coins donated.  During the weekly server cycle, each 100 coins starts being "
               "worth 672 score points.  Each 15 minutes that have passed, over the course of the entire week, the "
               "same 100 coins are worth 1 less point.  Sending coins to the kingdom earlier in the week will be "
               "worth many more points than waiting until the last day.  You can also benefit by donating larger "
               "numbers of coins at the same time.";
    case 3:
        return "Donate 100 coins to Athawulf's treasury, for " + std::to_string(value) +
               " points.  Gifts arriving at the kingdom are a fine way to keep your name in the mind of the king, "
               "and hopefully help you stand out as a valuable vassal.";
    case 4:
        return "Donate 500 coins to Athawulf's treasury, for " + std::to_string(5 * value) +
               " points.  By sending a larger amount all at once, you will gain 3 extra points to your score, on top "
               "of the normal amount these coins will earn you.";
    case 5: return "Donate 1500 coins to Athawulf's treasury, for " + std::to_string(15 * value) + " points." + chest;
    case 6: return "Donate 10000 coins to Athawulf's treasury, for " + std::to_string(100 * value) + " points." + chest;
    default: return {};
    }
}

} // namespace

void Ui::standingsmenukey(int KeyCode, int Shift) {
    // Donations go to the king's treasury on the server: alone there is no one to take
    // the coins, so the menu only says where it works.
    if (world.connected == 0) {
        onlineonlykey(KeyCode, Shift);
        return;
    }
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    if (KeyCode == key::escape) {
        menunum = menu::none;
        playsound("/sounds/Menu/previous.wav");
        return;
    }
    cycleme(KeyCode, Shift, 6, 0);
    if (KeyCode != key::enter || menupos <= 2) {
        sayit(standingstext(menupos, donationvalue), 0);
        return;
    }
    if (Shift == 0) {
        sayit("Hold shift and press enter to confirm donating coins.", 0);
        return;
    }
    const int amount = donations[menupos - 3];
    world.growplayers(1);
    if (world.coins[1] < amount) {
        sayit("You only have " + numbertext(world.coins[1]) + " coins.", 0);
        return;
    }
    send(wire::Donate{amount}.encode());
    world.coins[1] -= amount;
    menunum = menu::none;
    menupos = 0;
    menumode = 0;
    playsound("/sounds/Menu/pdonate.wav");
}

void Ui::achievementsmenukey(int KeyCode, int Shift) {
    if (leavelist(KeyCode)) return;
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    // Rebuilt on every key from the levels, so a new list from the server shows at once;
    // a search typed in the menu still narrows it.
    List2 = achievemententries(achieved, "");
    List7 = achievemententries(achieved, menusearch);
    if (!steplist(KeyCode, Shift)) return;
    sayit(List7[size_t(menupos - 1)], 0);
}

} // namespace tw
