#pragma once
// The game as the player meets it: the world tables, the menu state, the message
// history, the key handler, the clock and the mouse. Built on the Presenter (speech,
// sound, music, boxes); the shell builds the running program on top of it.

#include "game/events.h"
#include "game/state.h"
#include "presentation/presenter.h"

#include <string>
#include <vector>

namespace tw {

class Ui : public Presenter, public GameEvents {
public:
    Ui(Platform& platform, std::string folder);

    // ----- the world -----
    GameState world;

    // ----- menu state -----
    int menunum = 0;      ///< which menu is open; 0 = the grid
    int menupos = 0;      ///< selected entry
    double menumode = 0;  ///< 0 normal, 0.1 waiting
    std::string menusearch;
    std::vector<std::string> List2; ///< every entry of the open list menu
    std::vector<std::string> List7; ///< the entries shown (after type-to-search)

    // ----- message history -----
    std::vector<std::string> review = std::vector<std::string>(1000); ///< 1..999, newest first
    int reviewpos = 0;

    // ----- events -----
    void dispatch(const Event& e) override;
    virtual void Form_KeyDown(int KeyCode, int Shift);
    virtual void Timer1_Timer();
    virtual void Form_MouseDown(int x, int y);
    virtual void Form_Paint();
    virtual void Form_Resize(int w, int h);
    void dumpstate(JsonOut& j) override;

    /// Written by the shell: rewrites progress.ini from the settings in memory.
    virtual void saveprogress() = 0;

    // ----- key dispatch, menu framework, main/about/story/setup/perks menus, setting
    //       keys, reports and history (ui/keys.cpp, ui/menus.cpp, ...) -----
    // (framework section: add declarations here)

    // ----- job, inventory, energy and interest menus; the clock's game part
    //       (ui/jobmenus.cpp, ui/itemmenus.cpp, ui/clock.cpp) -----
    // (job menus section: add declarations here)
    // Menu blocks, called by menus() for menunum 10 to 15.
    void availablejobskey(int KeyCode, int Shift); ///< menu 10 "Available jobs" (also the quests)
    void alljobskey(int KeyCode, int Shift);       ///< menu 11 "All jobs"
    void ongoingjobskey(int KeyCode, int Shift);   ///< menu 12 "Ongoing jobs"
    void inventorykey(int KeyCode, int Shift);     ///< menu 13 "Inventory" (menumode 0, 16, 18)
    void energykey(int KeyCode, int Shift);        ///< menu 14 "Energy"
    void interestkey(int KeyCode, int Shift);      ///< menu 15 "Interest"
    /// Fills List7 with the running task slots of the current plot (List2 untouched).
    void showtasks();
    /// Fill List2 and List7 with the inventory rows / the food rows of plot t.
    void showitems(int t);
    void showfood(int t);
    /// V on the grid with no modifier: the food energy report.
    void sayfoodenergy();
    /// A letter on the grid (W A H B R L D G on the surface, O G underground): fills and
    /// opens the interest list. False when the letter is no interest key in this layer.
    bool interestlist(int KeyCode);
    /// The sound of the tile at (t, tempa, tempb) in layer tempc, placed by the cursor.
    void playtile(int t, int tempa, int tempb, int tempc);
    /// The game's part of the one-second clock: tasks, their results, housing, growth.
    void gameclock();

    // ----- GameEvents: how the engine reaches the player -----
    void makesound(const std::string& relpath, int vol, int pan) override;
    void say(const std::string& text, int dontrecord) override { sayit(text, dontrecord); }
    void redraw(Redraw what, int plot, int x, int y) override;
    void log(const std::string& line) override { debuglog(line); }
    using Presenter::makesound;
};

} // namespace tw
