/*
 * Tests the client's sound, music, speech and input-box paths on the headless platform by reading
 * the lines it prints and the debuglog.txt it writes in a temporary program folder. Each test
 * makes a ProgramFolder holding empty default sound files and a ScriptedClient whose script
 * supplies keys and prepared answers. The printed forms checked are "sound slot file volume pan",
 * "music file dB", "say mode text", "voice", "title", "log", "msgbox", "inputbox" and "hold".
 */
#include "fixture.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::testing::ProgramFolder;
using tw::testing::ScriptedClient;

namespace {
// Keeps the lines that start with the prefix: rfind at position 0 finds only a match at the start.
std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> r;
    for (auto& l : lines)
        if (l.rfind(prefix, 0) == 0) r.push_back(l);
    return r;
}
} // namespace

TEST(Sound, RotationSkipsSlotsZeroAndOne) {
    ProgramFolder folder;
    ScriptedClient sc(folder, "");
    // 49 plays use slots 2 through 49 (48 slots), and the 49th play wraps back to slot 2.
    for (int i = 0; i < 49; ++i) sc.client.playsound("/sounds/menu/pmenu.wav");
    auto plays = matching(sc.lines(), "sound ");
    ASSERT_EQ(plays.size(), 49u);
    EXPECT_EQ(plays[0], "sound 2 sounds/menu/pmenu.wav 0 0");
    EXPECT_EQ(plays[47], "sound 49 sounds/menu/pmenu.wav 0 0");
    EXPECT_EQ(plays[48], "sound 2 sounds/menu/pmenu.wav 0 0");
}

TEST(Sound, MissingFilesFinishFallbackAndBackslashes) {
    ProgramFolder folder;
    ScriptedClient sc(folder, "");
    auto& c = sc.client;
    // A missing file under the finish folder is played as finish/general.wav with no log line,
    // whatever the separators or letter case.
    c.makesound(folder.path + "\\sounds\\FINISH\\nosuch.wav", 0, 0, 0, -1);
    c.makesound(folder.path + "/sounds/finish/nosuch.wav", 0, 0, 0, -1);
    // A missing file elsewhere is logged and not played, and it takes no slot: the next play uses
    // slot 4.
    c.makesound(folder.path + "/sounds/menu/nosuch.wav", 0, 0, 0, -1);
    // Both separators and any letter case find the file on disk.
    c.makesound(folder.path + "\\Sounds\\MENU\\PMenu.wav", 0, 0, 0, -1);
    auto lines = sc.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "sound 2 sounds/finish/general.wav 0 0");
    EXPECT_EQ(lines[1], "sound 3 sounds/finish/general.wav 0 0");
    EXPECT_EQ(lines[2], "log File is missing: " + folder.path + "/sounds/menu/nosuch.wav");
    EXPECT_EQ(lines[3], "sound 4 sounds/menu/pmenu.wav 0 0");
    EXPECT_NE(folder.read("debuglog.txt").find("File is missing: "), std::string::npos);
}

TEST(Sound, VolumeAndPanOutOfRangeAreIgnored) {
    ProgramFolder folder;
    ScriptedClient sc(folder, "");
    auto& c = sc.client;
    std::string f = folder.path + "/sounds/menu/pmenu.wav";
    // Accepted ranges, judged by the output: volume -5000..0 and pan -10000..10000, both ends
    // included. A call with a value outside them plays at 0 0.
    c.makesound(f, -250, -1000, 0, -1);
    c.makesound(f, 1, 10001, 0, -1);
    c.makesound(f, -5001, -10001, 0, -1);
    c.makesound(f, -5000, 10000, 0, -1);
    // The last argument 0 picks slot 0; the calls above pass -1 to take the next rotating slot.
    c.makesound(f, -0.004, 0, 0, 0); // rounds to 0; an explicit slot
    auto plays = matching(sc.lines(), "sound ");
    EXPECT_EQ(plays, (std::vector<std::string>{
                         "sound 2 sounds/menu/pmenu.wav -250 -1000", "sound 3 sounds/menu/pmenu.wav 0 0",
                         "sound 4 sounds/menu/pmenu.wav 0 0", "sound 5 sounds/menu/pmenu.wav -5000 10000",
                         "sound 0 sounds/menu/pmenu.wav 0 0"}));
}

TEST(Music, VolumeConversion) {
    struct Case { int percent, db; };
    // The decibels are (percent − 100) × 50 with the percent held to 0..100. For example, 85 gives
    // −15 × 50 = −750, −7 counts as 0 and gives −5000, and 150 counts as 100 and gives 0.
    for (auto c : {Case{100, 0}, Case{85, -750}, Case{1, -4950}, Case{0, -5000}, Case{-7, -5000}, Case{150, 0}})
        EXPECT_EQ(Presenter::musicdb(c.percent), c.db) << c.percent;
}

TEST(Music, NewsongKeepsThePieceAndRefusesWhatIsNotMp3) {
    ProgramFolder folder;
    ScriptedClient sc(folder, "");
    auto& c = sc.client;
    // -1 uses the music volume from settings; the resulting −750 matches 85%.
    c.newsong("menu.mp3", -1);
    c.newsong("menu.mp3", -1); // already playing: nothing happens
    // The path resolves to sounds/menu/title.mp3, and 100% gives 0 dB.
    c.newsong("/../menu/title.mp3", 100);
    c.newsong("menu.wav", -1); // stops the music, plays nothing
    EXPECT_TRUE(c.trackfile[0].empty());
    // A missing piece prints nothing, and it does not count as already playing.
    c.newsong("nosuch.mp3", -1);
    // 40% gives (40 − 100) × 50 = −3000.
    c.newsong("menu.mp3", 40); // asked for again after a failure: it plays
    EXPECT_EQ(sc.lines(), (std::vector<std::string>{"music sounds/Music/menu.mp3 -750",
                                                    "music sounds/menu/title.mp3 0",
                                                    "music sounds/Music/menu.mp3 -3000"}));
}

TEST(Speech, RoutesVoicedMenusAndTitleRepeats) {
    ProgramFolder folder;
    ScriptedClient sc(folder, "");
    auto& c = sc.client;
    c.sapiok = 1;
    // Mode 2 with voiced menus off prints only the say line.
    c.sayit("Main menu", 2); // voiced menus: shown, not spoken
    c.settings.menuvoice = 1;
    c.sayit("Main menu", 2);
    c.settings.menuvoice = 0;
    // speechmode is left at its default, so this text goes to the voice.
    c.sayit("Grass", 0);
    c.settings.speechmode = 1; // the title route: a repeated text changes the title twice,
                               // and the player's own voice says it each time
    c.sayit("Grass", 1);
    // A repeat first sets the title to the text with a trailing blank, then to the text itself, so
    // the title changes even though the text is the same.
    c.sayit("Grass", 1);
    c.sapiok = 0; // no voice: the voice route writes to the title
    c.settings.speechmode = 0;
    // Without a voice, the voice route writes to the title instead.
    c.sayit("Water", 0);
    EXPECT_EQ(sc.lines(), (std::vector<std::string>{
                              "say 2 Main menu", "say 2 Main menu", "voice Main menu", "say 0 Grass", "voice Grass",
                              "say 1 Grass", "title Grass", "voice Grass", "say 1 Grass", "title Grass ", "title Grass",
                              "voice Grass", "say 0 Water", "title Water"}));
    EXPECT_EQ(c.lastsaid, "Water");
}

TEST(Speech, TranslationAppliesBeforeEverything) {
    ProgramFolder folder;
    // The first line names the language; the lines after it pair an original text with its
    // translation.
    folder.write("language.txt", "Pirate\nMain menu\nThe ship's bridge\n");
    ScriptedClient sc(folder, "");
    auto& c = sc.client;
    c.sapiok = 1;
    c.loadlanguagefile();
    c.sayit("Main menu", 0);
    // lastsaid keeps the translated text, and both say and voice use it.
    EXPECT_EQ(c.lastsaid, "The ship's bridge");
    EXPECT_EQ(sc.lines(), (std::vector<std::string>{"log Loading language file", "log Language set to Pirate",
                                                    "say 0 The ship's bridge", "voice The ship's bridge"}));
}

TEST(Events, HoldsNestAndInputBoxesEchoTyping) {
    ProgramFolder folder;
    // The first box takes a prepared answer; the second is typed into, with a
    // mistake mended by Backspace; the third is cancelled with Escape.
    ScriptedClient sc(folder, "answer Mira\nkey 72 1\nkey 73 0\nkey 88 0\nkey 8 0\nkey 13 0\nkey 65 0\nkey 27 0\n");
    auto& c = sc.client;
    EXPECT_EQ(c.inputbox("Name?", "Setup"), "Mira");
    EXPECT_EQ(c.inputbox("Again?", "Setup"), "Hi");
    EXPECT_EQ(c.inputbox("Once more?", "Setup"), "");
    c.hold(0.5);
    EXPECT_EQ(sc.lines(), (std::vector<std::string>{"inputbox Name?|Setup", "inputbox Again?|Setup", "voice H",
                                                    "voice i", "voice x", "voice x", "inputbox Once more?|Setup",
                                                    "voice a", "hold 0.5"}));
}

TEST(Sound, NoDeviceSaysWhatIsMissingAndWhyAndTheGameGoesOnWithItsVoice) {
    // The override refuses to open audio and supplies the error text that the message quotes.
    struct NoDevice : HeadlessPlatform {
        using HeadlessPlatform::HeadlessPlatform;
        bool audioopen() override { return false; }
        std::string audioerror() const override { return "No such audio device"; }
    };
    ProgramFolder folder;
    std::ostringstream out;
    // Enter dismisses the message box; key 40 follows on the menu.
    NoDevice platform("key 13 0\nkey 40 0\n", folder.path, out);
    Client client(platform, folder.path);
    EXPECT_EQ(client.run(), 0);
    const std::string text = "No audio output could be opened (No such audio device).  The game goes on without "
                             "sound effects or music.";
    const std::string printed = out.str();
    EXPECT_NE(printed.find("msgbox " + text), std::string::npos) << printed;
    // The same text is spoken as well as shown.
    EXPECT_NE(printed.find("voice " + text), std::string::npos) << "read out for a player without a screen reader";
    EXPECT_EQ(printed.find("rigtest"), std::string::npos) << printed;
    // No title wait in silence: Enter on the message goes straight to the welcome, and
    // the menu speaks.
    EXPECT_NE(printed.find("voice Welcome to Tidewrack 2"), std::string::npos) << printed;
    EXPECT_NE(printed.find("voice Multiplayer game"), std::string::npos) << printed;
    // Nothing is played and no audio test runs, but the message still reaches debuglog.txt, which
    // has no load failures in it.
    EXPECT_EQ(printed.find("\nsound "), std::string::npos) << "nothing is played:\n" << printed;
    EXPECT_NE(folder.read("debuglog.txt").find(text), std::string::npos);
    EXPECT_EQ(folder.read("debuglog.txt").find("could not be loaded"), std::string::npos);
}
