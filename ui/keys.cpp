// The grid keys: moving the cursor, jumping by digits and home, the surface and
// underground views, Enter on a tile, the keys that open the list menus, the reports,
// the requests to the game server, chat input and the cheat codes.

#include "game/items.h"
#include "game/joblang.h"
#include "game/rules.h"
#include "game/tiles.h"
#include "game/names/saycoords.h"
#include "game/names/tiletype.h"
#include "platform/keys.h"
#include "ui/keytexts.h"
#include "ui/menuids.h"
#include "ui/ui.h"
#include "wire/toserver.h"

#include <cctype>

namespace tw {

// One static list, built on first use and shared by every caller. marketorcheat compares the
// upper-cased answer with each word, so the words here are kept in capitals.
const std::vector<Cheat>& cheats() {
    static const std::vector<Cheat> list = {
        {"TREASURE", "COIN", 100, "100 coins given"},
        {"STRING", "TWINE", 10, "10 twine given"},
        {"KINDLING", "STICK", 10, "10 sticks given"},
        {"PEBBLES", "ROCK", 10, "10 rocks given"},
        {"POTTERY", "CLAY", 10, "10 clay given"},
        {"LUMBERJACK", "S.AXE", 2, "2 stone axes given"},
        {"BLACKSMITH", "S.HAMMER", 2, "2 stone hammers given"},
        {"GARDENER", "W.SHOVEL", 2, "2 wooden shovels given"},
    };
    return list;
}

// The spoken position: the column through saycoords, the row as a plain number, then the tile's
// type in the current layer, ending with a full stop.
std::string Ui::positiontext() {
    return saycoords(world.curx) + " " + std::to_string(world.cury) + " " +
           tiletype(world, world.curplot, world.curx, world.cury, world.curlayer, -1.0) + ".";
}

// Handles a key on the plot, trying in a fixed order: arrows, Shift+Up/Down, digits, home, market
// or cheat, slash, Enter, the list keys, and only then the letter lists. Nothing happens when
// curplot is outside 1..plots.
void Ui::gridkey(int KeyCode, int Shift) {
    const int t = world.curplot;
    if (t < 1 || t > world.plots) return;
    // Relies on the four arrow codes lying between key::left and key::down. Only unshifted arrows
    // move.
    if (KeyCode >= key::left && KeyCode <= key::down && Shift == 0) return movecursor(KeyCode);
    if ((KeyCode == key::up || KeyCode == key::down) && Shift == 1) return changelayer(KeyCode);
    // Digits: the column, with Shift the row.
    if (KeyCode >= key::digit0 && KeyCode <= key::digit9) {
        const int oldx = world.curx, oldy = world.cury;
        // Digits 1 to 9 give 1 to 9 and digit0 gives 10: digit3 sets column or row 3, and digit0
        // sets 10.
        int n = KeyCode == key::digit0 ? 10 : KeyCode - key::digit0;
        if (Shift == 0) world.curx = n;
        else if (Shift == 1) world.cury = n;
        // With any other modifier neither coordinate changes, but the position is still spoken;
        // the help lists this as Ctrl with a digit.
        arrived(oldx, oldy, 1);
        return;
    }
    // The grave accent (or Backspace): home; with Shift the marketplace online, a cheat code alone.
    if ((KeyCode == key::grave || KeyCode == key::backspace) && Shift == 0) return gohome();
    if ((KeyCode == key::grave || KeyCode == key::backspace) && Shift == 1) return marketorcheat();
    if (KeyCode == key::slash) return chatkey(Shift);
    if (KeyCode == key::enter) return entertile();
    if (gridlistkey(KeyCode, Shift)) return;
    // The lists of tiles of interest (W A H B R L D G, underground O G).
    if (KeyCode >= key::letterA && KeyCode <= key::letterZ) interestlist(KeyCode);
}

// The common ending of every move. It speaks the position with `mode`, plays the tile's sound, and
// redraws both the old and the new tile so the cursor mark leaves one and appears on the other.
void Ui::arrived(int oldx, int oldy, int mode) {
    const int t = world.curplot;
    sayit(positiontext(), mode);
    playtile(t, world.curx, world.cury, world.curlayer);
    redraw(Redraw::Tile, t, oldx, oldy);
    redraw(Redraw::Tile, t, world.curx, world.cury);
}

// Opens menu `k`, then plays its clip and speaks its title. Callers that need List2 and List7 fill
// them before calling.
void Ui::openlist(int k, const char* clip, const char* title) {
    openmenu(k);
    voiced(clip);
    sayit(title, 2);
}

// One step in the arrow's direction on the 10 by 10 grid. From column 1, Left gives nx 0, which
// plays the border sound and leaves the cursor and the screen untouched.
void Ui::movecursor(int KeyCode) {
    const int oldx = world.curx, oldy = world.cury;
    int dx = KeyCode == key::left ? -1 : KeyCode == key::right ? 1 : 0;
    int dy = KeyCode == key::up ? -1 : KeyCode == key::down ? 1 : 0;
    int nx = world.curx + dx, ny = world.cury + dy;
    if (nx < 1 || nx > 10 || ny < 1 || ny > 10) {
        playsound("/sounds/terrain/border.wav");
        return;
    }
    world.curx = nx;
    world.cury = ny;
    arrived(oldx, oldy, 1);
}

// Shift+Up goes to the surface (1) and Shift+Down underground (2). A key that does not change the
// layer still announces the current view again.
void Ui::changelayer(int KeyCode) {
    const int t = world.curplot;
    if (KeyCode == key::up && world.curlayer == 2) world.curlayer = 1;
    if (KeyCode == key::down && world.curlayer == 1) world.curlayer = 2;
    // Going underground needs a mine entrance somewhere on the plot's surface grid. Without one
    // the layer goes back to 1, and the method returns before any redraw or music change.
    if (world.curlayer == 2) {
        bool mine = false;
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y)
                if (world.tile[size_t(t)][size_t(x)][size_t(y)] == tiles::mineentrance) mine = true;
        if (!mine) {
            world.curlayer = 1;
            voiced("/sounds/menu/PMine.wav");
            sayit("You need a mine before you can view underground.", 2);
            return;
        }
    }
    if (world.curlayer == 1) {
        voiced("/sounds/Menu/Psurface.wav");
        sayit("Surface view.  " + positiontext(), 2);
        newsong("surface.mp3", -1);
    } else {
        voiced("/sounds/Menu/Punderground.wav");
        sayit("Underground view.  " + positiontext(), 2);
        newsong("underground.mp3", -1);
    }
    redraw(Redraw::Plot, t, 0, 0);
}

/// Home: the storehouse on the surface, the mine exit underground.
void Ui::gohome() {
    // The scan covers all hundred tiles without stopping, so with several matching tiles the
    // cursor ends on the last one found, column by column. With none it stays put, but the
    // position is still spoken.
    const int t = world.curplot, oldx = world.curx, oldy = world.cury;
    TileCode home = world.curlayer == 1 ? tiles::storehouse : tiles::mineexit;
    const Grid& g = world.curlayer == 1 ? world.tile[size_t(t)] : world.dirt[size_t(t)];
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y)
            if (g[size_t(x)][size_t(y)] == home) {
                world.curx = x;
                world.cury = y;
            }
    arrived(oldx, oldy, 0);
}

void Ui::marketorcheat() {
    // Online, the key asks the server for the marketplace, counting from zero. Offline, it asks
    // for a cheat word instead.
    if (world.connected != 0) {
        sayit("Requesting online marketplace", 0);
        mallcount = 0;
        send(wire::Mall{mallcount}.encode());
        return;
    }
    std::string answer = askfor("Enter cheatcode, or leave blank to cancel.", "Cheat code");
    if (answer.empty()) {
        sayit("Canceled.", 0);
        return;
    }
    // Upper-cased byte by byte, so "treasure" and "Treasure" both match TREASURE.
    for (auto& c : answer) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Every entry is checked, and since the words differ, at most one gives anything. A word
    // matching none gets no answer at all.
    for (const Cheat& c : cheats()) {
        if (answer != c.word) continue;
        // Coins are not an item: growplayers(1) makes sure player slot 1 exists before coins[1] is
        // raised, for example by 100 for TREASURE. Other codes go to the current plot through
        // additem.
        if (std::string(c.code) == "COIN") {
            world.growplayers(1);
            world.coins[1] += c.amount;
        } else {
            additem(world, *this, world.curplot, c.code, c.amount);
        }
        sayit(c.said, 0);
    }
}

/// Slash: a chat message; with Shift who is online.
void Ui::chatkey(int Shift) {
    // Plain slash sends a chat line, but only when connected. Shift+slash asks who is online, and
    // any other modifier does nothing.
    if (Shift == 0) {
        if (world.connected == 0) {
            sayit("You can not chat yet.  You are not connected to the server.", 0);
            return;
        }
        std::string answer = askfor("Type your message.", "Speak");
        if (answer.empty()) sayit("Canceled.", 0);
        else saysomething(answer);
    } else if (Shift == 1) {
        send(wire::ask(wire::tag::whoo));
    }
}

/// Enter: the task here, goblins next door, or the jobs possible here.
void Ui::entertile() {
    const int t = world.curplot;
    // Looks for a running task (tasktime above 0) on exactly this tile and layer. The first one
    // found opens the ongoing jobs with that task selected.
    for (int s = 1; s <= world.tasks; ++s) {
        if (world.tasktime[size_t(s)] > 0 && world.taskplot[size_t(s)] == t && world.taskx[size_t(s)] == world.curx &&
            world.tasky[size_t(s)] == world.cury && world.tasklayer[size_t(s)] == world.curlayer) {
            showtasks();
            menunum = menu::ongoingjobs;
            menupos = 0;
            // The list entries are task numbers as text. The cursor goes on the entry equal to s,
            // counted from 1, and stays at 0 when none matches.
            for (size_t k = 0; k < List7.size(); ++k)
                if (std::atoi(List7[k].c_str()) == s) menupos = int(k) + 1;
            menumode = 0;
            menusearch.clear();
            playsound("/sounds/Menu/jobs.wav");
            menus(-1, -1);
            return;
        }
    }
    // The goblin warning is given only on the surface, and only when standing beside a goblin tile
    // rather than on one.
    if (world.curlayer == 1 && world.tile[size_t(t)][size_t(world.curx)][size_t(world.cury)] != tiles::goblins) {
        struct Side {
            int dx, dy, vol, pan;
        };
        // Left and right neighbours are panned to their side at -250, the one above is quieter at
        // -500, and the one below plays at full volume, so the sound tells where they are. Only
        // the first goblin tile found in that order is reported.
        for (Side s : {Side{-1, 0, -250, -1000}, Side{1, 0, -250, 1000}, Side{0, -1, -500, 0}, Side{0, 1, 0, 0}}) {
            if (storedtile(world, t, world.curx + s.dx, world.cury + s.dy, 1) != tiles::goblins) continue;
            Presenter::makesound(folder + "/sounds/terrain/goblins.wav", s.vol, s.pan, 0, -1);
            voiced("/sounds/Menu/PGoblinsN.wav");
            sayit("Goblins are nearby.", 2);
            return;
        }
    }
    // With no task and no goblins, List2 and List7 get the numbers of the jobs possible here, as
    // text.
    List2.clear();
    for (int j : listjobs(world)) List2.push_back(std::to_string(j));
    List7 = List2;
    openlist(menu::availablejobs, "/sounds/Menu/PJobsAv.wav", "Available");
}

bool Ui::gridlistkey(int KeyCode, int Shift) {
    const int t = world.curplot;
    switch (KeyCode) {
    case key::space: // every job of this stage
        List2.clear();
        for (int i = 1; i <= world.jobs; ++i)
            if (stagecheck(world, i) && world.job[size_t(i)] != "Assisting someone in need") List2.push_back(std::to_string(i));
        List7 = List2;
        openlist(menu::alljobs, "/sounds/Menu/PJobsAll.wav", "All");
        return true;
    // The letter cases use the capital letter's character code as the key code.
    case 'Q': // the quests
        List2.clear();
        for (int i = 1; i <= world.jobs; ++i)
            if (world.job[size_t(i)].compare(0, 6, "Quest:") == 0) List2.push_back(std::to_string(i));
        List7 = List2;
        openlist(menu::availablejobs, "/sounds/Menu/PQuests.wav", "Quests");
        return true;
    case 'T': // the ongoing jobs, the last one spoken
        openmenu(menu::ongoingjobs);
        showtasks();
        voiced("/sounds/Menu/pactive.wav");
        menus(-1, -1);
        return true;
    case 'I': // the inventory
        showitems(t);
        openlist(menu::inventory, "/sounds/Menu/PInventory.wav", "Inventory");
        return true;
    case 'V': // food energy, with Shift the foods to eat
        if (Shift == 0) {
            sayfoodenergy();
        } else if (Shift == 1) {
            showfood(t);
            openlist(menu::energy, "/sounds/Menu/PFood.wav", "Food energy");
        }
        return true;
    case 'Z':
    case 'X':
    // Z, X and C are spoken reports, handled by reportkey.
    case 'C': reportkey(KeyCode); return true;
    case 'P': // my plots, with Shift the protection
        if (Shift == 0) {
            // With one plot there is nothing to choose between, so no request is sent.
            if (world.plots == 1) {
                sayit("You only have 1 plot of land.", 0);
                return true;
            }
            voiced("/sounds/Menu/POversee.wav");
            sayit("Requesting list, one moment.", 2);
            send(wire::ask(wire::tag::plist));
        } else if (Shift == 1) {
            send(wire::ask(wire::tag::prot));
            hold(0.5);
        }
        return true;
    case 'S': // the score, with Shift the kingdom standings
        if (Shift == 0) {
            send(wire::ask(wire::tag::score));
            hold(0.5);
        } else if (Shift == 1) {
            openlist(menu::standings, "/sounds/Menu/PStandings.wav", "Kingdom standings");
        }
        return true;
    // Unhandled keys return false so gridkey can try the lists of tiles of interest.
    default: return false;
    }
}

} // namespace tw
