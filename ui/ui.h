#pragma once
// The game as the player meets it: the world tables, the menu state, the message
// history, the key handler, the clock and the mouse. Built on the Presenter (speech,
// sound, music, boxes); the shell builds the running program on top of it.

#include "game/events.h"
#include "game/market.h"
#include "game/state.h"
#include "presentation/graphics.h"
#include "presentation/presenter.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tw {

class Ui : public Presenter, public GameEvents {
public:
    Ui(Platform& platform, std::string folder, std::string userfolder = {});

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
    /// One event, as dispatch hands it on.
    virtual void handle(const Event& e);
    virtual void Form_KeyDown(int KeyCode, int Shift);
    virtual void Timer1_Timer();
    virtual void Form_MouseDown(int x, int y);
    virtual void Form_Paint();
    virtual void Form_Resize(int w, int h);
    void dumpstate(JsonOut& j) override;

    /// An action refused because a table of the world is at its limit: said and logged.
    /// `task`: a finished task is held back, rather than a key's action refused.
    void tablefull(const std::string& table, bool task = false);
    bool tablefullheld = false; ///< a finished task is waiting for room (said once)

    /// Written by the shell: rewrites progress.ini from the settings in memory.
    virtual void saveprogress() = 0;
    /// Written by the shell: rewrites volumes.ini from the volumes in memory.
    virtual void savevolumes() = 0;

    // ----- key dispatch, menu framework, main/about/story/setup/perks menus, setting
    //       keys, reports and history (ui/keys.cpp, ui/menus.cpp, ...) -----
    // (framework section: add declarations here)
    /// menunum while the setup menu waits for the server's answer: not 0, so the grid
    /// stays locked, and no menu block takes it, so forwarded keys do nothing.
    static constexpr int menuwaiting = -1;
    std::string nickname;  ///< the online nickname, empty until chosen
    double laststage = 0;  ///< the stage whose story music was played last
    int donationvalue = 0; ///< score points 100 donated coins give (online)
    /// The level of each achievement, 1..200, as the server's last list gave it; 0 = none.
    std::vector<int> achieved = std::vector<int>(201);
    // The player's own stores (online), rows 1..stores.
    static constexpr int maxstores = tw::maxstores;
    int stores = 0;
    std::vector<std::string> storeitem = std::vector<std::string>(1); ///< "" = nothing chosen yet
    std::vector<int> storex = std::vector<int>(1), storey = std::vector<int>(1);
    std::vector<double> storeprice = std::vector<double>(1), storestock = std::vector<double>(1);
    void growstores(int n) {
        const size_t want = size_t(std::clamp(n, 0, maxstores)) + 1;
        if (storeitem.size() >= want) return;
        storeitem.resize(want);
        storex.resize(want);
        storey.resize(want);
        storeprice.resize(want);
        storestock.resize(want);
    }
    int mallcount = 0;     ///< marketplace offers received
    // The marketplace's offers (online), rows 1..mallcount.
    static constexpr int maxoffers = tw::maxoffers;
    std::vector<std::string> mallitem = std::vector<std::string>(1);
    std::vector<int> mallprice = std::vector<int>(1);
    void growmall(int n) {
        const size_t want = size_t(std::clamp(n, 0, maxoffers)) + 1;
        if (mallitem.size() >= want) return;
        mallitem.resize(want);
        mallprice.resize(want);
    }
    std::vector<std::string> chatlog = std::vector<std::string>(31); ///< 1..30, newest first
    int chatpos = 0;       ///< chat log line being read; 0 before the first use

    /// The open menu's block for a key; (-1, -1) makes it speak its current item.
    void menus(int KeyCode, int Shift);
    /// Moves menupos for Up and Down over `temp` items, wrapping with its sounds.
    void cycleme(int KeyCode, int Shift, int temp, int flock);
    /// Escape in a list menu: back to the grid with its sound. True when it was Escape.
    bool leavelist(int KeyCode);
    /// Up and Down over List7; "None" when it is empty. True when an entry is selected.
    bool steplist(int KeyCode, int Shift);
    /// The common steps of the job lists: moving, leaving, and Left, Right or the name
    /// spoken for an entry. The job to start when Enter chose one, else 0.
    int jobentrykey(int KeyCode, int Shift);
    /// The open step: menu k, nothing selected, no search.
    void openmenu(int k);
    /// Escape from a menu opened from the main menu: back on `item` (the one that opened
    /// it), which is said.
    void backtomainmenu(int item);
    /// Plays a recorded menu clip unless the menus are synthesised only. A clip that is
    /// missing or cannot be played leaves its text to the voice (see cliplost).
    void voiced(const std::string& clip);
    /// The folders already logged as lacking their menu clips (lower case).
    std::set<std::string> noclipfolders;
    /// A pause inside a menu. False when keys pressed meanwhile moved the menu on: they
    /// have spoken for themselves, and whatever the caller had in hand is out of date.
    bool holdstill(double seconds);
    /// Says the prompt (only with the system voice) and asks with an input box.
    std::string askfor(const std::string& prompt, const std::string& title);
    /// A letter or Backspace while a list menu is open.
    void searchkey(int KeyCode);
    void mainmenukey(int KeyCode, int Shift);   ///< menu 1
    // The main menu's items one by one (ui/mainmenu.cpp).
    void closeormultiitem(bool enter, int Shift);
    void newsaveorstoryitem(bool enter);
    void aboutitem(bool enter);
    void loadorachievementsitem(bool enter);
    void exititem(bool enter, int Shift);
    void savegamebox(); ///< asks for a name and saves the game
    void loadgamebox(); ///< asks for a name and loads that game
    void setupmenukey(int KeyCode, int Shift);  ///< menu 2
    void aboutmenukey(int KeyCode, int Shift);  ///< menu 3
    void perksmenukey(int KeyCode, int Shift);  ///< menu 4
    void multimenukey(int KeyCode, int Shift);  ///< menu 5
    void storymenukey(int KeyCode, int Shift);  ///< menu 6
    /// A menu that only works online, opened while its block is not there.
    void onlineonlykey(int KeyCode, int Shift);
    /// The game as a save would keep it, apart from what the clock alone moves on
    /// (growth counter, seconds left on tasks): compared with savedgame to know whether
    /// leaving would lose the player's work.
    std::string gamefingerprint() const;
    /// The fingerprint when the game was last saved or loaded; empty for a new game.
    std::string savedgame;
    /// Enter on "Begin game": a fresh plot, the first story chapter, then the grid.
    void begingame();
    /// Plays a story recording until it ends or the player skips it (Space, Enter or
    /// Escape), telling first that Space skips it; its text goes to the braille display.
    void storywait(const std::string& file, int seconds);
    /// The about topic's text in the viewer.
    void showabout(int topic);
    /// The seven setting keys; false when the key is not one of them.
    bool settingkey(int KeyCode, int Shift);
    void historykey(int KeyCode, int Shift);
    void chatlogkey(int KeyCode);
    void intoreview(const std::string& tempm);
    /// Z, X and C on the grid.
    void reportkey(int KeyCode);
    /// Every key that reaches the grid.
    void gridkey(int KeyCode, int Shift);
    // The grid's keys one by one (ui/keys.cpp).
    void arrived(int oldx, int oldy, int mode); ///< the cursor moved from (oldx, oldy): say, play, redraw
    void openlist(int k, const char* clip, const char* title);
    void movecursor(int KeyCode);  ///< the arrows
    void changelayer(int KeyCode); ///< Shift+Up and Shift+Down: surface and underground
    void gohome();
    void marketorcheat();          ///< Shift+grave accent
    void chatkey(int Shift);
    void entertile();
    bool gridlistkey(int KeyCode, int Shift); ///< the keys that open lists and reports; false for others
    /// "C 5 Grass." for the cursor.
    std::string positiontext();
    /// Keys while the story and about viewer is open.
    void storylabel_KeyDown(int KeyCode, int Shift);
    /// F1: the keys of the place the player is in, in the text viewer.
    void helpkey() override;
    /// Chat input: the chat sends it (online play).
    virtual void saysomething(const std::string& tempm) { (void)tempm; }
    // Online play, which the shell owns: the log-in from the multiplayer menu, the main
    // menu's disconnect, and the clock's keep-alive (messages go out through send).
    virtual void login() {}
    virtual void disconnect() {}
    virtual void onlinetick() {}
    /// The multiplayer menu's items 3 to 5 (Server, Create account, Change password),
    /// which online play answers.
    virtual void multiitem(int item, int KeyCode) { (void)item, (void)KeyCode; }
    /// Written by the shell: replaces the player's file `name` with `text`.
    virtual void saveuserfile(const std::string& name, const std::string& text) { (void)name, (void)text; }
    /// The perks and fault last asked of the server (wire::Perks), until its answer comes.
    int pafasked[3] = {0, 0, 0};
    bool pafpending = false;
    void myplotskey(int KeyCode, int Shift); ///< menu 9 "My plots"
    void standingsmenukey(int KeyCode, int Shift);    ///< menu 19 "standings" (ui/standingsmenus.cpp)
    void achievementsmenukey(int KeyCode, int Shift); ///< menu 20 "achievements"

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
    // Helpers of the job and item menus.
    int entrynumber() const;                 ///< the number of the selected List7 entry, 0 when none
    void sayjobentry(int n, int KeyCode);    ///< a job's name and description; Left needs, Right gives
    void openperksfromjobs();
    void startjob(int n);                    ///< takes a worker and the job, and says how it went
    bool taskhere() const;                   ///< a running task stands on the cursor tile
    void askplotname();                      ///< "Settle a new plot of land" online
    /// The store set-up of online play (the job needs "ONLINE"); the online code fills it in.
    void checkstore(int tempa, int tempb);
    int landcount = 0;  ///< lands received for the Lands menu (online)
    int landaction = 0; ///< 1 pikeman, 2 knight, 3 supplies, 4 saboteur (online)
    /// The inventory as an item chooser for a store (menumode 16) or a cart (18), for
    /// inventory row n (ui/storemenus.cpp).
    void inventorychoice(int KeyCode, int Shift, int n);

    // ----- stores, the marketplace and the lands of online play (ui/storemenus.cpp) -----
    // The lands on offer (online), rows 1..landcount; a name beginning with "!" is one
    // of the player's own; status 1 is protected.
    static constexpr int maxlands = tw::maxlands;
    std::vector<std::string> landname = std::vector<std::string>(1);
    std::vector<int> landstatus = std::vector<int>(1);
    void growlands(int n) {
        const size_t want = size_t(std::clamp(n, 0, maxlands)) + 1;
        if (landname.size() >= want) return;
        landname.resize(want);
        landstatus.resize(want);
    }
    std::string landtarget; ///< the land chosen to receive supplies, as listed
    int storenum = 0;       ///< the store row being set up
    void storemenukey(int KeyCode, int Shift); ///< menu 16 "Store"
    // The store menu's items for store row s (ui/storemenus.cpp).
    void storegoodsitem(int s, bool enter);
    void storepriceitem(int s, bool enter);
    void storestockitem(int s, bool enter);
    void storesaveitem(int s, bool enter);
    void mallmenukey(int KeyCode, int Shift);  ///< menu 17 "Mall"
    void landsmenukey(int KeyCode, int Shift); ///< menu 18 "Lands"
    /// The last page of the offers came: the list and menu 17.
    void openmall();
    /// The last page of the lands came: sorted, the list and menu 18.
    void openlands();
    /// List2 and List7 := the lands 1..landcount, no search, the selection on landtarget.
    void listlands();

    // ----- graphics and the mouse (ui/paint.cpp) -----
    /// Repaints the whole window, then lets pending events run.
    void drawscreen();
    /// Tile (z, w) of plot `selected` in the cursor's layer.
    void drawtile(int selected, int z, int w);
    void drawitems(); ///< the inventory list (detailed graphics only)
    void drawtasks(); ///< the task bars (detailed graphics only)
    /// Clears the window to its background picture.
    void cls();
    /// The fill colour of the last tile drawn; a code with no picture row keeps it.
    Colour fillcolour = blackcolour;
    GraphicsView graphicsview() const;

    // ----- GameEvents: how the engine reaches the player -----
    void makesound(const std::string& relpath, int vol, int pan) override;
    void say(const std::string& text, int dontrecord) override { sayit(text, dontrecord); }
    void redraw(Redraw what, int plot, int x, int y) override;
    void log(const std::string& line) override { debuglog(line); }
    void takejobonline(const std::string& job, int x, int y, int layer) override;
    /// A message for the game server, without its LF (online play only; the shell sends it).
    virtual void send(const std::string& message) { (void)message; }
    using Presenter::makesound;
};

} // namespace tw
