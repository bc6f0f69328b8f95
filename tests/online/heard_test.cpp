// What the player hears of the server's own lines and of a story it starts: the radio
// filter never silences the server, and a story tells how to skip it and puts its words
// on the braille display.

#include "../shell/fixture.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::testing::ProgramFolder;

namespace {

struct Heard : ::testing::Test {
    ProgramFolder folder;
    std::ostringstream out;
    std::unique_ptr<HeadlessPlatform> platform;
    std::unique_ptr<Client> client;
    size_t mark = 0;
    void start(const std::string& script = "") {
        platform = std::make_unique<HeadlessPlatform>(script, folder.path, out);
        client = std::make_unique<Client>(*platform, folder.path);
        client->sapiok = 1;
        client->world.connected = 2;
        client->world.growplots(1);
        client->world.growplayers(1);
        client->world.plots = 1;
    }
    std::string arrive(const std::string& data) {
        mark = out.str().size();
        client->online.Winsock1_DataArrival(data);
        return out.str().substr(mark);
    }
    static bool has(const std::string& printed, const std::string& line) {
        return ("\n" + printed).find("\n" + line + "\n") != std::string::npos;
    }
};

} // namespace

TEST_F(Heard, TheServersOwnLinesAreSpokenWhateverTheRadioFilter) {
    start();
    for (int radio = 0; radio <= 5; ++radio) {
        client->settings.radiomode = radio;
        std::string p = arrive("*SSAYS3*Anna earned the title Farmhand.\r\n");
        EXPECT_TRUE(has(p, "voice The server says.  Anna earned the title Farmhand.")) << radio << "\n" << p;
    }
    // The filter still holds back players' chat.
    client->settings.radiomode = 4; // whispers only
    client->settings.chatchannel = 1;
    std::string p = arrive("*SAY*Bob\r1\rhello all\r\n");
    EXPECT_EQ(p.find("voice Bob says."), std::string::npos) << p;
    EXPECT_EQ(client->chatlog[1], "Bob says.  hello all");
}

TEST_F(Heard, AStoryTellsThatSpaceSkipsItAndShowsItsWordsInBraille) {
    folder.write("texts/story2.txt", "The river rose.\r\n\r\nThe village moved\r\nuphill.\r\n");
    start("key 32 0\n");
    std::string p = arrive("*STORY*2\r\n");
    size_t hint = p.find("voice Press Space to skip the story.\n");
    size_t stop = p.find("stop 0\n");
    ASSERT_NE(hint, std::string::npos) << p;
    EXPECT_LT(hint, stop) << "told before the story begins:\n" << p;
    EXPECT_TRUE(has(p, "braille The river rose.  The village moved uphill.")) << p;
    EXPECT_EQ(client->waitcount, 0) << "Space ended it";
}
