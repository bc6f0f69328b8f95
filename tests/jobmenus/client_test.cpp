// The job and item menus on a client where a transcript cannot reach: every task slot
// busy, the online paths (the server starts the task, land actions, settling a plot),
// and the tile sound placed by the cursor.

#include "../shell/fixture.h"
#include "farm.h"
#include "ui/jobtexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace tw;
using tw::testing::ProgramFolder;

namespace {

// A client on the farm with the Available menu open on the trees at B 3, and a record
// of what it sends to the server.
struct FarmClient : Client {
    using Client::Client;
    std::vector<std::string> sent;
    void send(const std::string& message) override { sent.push_back(message); }
};

struct Farm {
    explicit Farm(const std::string& script = "")
        : folder({"sounds/menu/PNoFood.wav", "sounds/menu/enter.wav", "sounds/menu/arrowV.wav"}),
          platform(script, folder.path, out), client(platform, folder.path) {
        client.world = tw::testing::farmworld();
        client.world.curx = 2;
        client.world.cury = 3;
    }
    /// Opens Available jobs with one entry, the job named `name`, and selects it.
    void offer(const std::string& name) {
        const int n = findjob(name);
        client.menunum = 10;
        client.List2 = client.List7 = {std::to_string(n)};
        client.menupos = 1;
    }
    int findjob(const std::string& name) const {
        const auto& j = client.world.job;
        return int(std::find(j.begin(), j.end(), name) - j.begin());
    }
    std::vector<std::string> said() const {
        std::vector<std::string> r;
        std::istringstream in(out.str());
        for (std::string l; std::getline(in, l);)
            if (l.rfind("say ", 0) == 0) r.push_back(l);
        return r;
    }
    bool played(const std::string& file) const { return out.str().find("sound ") != std::string::npos &&
                                                         out.str().find(file) != std::string::npos; }
    ProgramFolder folder;
    std::ostringstream out;
    HeadlessPlatform platform;
    FarmClient client;
};

} // namespace

TEST(Startjob, EveryTaskSlotBusyRefusesGivesTheWorkerBackAndReturnsToTheGrid) {
    Farm f;
    GameState& w = f.client.world;
    w.tasks = maxtasks;
    w.growtasks(maxtasks);
    for (int s = 1; s <= maxtasks; ++s) {
        w.taskjob[size_t(s)] = 1;
        w.taskplot[size_t(s)] = 2; // elsewhere, so the tile under the cursor is free
        w.tasktime[size_t(s)] = 600;
    }
    const GameState before = w;
    f.offer("Collect sticks");
    f.client.availablejobskey(13, 0);
    EXPECT_EQ(f.said(), std::vector<std::string>{"say 0 Too many tasks are running.  Wait for one to finish."});
    EXPECT_EQ(w, before); // the worker, the energy and the items are as they were
    // Back on the grid, so the next letter is a grid key (I: the inventory).
    EXPECT_EQ(f.client.menunum, 0);
    f.client.Form_KeyDown(73, 0);
    EXPECT_EQ(f.client.menunum, 13);
}

TEST(Startjob, NoFoodEnergyRefusesWithItsClipAndReturnsToTheGrid) {
    Farm f;
    GameState& w = f.client.world;
    w.energy[1] = 0;
    const GameState before = w;
    f.offer("Collect sticks");
    f.client.availablejobskey(13, 0);
    EXPECT_EQ(f.said(), std::vector<std::string>{"say 2 Not enough food energy."});
    EXPECT_TRUE(f.played("sounds/menu/PNoFood.wav"));
    EXPECT_EQ(w, before);
    EXPECT_EQ(f.client.menunum, 0);
    f.client.Form_KeyDown(73, 0);
    EXPECT_EQ(f.client.menunum, 13);
}

TEST(Startjob, NoFreeWorkerComesBeforeTheBuildingConfirmation) {
    Farm f;
    f.client.world.freeworkers[1] = 0;
    f.client.world.curx = 4;
    f.client.world.cury = 4;
    f.offer("Construct a house");
    f.client.availablejobskey(13, 0);
    f.client.availablejobskey(13, 1);
    EXPECT_EQ(f.said(), (std::vector<std::string>{"say 0 No free workers.", "say 0 No free workers."}));
    EXPECT_EQ(f.client.world.tasks, 0);
}

TEST(Startjob, OnlineTheServerStartsTheTaskAndTheMenuSaysNothing) {
    Farm f;
    f.client.world.connected = 2;
    f.offer("Collect sticks");
    f.client.availablejobskey(13, 0);
    EXPECT_TRUE(f.said().empty());
    EXPECT_EQ(f.client.sent, std::vector<std::string>{"*TT*Collect sticks\r2\r3\r1\r"});
    EXPECT_EQ(f.client.menunum, 0);
    EXPECT_EQ(f.client.world.freeworkers[1], 2);
    EXPECT_EQ(f.client.world.energy[1], 2);
    EXPECT_EQ(f.client.world.tasks, 0);
}

TEST(Startjob, OnlineLandActionsAskTheServerForTheLands) {
    Farm f;
    GameState& w = f.client.world;
    w.connected = 2;
    w.jobs += 1;
    w.growjobs(w.jobs);
    w.job[size_t(w.jobs)] = "Send a knight to rob your rivals";
    f.client.landcount = 7;
    f.offer("Send a knight to rob your rivals");
    f.client.availablejobskey(13, 0);
    EXPECT_EQ(f.said(), std::vector<std::string>{"say 0 Surveying the surrounding lands, one moment please."});
    EXPECT_EQ(f.client.sent, std::vector<std::string>{"*LAND*0\r"});
    EXPECT_EQ(f.client.landcount, 0);
    EXPECT_EQ(f.client.landaction, 2);
    EXPECT_EQ(f.client.world.freeworkers[1], 3); // no worker goes: the Lands menu decides
}

TEST(Startjob, SettlingAPlotAsksForItsName) {
    // A name of thirteen letters is refused; then a good one is sent with the cursor.
    Farm f("answer Thirteenchars\nanswer Meadow\n");
    GameState& w = f.client.world;
    w.connected = 2;
    w.jobs += 1;
    w.growjobs(w.jobs);
    w.job[size_t(w.jobs)] = "Settle a new plot of land";
    f.offer("Settle a new plot of land");
    f.client.availablejobskey(13, 0);
    EXPECT_TRUE(f.client.sent.empty());
    EXPECT_EQ(f.client.menunum, 10);
    f.client.availablejobskey(13, 0);
    EXPECT_EQ(f.client.sent, std::vector<std::string>{"*SETTLE*Meadow\r2\r3\r1\r"});
    EXPECT_EQ(f.client.menunum, 0);
    const std::string prompt = std::string("say 1 ") + plotnameprompt;
    EXPECT_EQ(f.said(), (std::vector<std::string>{prompt, "say 0 Plot names must be between 5 and 12 characters long.",
                                                  prompt}));
    EXPECT_NE(f.out.str().find(std::string("inputbox ") + plotnameprompt + "|Choose name"), std::string::npos);
}

TEST(Startjob, OfflineTheLandAndSettlingJobsStartLikeAnyOther) {
    Farm f;
    GameState& w = f.client.world;
    w.jobs += 1;
    w.growjobs(w.jobs);
    w.job[size_t(w.jobs)] = "Settle a new plot of land";
    w.requires_[size_t(w.jobs)] = "[TIMEx1]";
    f.offer("Settle a new plot of land");
    f.client.availablejobskey(13, 0);
    EXPECT_EQ(f.said(), std::vector<std::string>{"say 0 Task started."});
    EXPECT_EQ(w.tasks, 1);
}

TEST(Playtile, PlacedByTheCursorCropsDrawOneOfFour) {
    Farm f;
    for (int d = 1; d <= 4; ++d) f.folder.write("sounds/terrain/fcrop" + std::to_string(d) + ".wav", "");
    GameState& w = f.client.world;
    // Mature wheat at H 8: louder near the bottom, right of centre.
    w.curx = 8;
    w.cury = 8;
    for (int i = 0; i < 40; ++i) f.client.playtile(1, 8, 8, 1);
    std::set<std::string> heard;
    std::istringstream in(f.out.str());
    for (std::string l; std::getline(in, l);) {
        std::istringstream ls(l);
        std::string word, slot, path;
        int vol = 1, pan = 1;
        ls >> word >> slot >> path >> vol >> pan;
        EXPECT_EQ(word, "sound") << l;
        EXPECT_EQ(std::make_pair(vol, pan), std::make_pair(-140, 450)) << l;
        heard.insert(path);
    }
    EXPECT_EQ(heard, (std::set<std::string>{"sounds/terrain/fcrop1.wav", "sounds/terrain/fcrop2.wav",
                                            "sounds/terrain/fcrop3.wav", "sounds/terrain/fcrop4.wav"}));
}

TEST(Playtile, SilentTilesPlayNothing) {
    Farm f;
    GameState& w = f.client.world;
    w.tile[1][3][3] = TileCode::of(27);
    w.dirt[1][3][4] = TileCode::of(6.1);
    f.client.playtile(1, 3, 3, 1);
    f.client.playtile(1, 3, 4, 2);
    EXPECT_EQ(f.out.str(), "");
}

TEST(Clock, WaitsHoldTheGameAndFinishedTasksSpeakBeforeTheHousingLine) {
    Farm f;
    GameState& w = f.client.world;
    w.tasks = 1;
    w.growtasks(1);
    w.taskjob[1] = f.findjob("Collect sticks");
    w.taskplot[1] = 1;
    w.taskx[1] = 2;
    w.tasky[1] = 3;
    w.tasklayer[1] = 1;
    w.tasktime[1] = 2;
    w.freeworkers[1] = 2;
    // A skippable wait counting down: the game's clock does not run.
    f.client.waitcount = 2;
    f.client.Timer1_Timer();
    EXPECT_EQ(w.tasktime[1], 2);
    f.client.waitcount = 0;
    // One more person than the houses hold: the task's result first, then the kingdom.
    w.workers[1] = 5;
    f.client.Timer1_Timer();
    EXPECT_TRUE(f.said().empty());
    f.client.Timer1_Timer();
    const auto said = f.said();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].rfind("say 0 B 3.  Sticks have been collected.  You have gained ", 0), 0u) << said[0];
    EXPECT_EQ(said[1], "say 0 Your land can not support more humans without more housing.  The kingdom is taking "
                       "your extras, but is at least willing to reimburse you with some coins.");
    EXPECT_EQ(w.workers[1], 4);
    EXPECT_EQ(w.freeworkers[1], 2);
}

TEST(Clock, OnlineTheKeepAliveGoesEveryFifteenTicks) {
    Farm f;
    f.client.world.connected = 2;
    for (int i = 0; i < 30; ++i) f.client.Timer1_Timer();
    EXPECT_EQ(f.client.sent, (std::vector<std::string>{".", "."}));
}
