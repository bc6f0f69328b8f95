// The key handler and the fixed menus, driven in-process: the state is set up directly,
// keys are pressed, and what the program printed is read back.

#include "play.h"

using namespace tw;
using twtest::Play;

namespace {

TEST_F(Play, MenuFrameworkMovesWrapsAndConfirms) {
    start();
    c->openmenu(1);
    // Up on a fresh menu lands on the last item with both sounds.
    std::string p = key(38);
    EXPECT_TRUE(has(p, "sound 2 sounds/menu/arrowV.wav 0 0"));
    EXPECT_NE(p.find("wrapV.wav"), std::string::npos);
    EXPECT_EQ(c->menupos, 5);
    // Ctrl+Enter plays no Enter sound but still acts (here: it would exit), so try it on
    // item 2, New game, which opens the perks menu.
    c->menupos = 2;
    p = key(13, 2);
    EXPECT_EQ(p.find("enter.wav"), std::string::npos);
    EXPECT_EQ(c->menunum, 4);
    // menus(-1, -1) on a freshly opened menu speaks its last item.
    c->openmenu(6);
    mark = out.str().size();
    c->menus(-1, -1);
    EXPECT_TRUE(has(out.str().substr(mark), "voice Stage 4, conclusion"));
}

TEST_F(Play, WaitingForTheServerSwallowsAllButGlobalKeys) {
    start();
    newgame();
    c->menunum = Ui::menuwaiting;
    // Enter still makes its sound (the menu routine plays it before any block).
    for (int k : {37, 38, 13, 27, 8, 32, 73, 90}) {
        EXPECT_EQ(key(k), k == 13 ? "sound 2 sounds/menu/enter.wav 0 0\n" : "") << k;
        EXPECT_EQ(c->menunum, Ui::menuwaiting);
    }
    EXPECT_TRUE(has(key(35), "voice Voiced menus")); // a setting key still works
}

TEST_F(Play, SetupMenuNicknameRefusalsKeepTheOldName) {
    start("answer ab\nanswer Mira\nanswer a_b\n");
    c->settings.speechmode = 1; // a screen reader: the prompt is not spoken, the box is read
    c->menunum = 2;
    c->menupos = 4;
    EXPECT_TRUE(has(key(13), "title Cancel and return to the main menu.")); // no nickname: only the text
    EXPECT_EQ(c->menunum, 2);
    c->menupos = 1;
    std::string p = key(13);
    EXPECT_EQ(p.find("say 1 Enter the nickname"), std::string::npos);
    EXPECT_NE(p.find("inputbox Enter the nickname"), std::string::npos);
    EXPECT_TRUE(has(p, "title Nicknames must be between 3 and 12 characters long."));
    EXPECT_EQ(c->nickname, "");
    EXPECT_TRUE(has(key(13), "title Nickname set to Mira."));
    EXPECT_TRUE(has(key(13), "title Nicknames may not contain an underscore."));
    EXPECT_EQ(c->nickname, "Mira");
    // Save refuses until the perks and fault are chosen, then asks for Shift, then waits.
    c->menupos = 3;
    EXPECT_TRUE(has(key(13), "title You must set your perks and fault before continuing."));
    c->world.perk1[1] = 1;
    c->world.perk2[1] = 2;
    c->world.fault[1] = 3;
    EXPECT_TRUE(has(key(13), "title Hold shift and press enter to confirm saving these settings."));
    key(13, 1);
    EXPECT_EQ(c->menunum, Ui::menuwaiting);
}

TEST_F(Play, StoryChapterEndsOnEnterAndTheMenuMusicReturns) {
    // The recording plays; two ticks pass, then Enter ends the wait at once.
    start("tick 2\nkey 13 0\n");
    c->menunum = 6;
    c->menupos = 2;
    std::string p = key(13);
    EXPECT_NE(p.find("music sounds/menu/story2.mp3 0"), std::string::npos);
    EXPECT_NE(p.find("stop 0"), std::string::npos);
    EXPECT_NE(p.find("music sounds/Music/menu.mp3"), std::string::npos);
    EXPECT_EQ(c->waitcount, 0);
    // Escape goes back to the main menu on the item that opened the story menu, and
    // says it.
    p = key(27);
    EXPECT_EQ(c->menunum, 1);
    EXPECT_EQ(c->menupos, 2);
    EXPECT_NE(last(p, "voice "), "") << p;
}

TEST_F(Play, EnterOnTheGrid) {
    start();
    newgame();
    auto& w = c->world;
    w.curx = 5;
    w.cury = 5;
    // Goblins to the right and below: the sound comes from the right, no list opens.
    tile(6, 5) = TileCode::whole(15);
    tile(5, 6) = TileCode::whole(15);
    std::string p = key(13);
    EXPECT_NE(p.find("sounds/terrain/goblins.wav -250 1000"), std::string::npos);
    EXPECT_TRUE(has(p, "voice Goblins are nearby."));
    EXPECT_EQ(c->menunum, 0);
    // Standing on goblins: the jobs are listed without the goblin test.
    w.curx = 6;
    p = key(13);
    EXPECT_EQ(p.find("goblins.wav"), std::string::npos);
    EXPECT_EQ(c->menunum, 10);
    // A running task on the tile opens the ongoing jobs on it, even beside goblins.
    c->menunum = 0;
    w.curx = 5;
    w.growtasks(2);
    w.tasks = 2;
    w.taskjob[2] = 1;
    w.taskplot[2] = 1;
    w.taskx[2] = 5;
    w.tasky[2] = 5;
    w.tasklayer[2] = 1;
    w.tasktime[2] = 30;
    p = key(13);
    EXPECT_EQ(c->menunum, 12);
    EXPECT_EQ(c->menupos, 1);
    EXPECT_NE(p.find("sounds/menu/jobs.wav"), std::string::npos);
}

TEST_F(Play, UndergroundViewAndHome) {
    start();
    newgame();
    auto& w = c->world;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y)
            if (tile(x, y) == TileCode::whole(5)) tile(x, y) = TileCode::whole(0);
    EXPECT_TRUE(has(key(40, 1), "voice You need a mine before you can view underground."));
    EXPECT_EQ(w.curlayer, 1);
    tile(2, 2) = TileCode::whole(5);
    w.dirt[1][3][7] = TileCode::whole(2);
    w.dirt[1][8][4] = TileCode::whole(2); // the last match in column order wins
    std::string p = key(40, 1);
    EXPECT_EQ(w.curlayer, 2);
    EXPECT_NE(p.find("voice Underground view.  "), std::string::npos);
    EXPECT_NE(p.find("music sounds/Music/underground.mp3"), std::string::npos);
    key(192);
    EXPECT_EQ(w.curx, 8);
    EXPECT_EQ(w.cury, 4);
    // Shift+Down underground changes nothing but still announces the view.
    EXPECT_NE(key(40, 1).find("voice Underground view.  H 4 "), std::string::npos);
}

TEST_F(Play, GridEdgesDigitsAndReports) {
    start();
    newgame();
    auto& w = c->world;
    w.curx = 1;
    w.cury = 3;
    std::string p = key(37);
    EXPECT_NE(p.find("sounds/terrain/border.wav 0 0"), std::string::npos);
    EXPECT_EQ(p.find("say"), std::string::npos); // only the border sound
    EXPECT_EQ(w.curx, 1);
    key(53, 1);
    EXPECT_EQ(w.cury, 5);
    key(48, 1);
    EXPECT_EQ(w.cury, 10);
    key(48);
    EXPECT_EQ(w.curx, 10);
    key(53, 2);
    EXPECT_EQ(w.curx, 10);
    w.workers[1] = 5;
    w.freeworkers[1] = 7;
    EXPECT_TRUE(has(key(88), "voice 5 available workers."));
    EXPECT_EQ(w.freeworkers[1], 5); // stored corrected
    EXPECT_TRUE(has(key(80), "voice You only have 1 plot of land."));
}

TEST_F(Play, CheatCodesGiveTheirGifts) {
    start("answer lumberjack\nanswer Treasure\nanswer nothing\n");
    newgame();
    double coins = c->world.coins[1];
    EXPECT_TRUE(has(key(192, 1), "voice 2 stone axes given"));
    EXPECT_TRUE(has(key(8, 1), "voice 100 coins given"));
    EXPECT_EQ(c->world.coins[1], coins + 100);
    std::string p = key(192, 1);
    EXPECT_EQ(p.find("given"), std::string::npos);
}

TEST_F(Play, ChatNeedsTheServer) {
    start();
    newgame();
    EXPECT_TRUE(has(key(191), "voice You can not chat yet.  You are not connected to the server."));
}

TEST_F(Play, TypeToSearchFiltersAndBackspaceRestores) {
    start();
    newgame();
    key(32); // all jobs
    ASSERT_EQ(c->menunum, 11);
    size_t all = c->List7.size();
    ASSERT_GT(all, 0u);
    std::string p = key(67);
    p += key(79);
    EXPECT_NE(p.find("SearchYes.wav"), std::string::npos);
    EXPECT_EQ(c->menusearch, "CO");
    EXPECT_LT(c->List7.size(), all);
    for (auto& e : c->List7) {
        std::string name = c->world.job[size_t(std::stoi(e))];
        for (auto& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(name.find("CO"), std::string::npos) << name;
    }
    p = key(81);
    p += key(81);
    p += key(81);
    EXPECT_NE(p.find("SearchNo.wav"), std::string::npos);
    EXPECT_TRUE(c->List7.empty());
    p = key(8);
    EXPECT_NE(p.find("tock.wav"), std::string::npos);
    EXPECT_EQ(c->List7.size(), all);
    EXPECT_EQ(c->menusearch, "");
}

} // namespace

namespace {

TEST_F(Play, AboutTopicsReadTheirPiecesFromTheTextsFolder) {
    std::filesystem::create_directories(folder.path / "texts");
    for (const char* f : {"about9.txt", "about10.txt"})
        std::filesystem::copy_file(std::filesystem::path(TW_SOURCE_DIR) / "assets" / "texts" / f, folder.path / "texts" / f);
    start();
    c->menunum = 3;
    auto story = [&](int topic) {
        c->menupos = topic;
        std::string p = key(13);
        c->hidestory();
        size_t at = p.find("story ");
        return at == std::string::npos ? std::string() : p.substr(at, p.find('\n', at) - at);
    };
    auto breaks = [](const std::string& s) {
        size_t n = 0;
        for (size_t at = s.find("\\n\\n"); at != std::string::npos; at = s.find("\\n\\n", at + 4)) ++n;
        return n;
    };
    std::string nine = story(9), ten = story(10);
    EXPECT_EQ(nine.rfind("story To players who have not played through Tidewrack 1", 0), 0u);
    EXPECT_EQ(breaks(nine), 2u); // two pieces, each followed by two line breaks
    EXPECT_EQ(ten.rfind("story Tidewrack 1 ends with the following story (spoiler alert)...\\n\\n", 0), 0u);
    EXPECT_EQ(breaks(ten), 16u); // seventeen pieces, the last without line breaks
    EXPECT_NE(ten.substr(ten.size() - 4), "\\n\\n");
    // A topic without its file shows its first sentence.
    EXPECT_EQ(story(1), "story Tidewrack 2 is primarilly about managing plots of land where you complete tasks to collect "
                        "resources.\\n\\n");
}

} // namespace
