// Every key a menu is given must answer with a sound or with speech: a blind player
// who hears nothing cannot tell a dead key from a lost one. Each menu is opened in each
// of its states, at each of its positions, and given every forwarded key with no
// modifier, Shift and Ctrl, under voiced and under synthesised menus.

#include "folder.h"

#include "game/jobs.h"
#include "game/plotgen.h"
#include "platform/headless/headless.h"
#include "shell/client.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

using namespace tw;

namespace {

const int forwarded[] = {37, 38, 39, 40, 189, 109, 187, 107, 82, 46, 27, 13, 8};

struct Scene {
    const char* name;
    int count; ///< items of the menu (positions 0 to count are tried)
    std::function<void(Client&)> open;
    /// Keys the game leaves silent on purpose: (position, key, mask).
    std::function<bool(int, int, int)> silentonpurpose = [](int, int, int) { return false; };
};

void newgame(Client& c) {
    c.world.growplayers(1);
    c.world.perk1[1] = 1;
    c.world.perk2[1] = 2;
    c.world.fault[1] = 3;
    startusout(c.world, c.rng, c);
    jobslist(c.world);
}

bool audible(const std::string& out) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        for (const char* p : {"sound ", "music ", "inputbox ", "story ", "msgbox "})
            if (line.rfind(p, 0) == 0) return true;
        if (line.rfind("voice ", 0) == 0 && line.size() > 6) return true;
    }
    return false;
}

/// What one key prints in a freshly opened scene at `pos`; "" when it was silent.
std::string press(const twtest::ProgramFolder& folder, const Scene& s, int menuvoice, int pos, int key, int mask,
                  bool& heard) {
    // Each press starts from the same folder: no settings stored by an earlier press.
    std::filesystem::remove(folder.path / "progress.ini");
    std::ostringstream out;
    HeadlessPlatform platform("answer Mira\ntick 300\n", folder.path.string(), out);
    Client c(platform, folder.path.string());
    c.fixseed(3);
    EXPECT_TRUE(c.Form_Load());
    c.settings.menuvoice = menuvoice;
    s.open(c);
    EXPECT_NE(c.menunum, 0) << s.name << ": no menu opened";
    c.menupos = pos;
    size_t before = out.str().size();
    try {
        c.Form_KeyDown(key, mask);
    } catch (const ProgramEnd&) {
        // "Exit the game" ends the program after its good-bye.
    }
    std::string said = out.str().substr(before);
    heard = audible(said);
    return said;
}

/// Lower case letters and digits only, single blanks between words.
std::string words(const std::string& text) {
    std::string w;
    for (unsigned char c : text) {
        if (std::isalnum(c)) w += char(std::tolower(c));
        else if (!w.empty() && w.back() != ' ') w += ' ';
    }
    while (!w.empty() && w.back() == ' ') w.pop_back();
    return w;
}

/// The words each recorded menu clip says, from the recipes the clips are made from.
const std::map<std::string, std::string>& cliptexts() {
    static const std::map<std::string, std::string> texts = [] {
        std::map<std::string, std::string> m;
        std::ifstream list(std::string(TW_SOURCE_DIR) + "/assets/sounds.list");
        for (std::string line; std::getline(list, line);) {
            size_t a = line.find('|'), b = line.find('|', a + 1);
            if (line.empty() || line[0] == '#' || b == std::string::npos) continue;
            if (words(line.substr(a + 1, b - a - 1)) != "say") continue;
            std::string path = line.substr(0, a);
            while (!path.empty() && path.back() == ' ') path.pop_back();
            m[path] = words(line.substr(b + 1));
        }
        return m;
    }();
    return texts;
}

/// Under voiced menus a clip stands for the text shown with it: it must say that text
/// or words of it (a text may go on with details such as a position).
void expectclipssaytheirtext(const std::string& printed, const std::string& where) {
    std::istringstream in(printed);
    std::string clip;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("sound ", 0) == 0) {
            std::istringstream l(line.substr(6));
            int slot;
            l >> slot >> clip;
            continue;
        }
        if (line.rfind("say 2 ", 0) == 0 && !clip.empty()) {
            auto it = cliptexts().find(clip);
            if (it != cliptexts().end()) {
                EXPECT_NE((" " + words(line.substr(6)) + " ").find(" " + it->second + " "), std::string::npos)
                    << where << ": the clip " << clip << " says \"" << it->second << "\" for \"" << line.substr(6) << "\"";
            }
        }
        clip.clear();
    }
}

void walk(const std::vector<Scene>& scenes) {
    twtest::ProgramFolder folder;
    for (const Scene& s : scenes)
        for (int menuvoice : {0, 2})
            for (int pos = 0; pos <= s.count; ++pos)
                for (int key : forwarded)
                    for (int mask : {0, 1, 2}) {
                        if (s.silentonpurpose(pos, key, mask)) continue;
                        bool heard = false;
                        std::string said = press(folder, s, menuvoice, pos, key, mask, heard);
                        if (menuvoice == 0)
                            expectclipssaytheirtext(said, std::string(s.name) + ", position " + std::to_string(pos) +
                                                              ", key " + std::to_string(key));
                        EXPECT_TRUE(heard) << s.name << ", menu voice " << menuvoice << ", position " << pos << ", key "
                                           << key << " mask " << mask << " was silent:\n"
                                           << said;
                    }
}

} // namespace

TEST(SilentKeys, FixedMenusAnswerEveryKey) {
    auto menu = [](int k, double mode = 0) {
        return [k, mode](Client& c) {
            c.menunum = k;
            c.menumode = mode;
        };
    };
    std::vector<Scene> scenes = {
        {"main menu, no game", 5, menu(1)},
        {"main menu, a game", 5, [](Client& c) { newgame(c); c.menunum = 1; }},
        {"setup, no nickname", 4, menu(2)},
        {"setup, all chosen", 4, [](Client& c) { newgame(c); c.world.plots = 0; c.nickname = "Mira"; c.menunum = 2; }},
        {"about", 11, menu(3)},
        {"perks, new game, nothing chosen", 4, menu(4, 1)},
        {"perks, new game, all chosen", 4, [](Client& c) { newgame(c); c.world.plots = 0; c.menunum = 4; c.menumode = 1; }},
        {"perks, online setup", 4, menu(4, 2)},
        {"perks, online change", 4, [](Client& c) { newgame(c); c.menunum = 4; c.menumode = 0; }},
        // Ctrl+Enter accepts the agreement like Shift+Enter: "Agreement accepted." is said.
        {"multiplayer, not agreed", 2, menu(5, 1)},
        {"multiplayer, agreed", 2, [](Client& c) { c.settings.agreed = 1; c.menunum = 5; c.menumode = 1; }},
        {"story", 4, menu(6)},
        {"an online menu offline", 1, [](Client& c) { newgame(c); c.menunum = 19; }},
    };
    walk(scenes);
}

TEST(SilentKeys, ListMenusAnswerEveryKey) {
    // Opened the way the grid opens them, on a fresh plot (the cursor on the storehouse).
    auto grid = [](int key, int mask) {
        return [key, mask](Client& c) {
            newgame(c);
            c.Form_KeyDown(key, mask);
        };
    };
    std::vector<Scene> scenes = {
        {"available jobs", 3, grid(13, 0)},
        {"all jobs", 3, grid(32, 0)},
        {"quests (none)", 1, grid(81, 0)},
        {"ongoing jobs (none)", 1, grid(84, 0)},
        {"inventory", 3, grid(73, 0)},
        {"energy", 2, grid(86, 1)},
        {"interest: buildings", 1, grid(66, 0)},
    };
    walk(scenes);
}
