// Every speech route speaks: the routes through the window title also use the player's
// own voice, from a key or from the settings file.

#include "play.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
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

TEST_F(Play, UnderVoicedMenusAMissingClipIsSpokenAndItsFolderLoggedOnce) {
    // A sounds folder that has the multiplayer item's clip and the arrow sounds, and no
    // other menu clip.
    fs::path sounds = folder.path / "sounds";
    if (fs::is_symlink(sounds)) fs::remove(sounds);
    else fs::remove_all(sounds);
    fs::create_directories(sounds / "menu");
    for (const char* f : {"MMulti.wav", "arrowV.wav", "wrapV.wav"}) std::ofstream(sounds / "menu" / f).put('\0');
    start();
    c->settings.menuvoice = 0;
    c->openmenu(1);
    std::string p = key(40);
    EXPECT_TRUE(has(p, "sound 3 sounds/menu/MMulti.wav 0 0")) << p;
    EXPECT_EQ(last(p, "voice "), "") << "a clip that plays is not also spoken: " << p;
    EXPECT_TRUE(has(key(40), "voice New game"));
    EXPECT_TRUE(has(key(40), "voice About the game"));
    EXPECT_TRUE(has(key(38), "voice New game"));
    p = key(38);
    EXPECT_EQ(last(p, "voice "), "") << "back on the item with a clip: " << p;
    EXPECT_TRUE(has(key(38), "voice Exit the game"));

    std::ifstream in(folder.path / "debuglog.txt");
    std::string log((std::istreambuf_iterator<char>(in)), {});
    size_t first = log.find("The recorded menu clips are missing from " + (folder.path / "sounds/menu").string());
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("The recorded menu clips", first + 1), std::string::npos) << "logged more than once:\n" << log;
    EXPECT_EQ(log.find("Msingle"), std::string::npos) << "no line for each clip:\n" << log;
    // Another missing sound is named once, not at every key that plays it.
    size_t arrow = log.find("File is missing: ");
    ASSERT_NE(arrow, std::string::npos) << log;
    std::string line = log.substr(arrow, log.find('\n', arrow) - arrow);
    EXPECT_EQ(log.find(line, arrow + 1), std::string::npos) << log;
}

TEST_F(Play, TheHistoryAndTheChatLogSpeakWhenEmptyAndSoundTheirEnds) {
    start();
    auto edged = [&](const std::string& p) { return p.find("sounds/terrain/border.wav") != std::string::npos; };
    EXPECT_TRUE(has(key(221), "voice No messages yet."));
    EXPECT_TRUE(has(key(219), "voice No messages yet."));
    c->intoreview("First.");
    c->intoreview("Second.");
    EXPECT_TRUE(has(key(221), "voice Rev 1, Second."));
    EXPECT_TRUE(has(key(221), "voice Rev 2, First."));
    std::string p = key(221); // the oldest: the edge, not the same entry again
    EXPECT_TRUE(edged(p)) << p;
    EXPECT_EQ(last(p, "voice "), "") << p;
    EXPECT_TRUE(has(key(219), "voice Rev 1, Second."));
    p = key(219); // out of the history at the newest end
    EXPECT_TRUE(edged(p)) << p;
    EXPECT_TRUE(edged(key(219)));

    // The chat log: Shift with comma and period.
    EXPECT_TRUE(has(key(188, 1), "voice No chat yet."));
    c->chatlog.assign(31, "");
    c->chatlog[1] = "Bob says.  newest";
    c->chatlog[2] = "Anna says.  older";
    EXPECT_TRUE(has(key(190, 1), "voice Bob says.  newest"));
    EXPECT_TRUE(has(key(190, 1), "voice Anna says.  older"));
    p = key(190, 1);
    EXPECT_TRUE(edged(p)) << p;
    EXPECT_EQ(last(p, "voice "), "") << p;
    EXPECT_TRUE(has(key(188, 1), "voice Bob says.  newest"));
    p = key(188, 1);
    EXPECT_TRUE(edged(p)) << p;
    EXPECT_EQ(last(p, "voice "), "") << p;
}
