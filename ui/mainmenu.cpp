// The menus that frame the game: the main menu (1), the online setup (2), the help
// topics (3), the multiplayer menu (5) and the story chapters (6).

#include "game/saves.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "ui/keytexts.h"
#include "ui/menuids.h"
#include "ui/ui.h"
#include "wire/toserver.h"

#include <fstream>
#include <sstream>

namespace tw {

namespace {

/// The text without blanks and tabs at either end.
std::string trimblanks(const std::string& s) {
    // Returns "" when the text holds only blanks and tabs, and "  anna \t" gives "anna". Only
    // spaces and tabs are trimmed, not other white space.
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

// ---------------------------------------------------------------- main menu

void Ui::backtomainmenu(int item) {
    // Puts the main menu back on `item` and calls its key handler with key 0. That is neither
    // Enter nor Escape, so only the item's name is spoken.
    menunum = menu::main;
    menupos = item;
    playsound("/sounds/Menu/previous.wav");
    mainmenukey(0, 0); // says the item the player is back on, as an arrow would
}

void Ui::mainmenukey(int KeyCode, int Shift) {
    // The first Enter on a fresh menu (menupos 0) acts as Down, landing on item 1 instead of
    // choosing anything.
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    cycleme(KeyCode, Shift, 5, 0);
    // Escape with no game running moves to Exit (item 5) and goes on to speak it. With a game
    // running, Escape closes the menu and resumes the music of the current layer.
    if (KeyCode == key::escape && world.plots == 0) {
        menupos = 5;
    } else if (KeyCode == key::escape) {
        menunum = menu::none;
        playsound("/sounds/Menu/previous.wav");
        newsong(world.curlayer == 2 ? "underground.mp3" : "surface.mp3", -1);
        return;
    }
    const bool enter = KeyCode == key::enter;
    // Each item's meaning depends on whether a game is running and whether the player is online,
    // so the item handlers choose their own words.
    switch (menupos) {
    case 1: closeormultiitem(enter, Shift); break;
    case 2: newsaveorstoryitem(enter); break;
    case 3: aboutitem(enter); break;
    case 4: loadorachievementsitem(enter); break;
    case 5: exititem(enter, Shift); break;
    default: break;
    }
}

/// Item 1: close the game, disconnect, or the multiplayer menu.
void Ui::closeormultiitem(bool enter, int Shift) {
    // There are three cases: an offline game can be closed, an online game can be disconnected,
    // and offline with no game the multiplayer menu opens. Online with no plots, only "Connected
    // to server" is spoken.
    const bool online = world.connected != 0;
    const int plots = world.plots;
    if (online) sayit("Connected to server", 1);
    if (plots != 0 && !online) {
        if (!enter) {
            voiced("/sounds/menu/Mclose.wav");
            sayit("Close current game", 2);
        } else if (Shift == 0) {
            // Ending a game cannot be undone, so plain Enter only explains that Shift+Enter is
            // needed.
            sayit("Hold shift and press enter to confirm ending the current game.", 1);
        } else {
            world.plots = 0;
            voiced("/sounds/menu/PMain.wav");
            sayit("Main menu", 2);
        }
    } else if (plots != 0) {
        if (!enter) {
            voiced("/sounds/menu/Mdisconnect.wav");
            sayit("Disconnect from server", 2);
        } else if (Shift == 0) {
            sayit("Hold shift and press enter to confirm ending the current game.", 1);
        } else {
            // plots goes to 0 first so the game counts as closed. The one-second hold sits between
            // the disconnect sound and the main menu prompt.
            world.plots = 0;
            sayit("You have been disconnected from the server.", 0);
            playsound("/sounds/menu/disconnect.wav");
            world.connected = 0;
            disconnect();
            hold(1);
            voiced("/sounds/menu/PMain.wav");
            sayit("Main menu", 2);
        }
    } else if (!online) {
        if (!enter) {
            voiced("/sounds/menu/MMulti.wav");
            sayit("Multiplayer game", 2);
        } else {
            menunum = menu::multiplayer;
            menupos = 0;
            menumode = 1;
            menus(-1, -1);
        }
    }
}

/// Item 2: a new game, save the game, or the story (online).
void Ui::newsaveorstoryitem(bool enter) {
    // With no game this item starts a new one; offline it saves the game, and online it opens the
    // story chapters.
    const bool online = world.connected != 0;
    const int plots = world.plots;
    if (plots == 0) {
        if (!enter) {
            voiced("/sounds/menu/Msingle.wav");
            sayit("New game", 2);
        } else {
            // A new game begins in the perks menu with menumode 1. menumode 2 is used when the
            // same menu is reached from the online set-up.
            menunum = menu::perks;
            menupos = 0;
            menumode = 1;
            world.plots = 0;
            voiced("/sounds/Menu/PFaultPerks.wav");
            sayit("Set your perks and faults.", 2);
        }
    } else if (!online) {
        if (!enter) {
            voiced("/sounds/menu/Msave.wav");
            sayit("Save game", 2);
        } else {
            savegamebox();
        }
    } else {
        if (!enter) {
            voiced("/sounds/menu/Mstory.wav");
            sayit("Story", 2);
        } else {
            menunum = menu::story;
            menupos = 0;
            menumode = 0;
            menus(-1, -1);
        }
    }
}

void Ui::aboutitem(bool enter) {
    if (!enter) {
        voiced("/sounds/menu/Mabout.wav");
        sayit("About the game", 2);
    } else {
        menunum = menu::about;
        menupos = 0;
        menumode = 0;
        voiced("/sounds/Menu/PTopic.wav");
        newsong("about.mp3", -1);
        sayit("Select a topic", 2);
    }
}

/// Item 4: load a game, or the achievements (online).
void Ui::loadorachievementsitem(bool enter) {
    const bool online = world.connected != 0;
    if (!online) {
        if (!enter) {
            voiced("/sounds/menu/Mload.wav");
            sayit("Load game", 2);
        } else {
            loadgamebox();
        }
    } else {
        if (!enter) {
            voiced("/sounds/menu/MAchievements.wav");
            sayit("Achievements", 2);
        } else {
            send(wire::ask(wire::tag::achlist));
            hold(0.5);
        }
    }
}

// Exit ends the program by throwing ProgramEnd after a two-second hold for the goodbye. Online, it
// first tells the server the session ends.
void Ui::exititem(bool enter, int Shift) {
    const bool online = world.connected != 0;
    const int plots = world.plots;
    if (!enter) {
        voiced("/sounds/menu/Mexit.wav");
        sayit("Exit the game", 2);
    } else {
        // Leaving a single-player game that changed since it was saved or loaded
        // loses that work: it asks for Shift, as closing the game does.
        if (!online && plots != 0 && Shift == 0 && gamefingerprint() != savedgame) {
            sayit("Hold shift and press enter to confirm leaving without saving the current game.", 1);
            return;
        }
        if (online) {
            send(wire::ask(wire::tag::end));
            playsound("/sounds/menu/disconnect.wav");
        }
        sayit("Good bye.", 1);
        hold(2);
        throw ProgramEnd{};
    }
}

void Ui::savegamebox() {
    std::string name = askfor("Enter the file name to save, or leave blank to cancel.", "Save game");
    if (name.empty()) {
        sayit("Canceled.", 1);
    } else {
        // The menu place and the message history go into the save along with the world, so a load
        // can restore them.
        SaveExtras x{version, menunum, menupos, menumode, menusearch, reviewpos, review};
        // savedgame moves only on a successful save; a failed save leaves the game marked as
        // changed.
        if (savegame(world, *this, userfolder, name, x) == SaveResult::Saved) savedgame = gamefingerprint();
    }
}

void Ui::loadgamebox() {
    std::string name = askfor("Enter the file name to load, or leave blank to cancel.", "Load game");
    if (name.empty()) {
        sayit("Canceled.", 1);
    } else {
        SaveExtras x{version, menunum, menupos, menumode, menusearch, reviewpos, review};
        // Only a successful load copies the menu place and the history back. A failure leaves them
        // as they were.
        if (loadgame(world, *this, userfolder, name, x) == LoadResult::Loaded) {
            menunum = x.menunum;
            menupos = x.menupos;
            menumode = x.menumode;
            menusearch = x.menusearch;
            reviewpos = x.reviewpos;
            review = x.review;
            // The history is kept at reviewsize plus one entries, so positions 1 to 999 can be
            // read whatever length the file gave.
            review.resize(size_t(reviewsize) + 1);
            savedgame = gamefingerprint();
            newsong(world.curlayer == 2 ? "underground.mp3" : "surface.mp3", -1);
            redraw(Redraw::Plot, world.curplot, 0, 0);
        }
    }
}

// Returns the save text of a copy with growthticks set to 0 and every running task's time set to
// 1, so ticking clocks alone never make two states differ. A task starting or finishing (time 0
// against 1) still does.
std::string Ui::gamefingerprint() const {
    GameState s = world;
    s.growthticks = 0;
    for (auto& t : s.tasktime)
        if (t > 0) t = 1;
    return savetext(s, SaveExtras{});
}

// ---------------------------------------------------------------- setup menu

void Ui::setupmenukey(int KeyCode, int Shift) {
    // Makes player slot 1 exist before perk1[1], perk2[1] and fault[1] are read.
    world.growplayers(1);
    bool enter = KeyCode == key::enter;
    // All three choices must be non-zero before the settings can be sent.
    bool chosen = world.perk1[1] != 0 && world.perk2[1] != 0 && world.fault[1] != 0;
    if (menupos == 0 && enter) KeyCode = key::down;
    cycleme(KeyCode, Shift, 4, 0);
    // Recomputed because an Enter at menupos 0 was turned into Down above.
    enter = KeyCode == key::enter;
    switch (menupos) {
    case 1:
        if (!enter) {
            if (nickname.empty()) sayit("Press Enter, to set your nickname.", 1);
            else sayit("Your nickname is " + nickname + ".  Press Enter, to change it.", 1);
        } else {
            std::string answer = askfor(
                "Enter the nickname the server will use for you.  This name is what others will use when seeing you "
                "in chat.  Names cannot contain spaces, underscores, or punctuation.  People are encouraged to keep "
                "their names simple so that other players don't have a hard time learning how to type them.",
                "");
            // An empty string from nicknameproblem means the name is accepted. Otherwise its text
            // is spoken and the old nickname stays.
            std::string problem = nicknameproblem(answer);
            if (!problem.empty()) {
                sayit(problem, 1);
            } else {
                nickname = answer;
                sayit("Nickname set to " + nickname + ".", 1);
            }
        }
        break;
    case 2:
        // Items 2 and 3 act only once a nickname is set; before that, Enter just speaks the item.
        if (enter && !nickname.empty()) {
            menunum = menu::perks;
            menupos = 0;
            menumode = 2;
            voiced("/sounds/menu/PSetup.wav");
            sayit("Choose your settings.", 2);
        } else if (!chosen) {
            sayit("Press Enter to set your perks and fault.  If you are new to the game you may not know which ones "
                  "will work best for you, but do not worry, you can change these each new day.",
                  1);
        } else {
            sayit("Perks and faults are set.  Press Enter to change.", 1);
        }
        break;
    case 3:
        if (enter && !nickname.empty()) {
            if (!chosen) {
                sayit("You must set your perks and fault before continuing.", 1);
            } else if (Shift == 0) {
                sayit("Hold shift and press enter to confirm saving these settings.", 1);
            } else {
                sayit("Saving settings, one moment.", 1);
                // The nickname and the three choices of player 1 go to the server in one message.
                // The menu then waits on menuwaiting for the answer.
                send(wire::Setup{nickname, world.perk1[1], world.perk2[1], world.fault[1]}.encode());
                menunum = menuwaiting;
                menupos = 0;
            }
        } else if (nickname.empty()) {
            sayit("You must set a nickname before you can save these settings.", 1);
        } else {
            sayit("Press Enter to confirm these settings.  Setting a nickname should be considered permanent, so make "
                  "sure you are happy with what you have chosen.",
                  1);
        }
        break;
    case 4:
        // While connected, cancelling ends the session and puts the player on item 1 of the main
        // menu. Offline, Enter needs a nickname before it returns to the main menu at item 0.
        if (enter && world.connected != 0) {
            // Without a nickname the server has no plot to give: cancelling the first
            // set-up ends the session rather than leave the game connected with nothing.
            send(wire::ask(wire::tag::end));
            disconnect();
            world.connected = 0;
            world.plots = 0;
            menunum = menu::main;
            menupos = 1; // on Multiplayer game, to connect again
            menumode = 2;
            sayit("Set-up canceled.  You have been disconnected from the server.", 1);
            playsound("/sounds/menu/disconnect.wav");
            // With a menu voice of 0 or 1, the recorded main menu prompt plays and gets three
            // quarters of a second before the menu speaks.
            if (settings.menuvoice <= 1) {
                playsound("/sounds/menu/pmenu.wav");
                hold(0.75);
            }
            menus(-1, -1);
        } else if (enter && !nickname.empty()) {
            menunum = menu::main;
            menupos = 0;
            menumode = 2;
            if (settings.menuvoice <= 1) {
                playsound("/sounds/menu/pmenu.wav");
                hold(0.75);
            }
            menus(-1, -1);
        } else {
            sayit("Cancel and return to the main menu.", 1);
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- about menu

namespace {

struct Topic {
    const char* title;
    const char* begins; ///< the first sentence, shown when the topic's text file is missing
};

// Indexed by topic number minus one: topic 1 is Overview and topic 10 the ending story, matching
// about-menu items 1 to 10.
const Topic topics[10] = {
    {"Overview", "Tidewrack 2 is primarilly about managing plots of land where you complete tasks to collect resources."},
    {"Knowing the terrain",
     "Your plot of land is a 10 by 10 grid of tiles, which you can move through using the arrow keys or number row."},
    {"Getting started", "One of the first goals you should set for yourself, is to increase how many workers you have."},
    {"Feeding your people",
     "Tidewrack 2 has a long list of foods, so things are kept simple with a single thing called food energy."},
    {"Gaining money", "From time to time you are going to need more coins to purchase things from the kingdom."},
    {"Expanding to new lands",
     "Eventually you will have mined everything valuable out of the ground, built up a large collection of "
     "buildings, and tilled large areas of farmland."},
    {"Dealing with goblins",
     "Goblins still occupy these lands, though their numbers are rather small following the war."},
    {"The passage of time",
     "When playing multiplayer, the game server runs a 1 week cycle from Sunday morning until Saturday night."},
    {"Tidewrack 1 in a nut shell",
     "To players who have not played through Tidewrack 1, or who played too long ago to remember, here is a very "
     "short summary of the story."},
    {"The ending story to Tidewrack 1", "Tidewrack 1 ends with the following story (spoiler alert)..."},
};

/// The pieces of a topic's text: the file texts/aboutN.txt of the program folder, one
/// piece per paragraph (paragraphs are separated by blank lines). Without the file the
/// topic shows its first sentence.
std::vector<std::string> aboutpieces(const std::string& folder, int topic) {
    // Reads texts/aboutN.txt, joining lines with one space and closing a piece at a blank line, so
    // the lines "a", "b", "", "c" give the pieces "a b" and "c". A missing or empty file falls
    // back to the topic's first sentence, which needs a topic from 1 to 10.
    std::vector<std::string> pieces;
    std::string path = folder + "/texts/about" + std::to_string(topic) + ".txt";
    if (fileexists(path)) {
        std::ifstream in(resolvepath(path), std::ios::binary);
        std::string line, piece;
        while (std::getline(in, line)) {
            // Drops the carriage return of Windows line ends, so it neither joins the text nor
            // stops a line from counting as blank.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) {
                if (!piece.empty()) pieces.push_back(piece);
                piece.clear();
            } else {
                piece += piece.empty() ? line : " " + line;
            }
        }
        if (!piece.empty()) pieces.push_back(piece);
    }
    if (pieces.empty()) pieces.push_back(topics[topic - 1].begins);
    return pieces;
}

} // namespace

// Each translated piece is followed by a blank line, except the last piece of topic 10, which ends
// the text directly.
void Ui::showabout(int topic) {
    std::vector<std::string> pieces = aboutpieces(folder, topic);
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        text += Translate(pieces[i]);
        if (!(topic == 10 && i + 1 == pieces.size())) text += "\r\n\r\n";
    }
    showstory(text);
    doevents();
}

// Items 1 to 10 are the topics and item 11 is the credits. Escape brings back the menu music and
// returns to About the game, item 3 of the main menu.
void Ui::aboutmenukey(int KeyCode, int Shift) {
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    if (KeyCode == key::escape) {
        newsong("menu.mp3", -1);
        backtomainmenu(3);
        return;
    }
    cycleme(KeyCode, Shift, 11, 0);
    if (menupos >= 1 && menupos <= 10) {
        if (KeyCode == key::enter) showabout(menupos);
        else sayit(topics[menupos - 1].title, 1);
    } else if (menupos == 11) {
        if (KeyCode == key::enter) playsound("/sounds/Menu/credits.wav");
        else sayit("Credits", 1);
    }
}

// ---------------------------------------------------------------- story menu

namespace {

// recording is a path below the program folder, played with newsong, and seconds is how long
// storywait waits for it.
struct Chapter {
    const char* title;
    const char* clip;
    const char* recording;
    int seconds;
};

const Chapter chapters[4] = {
    {"Stage 1, introduction", "/sounds/menu/Mstage1.wav", "/../menu/story1.mp3", 265},
    {"Stage 2", "/sounds/menu/Mstage2.wav", "/../menu/story2.mp3", 56},
    {"Stage 3", "/sounds/menu/Mstage3.wav", "/../menu/story3.mp3", 99},
    {"Stage 4, conclusion", "/sounds/menu/Mstage4.wav", "/../menu/story4.mp3", 135},
};

} // namespace

void Ui::storywait(const std::string& file, int seconds) {
    // The narration begins after a few seconds of music: time to hear how to skip it.
    sayit("Press Space to skip the story.", 1);
    // Its words on the braille display while it plays: texts/storyN.txt for storyN.mp3.
    size_t slash = file.find_last_of('/'), dot = file.find_last_of('.');
    // The file name without folder or extension: "/../menu/story2.mp3" gives "story2", so its
    // words come from texts/story2.txt. A name with no dot after the last slash is kept whole.
    std::string name = file.substr(slash + 1, dot == std::string::npos || dot < slash ? std::string::npos : dot - slash - 1);
    std::string path = folder + "/texts/" + name + ".txt";
    if (fileexists(path)) {
        std::ifstream in(resolvepath(path), std::ios::binary);
        std::string text, line;
        bool paragraph = false; // a blank line came: two blanks between the paragraphs
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) {
                paragraph = true;
                continue;
            }
            // Leading blank lines add nothing, since a separator only goes between text already
            // gathered and the next line.
            if (!text.empty()) text += paragraph ? "  " : " ";
            text += line;
            paragraph = false;
        }
        if (!text.empty()) platform.showbraille(Translate(text));
    }
    newsong(file, 100);
    // The loop runs waitevents until waitcount is no longer positive, starting from the chapter's
    // length, for example 56 for stage 2.
    waitcount = seconds;
    while (waitcount > 0) waitevents();
}

// Four chapters, with Escape returning to item 2 of the main menu. Moving speaks a chapter; Enter
// plays it and then brings back the menu music.
void Ui::storymenukey(int KeyCode, int Shift) {
    if (KeyCode == key::escape) {
        backtomainmenu(2);
        return;
    }
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    cycleme(KeyCode, Shift, 4, 0);
    const Chapter& c = chapters[menupos - 1];
    if (KeyCode != key::enter) {
        voiced(c.clip);
        sayit(c.title, 2);
        return;
    }
    storywait(c.recording, c.seconds);
    newsong("menu.mp3", -1);
}

// ---------------------------------------------------------------- multiplayer menu

void Ui::multimenukey(int KeyCode, int Shift) {
    if (KeyCode == key::escape) {
        backtomainmenu(1);
        return;
    }
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    // Opening through menus(-1, -1) passes key -1, which puts the cursor on item 2 before cycleme
    // runs.
    if (menupos == 0 && KeyCode == -1) {
        // Opened from the main menu: on Connect, as it always opened, with the items
        // about the server and the account below it.
        menupos = 2;
        playsound("/sounds/menu/wrapV.wav");
    }
    cycleme(KeyCode, Shift, 5, 0);
    bool enter = KeyCode == key::enter;
    // Items 3 to 5 are answered by multiitem. Item 2 is the agreement until it is accepted, and
    // Connect after that.
    if (menupos >= 3) {
        // Server, Create account, Change password: online play answers them.
        multiitem(menupos, KeyCode);
    } else if (menupos == 1) {
        if (world.connected != 0) {
            sayit("Connected to server", 1);
        } else if (enter) {
            // Blanks around the name are never part of it: "anna " logs in as anna.
            std::string answer =
                trimblanks(askfor("Enter your Brastoke gamer account name, or leave blank to cancel.", "Account name"));
            if (answer.empty()) {
                sayit("Canceled.", 1);
            } else {
                // The account name is kept in the settings and written at once with saveprogress.
                settings.accountname = answer;
                sayit("Account name entered.", 1);
                saveprogress();
            }
        } else {
            if (settings.menuvoice <= 1) {
                playsound("/sounds/menu/Maccount.wav");
                // When holdstill returns false, the item's words are not spoken.
                if (!holdstill(0.5)) return;
            }
            if (settings.accountname.empty())
                sayit("No accountname.  Press Enter and type your Brastoke gamer account name.", 1);
            else sayit("Account name " + settings.accountname + ".  Press Enter to change.", 1);
        }
    } else if (settings.agreed == 0) {
        if (enter && Shift == 0) {
            sayit("Please hold shift and press enter to confirm.", 1);
        } else if (enter) {
            // Accepting moves the cursor to item 1 so the account name can be entered next, and
            // the choice is saved.
            settings.agreed = 1;
            sayit("Agreement accepted.", 1);
            menupos = 1;
            saveprogress();
        } else if (KeyCode == key::right) {
            // Right arrow reads the agreement in the text viewer; Escape closes it.
            std::ifstream in(resolvepath(folder + "/user agreement.txt"), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // A missing or empty file is logged and explained instead of opening an empty viewer.
            if (!in || text.str().empty()) {
                debuglog("File is missing: " + folder + "/user agreement.txt");
                sayit("The user agreement could not be found.  It should be the file user agreement.txt in the game "
                      "folder.",
                      1);
            } else {
                showstory(text.str());
                sayit("User agreement.  Up and Down read it, Escape closes it.", 1);
            }
        } else {
            // The item needs words: a player who cannot see the agreement file would
            // otherwise hear nothing here and not know what Shift+Enter accepts.
            sayit("User agreement.  Press Right arrow to read it, then hold shift and press enter to accept it.", 1);
        }
    } else {
        if (enter) {
            // Enter while already connected does nothing.
            if (world.connected == 0) login();
        } else {
            voiced("/sounds/menu/Mconnect.wav");
            sayit("Connect", 2);
        }
    }
}

} // namespace tw

namespace tw {

// ---------------------------------------------------------------- my plots

void Ui::myplotskey(int KeyCode, int Shift) {
    // Lists the player's plots 1 to plots by name. Enter asks the server to travel to the chosen
    // plot and closes the menu with menumode 9.
    if (KeyCode == key::escape) {
        menunum = menu::none;
        playsound("/sounds/Menu/previous.wav");
        return;
    }
    // A negative plot count is treated as none.
    const int n = std::max(world.plots, 0);
    if (n == 0) {
        sayit("None", 0);
        return;
    }
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    cycleme(KeyCode, Shift, n, 0);
    // Guards the plotname index against any menupos outside 1..n.
    if (menupos < 1 || menupos > n) return;
    const std::string name = world.plotname[size_t(menupos)];
    if (KeyCode == key::enter) {
        sayit("Traveling to " + name + ".", 0);
        send(wire::Travel{name}.encode());
        menunum = menu::none;
        menupos = 0;
        menumode = 9;
        return;
    }
    sayit(name + ".  Press Enter to travel here.", 0);
}

} // namespace tw
