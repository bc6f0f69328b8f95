#include "fixture.h"
#include "presentation/settings.h"
#include "ui/keytexts.h"

#include <tuple>

#include <gtest/gtest.h>

using namespace tw;
using tw::testing::ProgramFolder;
using tw::testing::ScriptedClient;

TEST(Progress, WritesTenLinesWithSignPlaceAndCrLf) {
    Settings s;
    s.accountname = "Mira";
    s.speechmode = 1;
    EXPECT_EQ(writeprogress(s, "2.7c"), " 1\r\n 2\r\n\r\nMira\r\n 2\r\n 0\r\n 0\r\n 85\r\n 1\r\n 0\r\n");
    s.agreed = 1;
    s.musicvol = 100;
    EXPECT_EQ(writeprogress(s, "2.7c"), " 1\r\n 2\r\n\r\nMira\r\n 2\r\n2.7c\r\n 0\r\n 100\r\n 1\r\n 0\r\n");
}

TEST(Progress, RoundTripsEverySetting) {
    Settings s;
    s.speechmode = 2;
    s.sapirate = 7;
    s.accountname = "  name with blanks ";
    s.graphics = 0;
    s.agreed = 1;
    s.menuvoice = 2;
    s.musicvol = 1;
    s.chatchannel = 99;
    s.radiomode = 5;
    Settings back;
    std::vector<std::string> problems;
    readprogress(writeprogress(s, "2.7c"), "2.7c", back, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(back.speechmode, 2);
    EXPECT_EQ(back.sapirate, 7);
    EXPECT_EQ(back.accountname, "  name with blanks ");
    EXPECT_EQ(back.graphics, 0);
    EXPECT_EQ(back.agreed, 1);
    EXPECT_EQ(back.menuvoice, 2);
    EXPECT_EQ(back.musicvol, 1);
    EXPECT_EQ(back.chatchannel, 99);
    EXPECT_EQ(back.radiomode, 5);
}

TEST(Progress, ReadsOldShortForeignAndBrokenFiles) {
    struct Case {
        const char* name;
        const char* text;
        int speechmode, sapirate, graphics, agreed, musicvol, chatchannel;
        size_t problems;
    };
    for (auto c : {
             // An old file of three lines sets the route and the rate only.
             Case{"three lines", " 1\r\n 5\r\n\r\n", 1, 5, 2, 0, 85, 1, 0},
             // Another version's agreement does not count; Unix line ends read the same.
             Case{"foreign agreement", " 0\n 2\n\nbob\n 1\n2.6\n 0\n 50\n 3\n 0\n", 0, 2, 1, 0, 50, 3, 0},
             // The reader takes the integer part and ignores blanks around it.
             Case{"fractions and blanks", "  0.9 \r\n 3.7\r\n", 0, 3, 2, 0, 85, 1, 0},
             // Junk and out-of-range values keep their defaults and are reported.
             Case{"junk", "x\r\n 99\r\n\r\n\r\nlots\r\n 0\r\n 0\r\n 500\r\n 1\r\n 0\r\n", 0, 2, 2, 0, 85, 1, 4},
             Case{"empty file", "", 0, 2, 2, 0, 85, 1, 0},
         }) {
        Settings s;
        std::vector<std::string> problems;
        readprogress(c.text, "2.7c", s, problems);
        EXPECT_EQ(s.speechmode, c.speechmode) << c.name;
        EXPECT_EQ(s.sapirate, c.sapirate) << c.name;
        EXPECT_EQ(s.graphics, c.graphics) << c.name;
        EXPECT_EQ(s.agreed, c.agreed) << c.name;
        EXPECT_EQ(s.musicvol, c.musicvol) << c.name;
        EXPECT_EQ(s.chatchannel, c.chatchannel) << c.name;
        EXPECT_EQ(problems.size(), c.problems) << c.name;
    }
}

TEST(Progress, SaveprogressReplacesTheFileWhole) {
    ProgramFolder folder;
    ScriptedClient sc(folder, "");
    sc.client.settings.musicvol = 40;
    sc.client.saveprogress();
    EXPECT_EQ(folder.read("progress.ini"), " 0\r\n 2\r\n\r\n\r\n 2\r\n 0\r\n 0\r\n 40\r\n 1\r\n 0\r\n");
    EXPECT_FALSE(folder.exists("progress.ini.tmp"));
}

TEST(Progress, UnwritableFileKeepsTheOldOneAndLogs) {
    ProgramFolder folder;
    folder.write("progress.ini", "old");
    // A folder in the way of the temporary file makes the write fail, even for root.
    std::filesystem::create_directories(folder.path + "/progress.ini.tmp/x");
    ScriptedClient sc(folder, "");
    sc.client.saveprogress();
    EXPECT_EQ(folder.read("progress.ini"), "old");
    EXPECT_NE(sc.out.str().find("log progress.ini could not be written"), std::string::npos);
}

TEST(Volumes, ReadsWhatItWritesAndKeepsBadValuesOut) {
    Volumes v{35, 1};
    Volumes back;
    std::vector<std::string> problems;
    readvolumes(writevolumes(v), back, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(back.sounds, 35);
    EXPECT_EQ(back.voice, 1);

    struct Case {
        const char* text;
        int sounds, voice;
        size_t problems;
    };
    for (auto c : {Case{"", 100, 100, 0}, Case{"voice=40\r\n", 100, 40, 0},
                   // Lines of other names are for later settings; blanks around a value are fine.
                   Case{"# a comment\nlater=7\nsounds= 60 \n", 60, 100, 0},
                   Case{"sounds=0\nvoice=101\n", 100, 100, 2}, Case{"sounds=abc\nvoice=50.5\n", 100, 100, 2},
                   Case{"sounds\nvoice=\n", 100, 100, 1}}) {
        Volumes r;
        std::vector<std::string> p;
        readvolumes(c.text, r, p);
        EXPECT_EQ(r.sounds, c.sounds) << c.text;
        EXPECT_EQ(r.voice, c.voice) << c.text;
        EXPECT_EQ(p.size(), c.problems) << c.text;
    }
}

// Ctrl+PageUp/PageDown step the sound effects' volume and Alt+PageUp/PageDown the
// voice's, by 5 within 1..100 as the music's; each is said, handed to the platform and
// kept in volumes.ini, and a new start applies them. progress.ini does not change.
TEST(Volumes, KeysChangeSayAndKeepTheVolumes) {
    ProgramFolder folder;
    {
        ScriptedClient sc(folder, "key 32 0\nkey 34 2\nkey 34 2\nkey 33 2\nkey 34 4\nkey 33 4\nkey 33 4\n");
        sc.client.run();
        std::string out = sc.out.str();
        for (const char* line : {"soundvolume -500\nsay 0 Sound volume 90%.\n", "soundvolume -250\nsay 0 Sound volume 95%.\n",
                                 "voicevolume -250\nsay 0 Voice volume 95%.\n", "voicevolume 0\nsay 0 Voice volume 100%.\n"})
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        EXPECT_EQ(out.find("musicvolume"), std::string::npos) << out;
        EXPECT_FALSE(folder.exists("progress.ini"));
    }
    EXPECT_NE(folder.read("volumes.ini").find("\nsounds=95\nvoice=100\n"), std::string::npos) << folder.read("volumes.ini");

    folder.write("volumes.ini", "sounds=20\nvoice=50\n");
    ScriptedClient again(folder, "");
    again.client.run();
    EXPECT_EQ(again.client.volumes.sounds, 20);
    EXPECT_NE(again.out.str().find("soundvolume -4000\nvoicevolume -2500\n"), std::string::npos) << again.out.str();
    // Down at 1 stays at 1, up at 100 stays at 100.
    for (auto [from, up, want] : {std::tuple{1, false, 1}, std::tuple{100, true, 100}, std::tuple{3, false, 1}})
        EXPECT_EQ(stepmusicvol(from, up), want);
}
