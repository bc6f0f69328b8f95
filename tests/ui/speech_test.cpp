// Every speech route speaks: the routes through the window title also use the player's
// own voice, from a key or from the settings file.

#include "play.h"

#include <fstream>

using namespace tw;
using twtest::Play;

namespace {

TEST_F(Play, TheTitleRoutesSpeakAsWellAsSettingTheTitle) {
    start();
    c->openmenu(1);
    // Tab from the system voice to the first title route, then a menu item.
    key(9);
    ASSERT_EQ(c->settings.speechmode, 1);
    for (int route : {1, 2}) {
        c->settings.speechmode = route;
        std::string p = key(40);
        EXPECT_TRUE(has(p, "title " + c->lastsaid)) << route << p;
        EXPECT_TRUE(has(p, "voice " + c->lastsaid)) << route << p;
        // Ctrl cuts the voice off here too.
        EXPECT_TRUE(has(key(17), "voice ")) << route;
    }
}

TEST_F(Play, ASettingsFileWithATitleRouteStartsASpeakingGame) {
    for (int route : {1, 2}) {
        std::ofstream(folder.path / "progress.ini") << " " << route << "\r\n 2\r\n\r\n\r\n 2\r\n 0\r\n 2\r\n";
        start();
        ASSERT_EQ(c->settings.speechmode, route);
        c->openmenu(1);
        EXPECT_TRUE(has(key(40), "voice Multiplayer game")) << route;
    }
}

} // namespace
