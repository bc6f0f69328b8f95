// What every menu shares: handing a key to the open menu's block, moving the selection
// with its sounds, opening a menu, the recorded clips, input boxes and type-to-search.

#include "game/names/itemname.h"
#include "game/names/tiletype.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "ui/menuids.h"
#include "ui/ui.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tw {

namespace {

std::string upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/// The number an entry begins with ("12", "3,7" gives 3); 0 for anything else.
int leadingnumber(const std::string& e) { return std::atoi(e.c_str()); }

} // namespace

// The Enter or Shift+Enter sound plays for any open menu before its block runs. Numbers with no
// case of their own go to onlineonlykey, so Escape still leads out. searchkey calls this with -1,
// -1 after filtering, so the open block runs again on the new List7.
void Ui::menus(int KeyCode, int Shift) {
    if (menunum != menu::none && KeyCode == key::enter) {
        if (Shift == 0) playsound("/sounds/menu/enter.wav");
        else if (Shift == 1) playsound("/sounds/menu/shiftenter.wav");
    }
    switch (menunum) {
    case menu::none: break;
    case menuwaiting: break; // waiting for the server: no block takes the key
    case menu::main: mainmenukey(KeyCode, Shift); break;
    case menu::setup: setupmenukey(KeyCode, Shift); break;
    case menu::about: aboutmenukey(KeyCode, Shift); break;
    case menu::perks: perksmenukey(KeyCode, Shift); break;
    case menu::multiplayer: multimenukey(KeyCode, Shift); break;
    case menu::story: storymenukey(KeyCode, Shift); break;
    case menu::myplots: myplotskey(KeyCode, Shift); break;
    case menu::availablejobs: availablejobskey(KeyCode, Shift); break;
    case menu::alljobs: alljobskey(KeyCode, Shift); break;
    case menu::ongoingjobs: ongoingjobskey(KeyCode, Shift); break;
    case menu::inventory: inventorykey(KeyCode, Shift); break;
    case menu::energy: energykey(KeyCode, Shift); break;
    case menu::interest: interestkey(KeyCode, Shift); break;
    case menu::stores: storemenukey(KeyCode, Shift); break;
    case menu::mall: mallmenukey(KeyCode, Shift); break;
    case menu::lands: landsmenukey(KeyCode, Shift); break;
    case menu::standings: standingsmenukey(KeyCode, Shift); break;
    case menu::achievements: achievementsmenukey(KeyCode, Shift); break;
    default: onlineonlykey(KeyCode, Shift); break;
    }
}

bool Ui::leavelist(int KeyCode) {
    if (KeyCode != key::escape) return false;
    menunum = menu::none;
    playsound("/sounds/Menu/previous.wav");
    return true;
}

// An empty List7 says "None" and returns false. Otherwise the selection moves with wrapping, and
// the result tells whether menupos is a usable 1-based index into List7.
bool Ui::steplist(int KeyCode, int Shift) {
    if (List7.empty()) {
        sayit("None", 0);
        return false;
    }
    const int count = int(List7.size());
    cycleme(KeyCode, Shift, count, 0);
    return menupos >= 1 && menupos <= count;
}

// Up and Down move menupos by one, and anything outside 1..temp wraps with its own sound. With
// temp 3, Down from 3 gives 4, then 1. A menupos of 0 with any other key jumps to temp.
void Ui::cycleme(int KeyCode, int, int temp, int) {
    if (KeyCode == key::up) {
        menupos = menupos - 1;
        playsound("/sounds/menu/arrowV.wav");
    } else if (KeyCode == key::down) {
        menupos = menupos + 1;
        playsound("/sounds/menu/arrowV.wav");
    }
    if (menupos <= 0) {
        menupos = temp;
        playsound("/sounds/menu/wrapV.wav");
    }
    if (menupos > temp) {
        menupos = 1;
        playsound("/sounds/menu/wrapV.wav");
    }
}

void Ui::openmenu(int k) {
    menunum = k;
    // Position 0 means nothing is selected yet. Clearing the mode and the search keeps the last
    // menu's state out of the new one.
    menupos = 0;
    menumode = 0;
    menusearch.clear();
}

// A menuvoice above 1 plays nothing. cliplost is set whenever the clip did not play, either
// because the file is missing or because makesound returned false.
void Ui::voiced(const std::string& clip) {
    if (settings.menuvoice > 1) return;
    const std::string path = folder + clip;
    if (fileexists(path)) {
        if (makesound(path, 0, 0, 0, -1)) return;
    } else {
        // One line for the whole folder: a sounds folder without its clips would
        // otherwise fill the log with a line for every key.
        std::string dir = path.substr(0, path.find_last_of('/'));
        // The folder is lowercased before it is stored, so paths that differ only in letter case
        // count as one folder and log once.
        if (noclipfolders.insert(lower(dir)).second)
            debuglog("The recorded menu clips are missing from " + dir + ": the voice says those menu texts instead.");
    }
    cliplost = true;
}

// Returns whether menunum and menupos are unchanged after the hold. Callers use a false result to
// drop an announcement for a position the user has already left.
bool Ui::holdstill(double seconds) {
    const int n = menunum, p = menupos;
    hold(seconds);
    return menunum == n && menupos == p;
}

std::string Ui::askfor(const std::string& prompt, const std::string& title) {
    // In speech mode 0 the prompt is also read aloud before the box opens.
    if (settings.speechmode == 0) sayit(prompt, 1);
    return inputbox(prompt, title);
}

void Ui::searchkey(int KeyCode) {
    // Backspace clears the whole search, not one letter, and restores the full list from List2.
    if (KeyCode == key::backspace) {
        menusearch.clear();
        List7 = List2;
        playsound("/sounds/Menu/tock.wav");
        return;
    }
    // The key code is appended as a character and matched in upper case, so the search ignores
    // letter case. An entry is kept when its display name contains the search text anywhere.
    menusearch += char(KeyCode);
    std::string wanted = upper(menusearch);
    List7.clear();
    for (const auto& e : List2) {
        // Entries begin with a number that indexes the open menu's table, and that number picks
        // the name to match. A number out of range leaves the raw entry text to be matched.
        int n = leadingnumber(e);
        std::string name = e;
        switch (menunum) {
        case menu::availablejobs:
        case menu::alljobs:
            if (n >= 1 && n <= world.jobs) name = world.job[size_t(n)];
            break;
        case menu::inventory:
        case menu::energy:
            if (n >= 1 && n <= world.items) name = itemname(world.itemcode[size_t(n)], world.itemamount[size_t(n)]);
            break;
        case menu::interest: {
            size_t comma = e.find(',');
            // Interest entries hold "column,row", such as "3,7". With no comma the row is 0.
            int row = comma == std::string::npos ? 0 : std::atoi(e.c_str() + comma + 1);
            name = tiletype(world, world.curplot, n, row, world.curlayer, -1.0);
            break;
        }
        case menu::mall:
            if (n >= 1 && n <= mallcount && size_t(n) < mallitem.size()) name = itemname(mallitem[size_t(n)], 1);
            break;
        case menu::lands:
            if (n >= 1 && n <= landcount && size_t(n) < landname.size()) name = landname[size_t(n)];
            break;
        default: break;
        }
        if (upper(name).find(wanted) != std::string::npos) List7.push_back(e);
    }
    playsound(List7.empty() ? "/sounds/Menu/SearchNo.wav" : "/sounds/Menu/SearchYes.wav");
    menus(-1, -1);
}

void Ui::onlineonlykey(int KeyCode, int) {
    // An online menu opened alone: the standings can still be opened from the grid
    // (Shift+S), so Escape must lead back and every key must answer.
    if (KeyCode == key::escape) {
        menunum = menu::none;
        playsound("/sounds/Menu/previous.wav");
        return;
    }
    sayit("Only available online.", 1);
}

} // namespace tw
