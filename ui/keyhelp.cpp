// The key help texts. Each line names a key (or a pair that belongs together) and what it
// does, so the player can walk them with Up and Down in the text viewer.

#include "ui/keyhelp.h"
#include "ui/menuids.h"

namespace tw {

namespace {

// The global keys, added after the place's own lines for the grid, the menus and the no-game
// screen. The text viewer and the input box return before they are added, so their lists stop at
// their own keys.
const std::vector<std::string> everywhere = {
    "Ctrl: stop the voice.",
    "Left bracket and right bracket: newer and older messages from the server; with Shift, ten at a time.",
    "PageUp and PageDown: the voice faster or slower.",
    "Shift+PageUp and Shift+PageDown: the music louder or softer.",
    "Home: the graphics mode.",
    "End: the menu voice: recorded, recorded and synthesized, or synthesized.",
    "Tab: the speech route.",
    "Comma and full stop: the chat channel; with Shift, the chat log.",
    "Alt+slash: the chat radio filter.",
    "F1: this help.  Escape closes it.",
};

// Appends every line of `lines` to the end of `to`, keeping their order.
void add(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

} // namespace

// Builds the lines for one place. The first line names the place, then come the place's own keys,
// then the global keys (but not for the viewer or the input box). `menunum` is read only for
// HelpPlace::Menu.
std::vector<std::string> keyhelp(HelpPlace place, int menunum) {
    std::vector<std::string> h;
    switch (place) {
    case HelpPlace::TextViewer:
        h = {"Keys in the text viewer.",
             "Up and Down: the previous and next line.",
             "PageUp and PageDown: the previous and next paragraph.",
             "Home and End: the first and last line.",
             "Ctrl: stop the voice.",
             "Escape: close the text."};
        return h;
    case HelpPlace::InputBox:
        h = {"Keys in the input box.",
             "Letters, digits and signs: typed, and each one is spoken.",
             "Backspace: delete the last character, which is spoken.",
             "Up, Down, Home or End: read what is typed so far.",
             "Enter: accept the answer.",
             "Escape: cancel."};
        return h;
    case HelpPlace::Menu:
        h = {"Keys in the menu.",
             "Up and Down: the previous and next item.",
             "Enter: choose the item.  What cannot be undone asks for Shift+Enter.",
             "Escape: back."};
        // Each menu that gives Left, Right or Shift+Enter a meaning of its own gets one extra
        // line. Other menus get none of these.
        if (menunum == menu::perks) h.push_back("Left and Right: change the perk or fault chosen.");
        if (menunum == menu::availablejobs || menunum == menu::alljobs) h.push_back("Left: what the job needs.  Right: what it gives.");
        if (menunum == menu::mall) h.push_back("Shift+Enter: buy one of the item at that price.");
        if (menunum == menu::lands) h.push_back("Shift+Enter: send the troop or the cart to that land.");
        if (menunum == menu::standings) h.push_back("Shift+Enter on a donation: send the coins to the king.");
        // Menus numbered 9 and above, except 19, get the two typing-filter lines. For example,
        // menu 9 gets both and menu 19 gets neither.
        if (menunum >= 9 && menunum != 19) {
            h.push_back("Letters: keep only the entries whose names hold what is typed.");
            h.push_back("Backspace: all the entries again.");
        }
        // Stays last among the menu's own lines, after any extras above, so the global keys follow
        // it directly.
        h.push_back("R, Delete, minus or plus: say the item again.");
        break;
    case HelpPlace::NoGame:
        h = {"Keys with no game running.", "Escape: the main menu."};
        break;
    case HelpPlace::Grid:
        h = {"Keys on the plot.",
             "Arrow keys: move one tile.",
             "1 to 9 and 0: column 1 to 10.  Ctrl with a digit: say where you are.",
             "Shift with 1 to 9 and 0: row 1 to 10.",
             "Grave accent or Backspace: the storehouse, or underground the mine exit.",
             "Shift+Up and Shift+Down: the surface and the underground view.",
             "Enter: the jobs possible on this tile, the task running on it, or where goblins are beside it.",
             "Space: every job of this stage.",
             "Q: the quests.",
             "T: the jobs under way.",
             "I: the inventory.",
             "V: the food energy.  Shift+V: turn food into energy.",
             "Z: workers.  X: free workers.  C: coins.",
             "W, A, H, B, R, L, D, G: water, apple trees, bee hives, buildings, ready to harvest, livestock, "
             "defenses, goblins.",
             "Underground, O and G: ores and gems.",
             "Shift+grave accent: a cheat code; online, the marketplace.",
             "Slash: chat, online.",
             "P: your plots, online.  S: your score, online.  Shift+S: the kingdom standings.",
             "Escape: the main menu."};
        break;
    }
    // Reached only by the menu, no-game and grid places, which break out of the switch rather than
    // return.
    add(h, everywhere);
    return h;
}

} // namespace tw
