#include "ui/ui.h"

#include "platform/keys.h"
#include "ui/keyhelp.h"
#include "ui/menuids.h"

#include <optional>

namespace tw {

Ui::Ui(Platform& p, std::string f, std::string u) : Presenter(p, std::move(f), std::move(u)) {}

void Ui::dispatch(const Event& e) {
    // An action that needs a row in a table at its limit is refused whole: the world
    // goes back to what it was before the event, and the game plays on.
    std::optional<GameState> before;
    if (world.nearlimit()) before = world;
    try {
        handle(e);
    } catch (const TableFull& full) {
        // Copied back rather than moved, so the tables keep their storage and a handler
        // further out (waiting in an input box, say) still finds its rows where they were.
        if (before) world = *before;
        tablefull(full.table);
    }
}

void Ui::tablefull(const std::string& table, bool task) {
    const std::string row = table == "items"     ? "kind of item"
                            : table == "plots"   ? "plot"
                            : table == "players" ? "player"
                            : table == "jobs"    ? "job"
                                                 : "task";
    if (task) {
        debuglog("error in gameclock: the " + table + " table is full; a finished task waits for room");
        sayit("A task is done, but no room is left for another " + row + ".  It waits until there is.", 0);
    } else {
        debuglog("error in " + table + " table: it is full; the action that needed one more row was not done");
        sayit("No room is left for another " + row + ", so that was not done.", 0);
    }
}

void Ui::handle(const Event& e) {
    switch (e.kind) {
    case EventKind::Key: Form_KeyDown(e.code, e.mask); break;
    case EventKind::Tick: Timer1_Timer(); break;
    case EventKind::Click: Form_MouseDown(e.x, e.y); break;
    case EventKind::Paint: Form_Paint(); break;
    case EventKind::Resize: Form_Resize(e.x, e.y); break;
    case EventKind::StateDump: {
        JsonOut j;
        dumpstate(j);
        platform.printstate(j.str());
        break;
    }
    case EventKind::Seed: rng.reseed(uint64_t(e.code)); break;
    default: break;
    }
}

void Ui::Form_KeyDown(int KeyCode, int Shift) {
    // 1. A skippable wait swallows every key but Space, Escape and Enter, which end it.
    if (waitcount > 0) {
        if (KeyCode == key::space || KeyCode == key::escape || KeyCode == key::enter) {
            waitcount = 0;
            stopsound(0);
        }
        return;
    }
    // 2. Keystrokes the speech route made itself.
    if (fakekeys == 1) return;
    // The story and about viewer has the keys while it is open.
    if (storyopen()) {
        storylabel_KeyDown(KeyCode, Shift);
        return;
    }
    // 3. Ctrl alone cuts the voice off.
    if (KeyCode == key::ctrl) {
        sayit("", 1);
        return;
    }
    // F1: what the keys do here.
    if (KeyCode == key::f1) {
        helpkey();
        return;
    }
    // 4. The message history.
    if (KeyCode == key::leftbracket || KeyCode == key::rightbracket) {
        historykey(KeyCode, Shift);
        return;
    }
    // 5. Setting keys and the chat log, everywhere.
    if (settingkey(KeyCode, Shift)) return;
    // 6. Type-to-search in the list menus; the key goes on afterwards.
    if (menunum >= menu::myplots && ((KeyCode >= key::letterA && KeyCode <= key::letterZ) || KeyCode == key::backspace))
        searchkey(KeyCode);
    // 7. The keys an open menu uses.
    if (menunum != menu::none) {
        switch (KeyCode) {
        case key::left: case key::up: case key::right: case key::down:
        case key::minus: case key::padminus: case key::equals: case key::padplus:
        case 'R': case key::del: case key::escape: case key::enter: case key::backspace:
            menus(KeyCode, Shift);
            return;
        default: break;
        }
    }
    // 8. Escape on the grid, or with no game, opens the main menu.
    if (KeyCode == key::escape && menunum == menu::none) {
        openmenu(menu::main);
        if (settings.menuvoice <= 1) {
            playsound("/sounds/menu/pmenu.wav");
            hold(0.75);
        }
        newsong("menu.mp3", -1);
        voiced("/sounds/menu/PMain.wav");
        sayit("Main menu", 2);
        return;
    }
    // 9. Nothing else while a menu is open or no game runs.
    if (menunum != menu::none || world.plots == 0) return;
    // 10. The grid.
    gridkey(KeyCode, Shift);
}

void Ui::storylabel_KeyDown(int KeyCode, int Shift) {
    switch (KeyCode) {
    case key::escape: // the text's voice stops with it
        sayit("", 1);
        hidestory();
        playsound("/sounds/Menu/previous.wav");
        return;
    case key::ctrl: sayit("", 1); return;
    case key::f1: helpkey(); return;
    default: storykey(KeyCode, Shift); return;
    }
}

void Ui::helpkey() {
    const HelpPlace place = storyopen()          ? HelpPlace::TextViewer
                            : inputopen()        ? HelpPlace::InputBox
                            : menunum != 0       ? HelpPlace::Menu
                            : world.plots != 0   ? HelpPlace::Grid
                                                 : HelpPlace::NoGame;
    std::string text;
    for (const std::string& line : keyhelp(place, menunum)) text += Translate(line) + "\n";
    showstory(text);
}


void Ui::dumpstate(JsonOut& j) {
    Presenter::dumpstate(j);
    j.field("menunum", menunum).field("menupos", menupos).field("menumode", menumode).field("menusearch", menusearch);
    j.field("reviewpos", reviewpos);
    j.field("plots", world.plots).field("curplot", world.curplot).field("curx", world.curx).field("cury", world.cury);
    j.field("curlayer", world.curlayer).field("stage", world.stage);
    auto first = [](const std::vector<int>& v) { return v.size() > 1 ? v[1] : 0; };
    j.field("perk1", first(world.perk1)).field("perk2", first(world.perk2)).field("fault", first(world.fault));
    j.field("nickname", nickname);
}

void Ui::makesound(const std::string& relpath, int vol, int pan) { Presenter::makesound(folder + relpath, vol, pan, 0, -1); }


} // namespace tw
