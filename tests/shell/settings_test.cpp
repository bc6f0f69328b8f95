#include "fixture.h"
#include "presentation/settings.h"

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
