/*
 * Gives engine tests three shared pieces: a GameEvents recorder, a job table in the game's job
 * language, and a one-plot starting world. The recorder keeps every sound, spoken text, log line,
 * wire message and redraw count. testworld builds its world once, loads the job table into it
 * through testjobslist (which sorts the rows with jobslist), and hands each caller a copy. Because
 * the rows are sorted, tests find jobs by name with jobindex rather than by their place in
 * testjobs. A test takes a testworld, changes what it needs, passes a Recorder as the events sink,
 * then checks the recorded vectors and counters.
 */
#pragma once
// Shared test helpers for the engine: an event recorder, a small job table with the
// rows that show every feature of the job language, and a plain world to play on.

#include "game/events.h"
#include "game/jobs.h"
#include "game/jobtable.h"
#include "game/state.h"
#include "wire/toserver.h"

#include <string>
#include <vector>

namespace tw::test {

// Each override stores what the engine reports instead of playing or showing it. Everything starts
// empty or zero, so a fresh Recorder per test, or clearing a vector midway as the clock tests do
// with sounds, gives exactly the events of the steps that follow.
struct Recorder : GameEvents {
    // sounds holds relative sound paths, said the spoken texts, logs the log lines and sent the
    // encoded TakeJob messages, each kept in the order the engine called.
    std::vector<std::string> sounds, said, logs, sent;
    // One counter per Redraw kind and nothing else: the coordinates are dropped, so a test can
    // only check how many redraws of each kind happened, such as one task redraw per tick of a
    // running task.
    int itemredraws = 0, taskredraws = 0, plotredraws = 0, tileredraws = 0;
    // Only the path is kept; the two int arguments are ignored, so a test sees which sounds played
    // and in what order, but not where.
    void makesound(const std::string& relpath, int, int) override { sounds.push_back(relpath); }
    // The int argument is ignored, so only the text and its place in the sequence can be checked.
    void say(const std::string& text, int) override { said.push_back(text); }
    // Each Redraw kind has its own case; a kind with no case here would be counted nowhere.
    void redraw(Redraw what, int, int, int) override {
        switch (what) {
        case Redraw::Items: ++itemredraws; break;
        case Redraw::Tasks: ++taskredraws; break;
        case Redraw::Plot: ++plotredraws; break;
        case Redraw::Tile: ++tileredraws; break;
        }
    }
    void log(const std::string& line) override { logs.push_back(line); }
    // Encodes the job through wire::TakeJob as it would be sent, so a test compares the whole wire
    // text, with the job name, coordinates and layer.
    void takejobonline(const std::string& job, int x, int y, int layer) override {
        sent.push_back(wire::TakeJob{job, x, y, layer}.encode());
    }
};

// The jobs written out in full in the design of the game, plus a few made for the
// tests (marked), in no particular order: jobslist sorts them.
inline const JobDef testjobs[] = {
    {"Collect sticks",
     "Collect fallen sticks, of varying size, from the ground around trees.",
     "[T=2/4.1/14.3][TIMEx1]", "[STICKx2-3]",
     "Sticks have been collected.", "Csticks"},
    {"Collect rocks",
     "Collect stones of various sizes, from local rock piles.",
     "[T=3][TIMEx1.5]", "[ROCKx3-5][75%T=0]",
     "Stones have been collected.", "Crocks"},
    {"Collect tall grass",
     "Tall grass is cut short and bundled into straw.  There is a 1% chance you will find something extra in the tall grass.",
     "[T=0.1][TIMEx0.5]", "[T=0][STRAW][1%FEATHER][1%MUSHROOM]",
     "Grass has been cut.  Grass randomly grows long again over time.", "Cgrass"},
    {"Dig for clay",
     "Dig to hopefully find clay.  There is a 20% chance the shovel will break in the process.",
     "[T=0][W.SHOVEL][TIMEx2]", "[80%*W.SHOVEL][75%CLAYx1-2][10%ROCK]",
     "The search for clay has finished.", "Digforclay"},
    {"Cut down tree",
     "Chip away at a tree until you are able to bring it down, and remove the branches.  The stone axe will be destroyed in the process.",
     "[T=2][S.AXE][TIMEx4]", "[T=0][LOGx4-6][STICKx1-2]",
     "A tree has been cut down and processed into logs.", "Cutdowntree"},
    {"Start a mine",
     "Reinforced with brick and lumber, this stairway leads deep underground.  This huge undertaking will almost certainly wear out the tools you use.",
     "[T=0][W.SHOVELx4][S.HAMMER][BRICKx6][LOGx2][LUMBERx4][TIMEx7.5]", "[T=5][D=2][50%*S.HAMMER][20%*W.SHOVEL][ROCKx0-3]",
     "A mine has been dug.  You can expand your mind in the underground view.", "Startmine"},
    {"Tunnel into the dirt",
     "Tunnel out compacted dirt and shore the sides with sturdy posts.  Your shovel will be used up in the process.",
     "[D=1][LUMBER][W.SHOVEL][TIMEx4]", "[25%ROCK][D=3]",
     "The mine tunnel has been extended, possibly revealing something new.", "Tunneltodirt"},
    {"Inspect the mine",
     "Lighting up the tunnel allows your workers to spot subtile signs of what materials lie beyond the walls.",
     "[D=3][CANDLE][TIMEx1.25]", "[REVEAL]",
     "A section of mine has been carefully inspected.", "Inspectmine"},
    {"Plant wheat",
     "Wheat goes through 3 stages before it is ready to be harvested.  Every 5 minutes, there is a 5% chance that your wheat will advance to the next stage.",
     "[WHEAT][T=6][TIMEx2]", "[T=19]",
     "Wheat has been scattered over the farmland.", "Plantwheat"},
    {"Fertilize wheat crop",
     "Animal manure is spread out across the crop.  Bacteria break down the material and help the plants grow faster.",
     "[T=19/19.1/19.2][MANURE][W.SHOVEL][TIMEx2]", "[GROW][*W.SHOVEL]",
     "Your wheat crop has been fertilized.", "Fertilizer"},
    {"Harvest wheat",
     "Collect the wheat from the crop.",
     "[T=19.3][BASKET][S.KNIFE][TIMEx4]", "[T=0][STRAWx1-2][WHEATx4-6][*BASKET][*S.KNIFE]",
     "Wheat has been harvested.", "Hwheat"},
    {"Feed the dairy cow",
     "Feed your cow a mixture of straw and wheat to keep it healthy.  There is a 6% chance your cow will give birth to a new calf, and a 3% chance that it will choke on straw and die.",
     "[T=8][STRAW][WHEAT][TIMEx5]", "[3%T=0+R.STEAKx2-3+HIDE][6%CALF][20%MANURE][T=8.1]",
     "Your dairy cow has been fed.", "Fdairycow"},
    {"Buy a new human worker",
     "Paperwork is filled out and sent along to the local internment camp.  A suitable human slave will be chosen and sent here to work.",
     "[T=30][POPROOM][COINx100][TIMEx0.25]", "[SLAVE]",
     "A new human has arrived.  Their family is either dead, back at an internment camp, or sold to another vassal like yourself.  Putting them to work may help take their mind off of it.", "newhumanworker"},
    {"Construct a house",
     "A house will allow you to have 2 additional humans on this land.  After the house is finished, you will still have to purchase the human workers or breed more.  All tools will be likely be used up during construction.",
     "[T=0][S.HAMMERx2][LUMBERx4][BRICKx1][FIREWOOD][TIMEx7.5]", "[T=31][MAXPOPx2][50%*S.HAMMER]",
     "A new house has been constructed.  Your land is now able to hold 2 additional workers, which can be purchased from your storehouse.", "Chouse"},
    {"Construct a guard tower",
     "While constructing the tower, a second slave trains to be an archer.  The archer permanently leaves your work force.",
     "[T=0][BOW][ARROWSx3][WORKER][S.HAMMER][LUMBER][BRICKx4][SHINGLES][TIMEx7.5]", "[T=43][LOSTPOP]",
     "A guard tower has been constructed, and an archer posted as its guard.", "Cguardtower"},
    {"Buy random food seeds",
     "Starting out in new land is difficult so the kingdom sells food related seeds.  Whatever they have on hand at the moment, is what they ship out.",
     "[T=30][OFFLINE][COINx100][TIMEx0.25]", "[RANDOMFOOD]",
     "Food seed has been sent from the kingdom.  Hopefully it is the kind you wanted.", "foodseeds"},
    {"Assist someone in need",
     "To lend a helping hand and divide a job between 2 people, a worker will find the longest job you currently have running, and will cut its remaining time in half.  The helpful worker will perform the other half of job, meaning you have 2 workers sharing the work.  Make sure you already have a long job running before starting this job.",
     "[T=39][TIMEx0.05]", "[HELP]",
     "A worker lends a helping hand.", "helpinghand"},
    {"Assisting someone in need",
     "A helpful worker is sharing a job to get it completed faster.",
     "[STAGE=99]", "",
     "A worker finished helping someone", "helpinghand2"},
    {"Extra rations",
     "A little extra food goes a long way.  A worker hands out snacks to everyone, knocking 1 minute off of every job you currently have running.",
     "[T=40][ENERGYx25][TIMEx0.25]", "[SPEEDx60]",
     "A worker hands out extra rations.", "rations"},
    {"Construct a castle",
     "A fortress of stone becomes a symbol of strength in your lands.  Enemy soldiers who happen to land on a castle will be captured, and their weapons and armor added to your armory.  All tools will be used up during construction.",
     "[STAGE=4][T=0][S.HAMMERx8][LOGx4][LUMBERx4][BRICKx12][SHINGLESx2][ROPEx2][CANDLEx6][TIMEx15]", "[T=46][SCOREx50]",
     "A castle has been constructed.", "Ccastle"},
    {"Boat fishing",
     "A fisherman fishes from the boat while a lowered net waits below.  There is a 2% chance the boat will capsize and sink.",
     "[T=1][BOAT][NET][FISHPOLE][TIMEx4]", "[98%*BOAT+*NET+*FISHPOLE][R.FISHx4-6]",
     "The nets have hauled in fish.", "Boatfishing"},
    {"Check store",
     "List an item for other vassals to purchase.",
     "[T=32][ONLINE]", "",
     "", "Checkstore"},
    {"Settle a new plot of land",
     "Load up a cart and permanently relocate 1 of your workers in a new area.  You will be able to move between your various plots of land, overseeing your workers.  All tools, supplies, and cart will be used to build the new storehouse.",
     "[T=30][ENERGYx50][LUMBERx4][BRICKx2][CART][HORSE][S.HAMMERx2][SHINGLESx2][TIMEx10]", "[LOSTPOP][PLOT]",
     "A storehouse has been built on a new plot of land.", "Settlenewplot"},
    {"Send a knight to attack goblins",
     "Your knight (traveling with a squire) will go to where goblins have been spotted, and drive them from your land.  There is a 90% chance the knight will be successful in running off the goblins.",
     "[T=15][KNIGHT][TIMEx8]", "[90%T=0][*KNIGHT]",
     "Your knight has gone after the goblins.", "Sendknight"},
    {"Set your perks and fault",
     "Each new day on the server you are allowed to change your perks and fault.",
     "[T=30][ONLINE]", "",
     "", ""},
    // Made for the tests.
    {"Braid twine", "", "[STRAWx3][TIMEx1.25]", "[TWINEx2]", "Twine has been created.", "Braidtwine"},
    {"Feed the pig", "", "[T=24.1][CORN][TIMEx5]", "[T=24.2]", "The pig has been fed.", "Fpig"},
    {"Milk the dairy cow", "", "[T=8.1][BUCKET][TIMEx1]", "[T=8][MILK][3%T=0+R.STEAKx2-3+HIDE]",
     "The cow has been milked.", "Milkcow"},
    {"Slaughter cow", "", "[T=8/8.1][S.KNIFE][TIMEx3]", "[T=0][R.STEAKx3-5][HIDE][*S.KNIFE]", "The cow is meat.",
     "Slaughter"},
    {"Send a pikeman to attack goblins", "", "[T=15][PIKEMAN][TIMEx8]", "[75%T=0][*PIKEMAN]", "Pikeman sent.",
     "Sendpike"},
    {"Impregnate one of the human slaves", "", "[T=31][POPROOM][TIMEx10]", "[SLAVE]", "A baby.", "Baby"},
    {"Chop firewood", "", "[LOG][S.AXE][TIMEx1]", "[FIREWOODx3][*S.AXE]", "Firewood chopped.", "Chop"},
    {"Pan for gold", "", "[T=1][PAN][TIMEx2]", "[10%G.DUST][*PAN]", "Panned.", "Pan"},
    {"Fell a tree", "", "[T=2][AXE][TIMEx2]", "[T=0][LOGx3][*AXE]", "Felled.", "Fell"},
    {"Mine diamonds", "", "[D=14][PICKAXE][TIMEx3]", "[DIAMOND][D=3][*PICKAXE]", "Diamonds.", "Minediamond"},
    {"Negative test", "", "[TIMEx1]", "[ROCKxn2]", "Rocks lost.", "Neg"},
    {"Grant maxpop", "", "[T=33][TIMEx1]", "[MAXPOPx2][SCOREx5][COINx7][ENERGYx3]", "Granted.", "Grant"},
};

/// The test jobs, sorted as the game sorts its table.
inline void testjobslist(GameState& s) { jobslist(s, testjobs); }

/// One plot of plain grass, the storehouse at 5, 5, plain dirt underground (hidden),
/// 2 workers, 150 food energy, 500 coins, the cursor on the storehouse, the test jobs.
inline GameState testworld() {
    // An immediately called lambda builds the prototype on the first call only. Every call returns
    // a copy of it, so a test may change its world freely without touching the next test's.
    static const GameState prototype = [] {
        GameState s;
        // Arrays are grown before their counts are set. Index 0 is left unused, so player 1 and
        // plot 1 sit at index 1.
        s.growplayers(1);
        s.players = 1;
        // The 500 coins are what hasitem reports for COIN and what the PickPockets and housing
        // tests start from.
        s.coins[1] = 500;
        s.growplots(1);
        s.plots = 1;
        // Plot 1 belongs to player 1, so the owner's values, such as coins[1] and score[1], go
        // with this plot.
        s.plotowner[1] = 1;
        s.plotkind[1] = 1;
        s.plotprotected[1] = 1;
        // Only the 10 by 10 field, 1 to 10 each way, gets underground dirt. -10 tenths is -1.0,
        // and a negative code is the hidden form, as TileCode::revealed turns -8 into 8.
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) s.dirt[1][x][y] = TileCode{-10};
        // 300 tenths is code 30. The cursor starts on this tile, and the growth tests expect it to
        // keep this code.
        s.tile[1][5][5] = TileCode{300};
        // Two workers, room for two, both free. The tests' take() marks one busy, leaving one free
        // while a task runs.
        s.workers[1] = s.maxworkers[1] = s.freeworkers[1] = 2;
        // 150 is what hasitem reports for ENERGY, above the ENERGYx25 and ENERGYx50 costs in the
        // table.
        s.energy[1] = 150;
        s.curplot = 1;
        // The cursor is on the storehouse. The clock tests move it to hear a task's working
        // sounds, which come only while the cursor is on that task's tile.
        s.curx = s.cury = 5;
        s.curlayer = 1;
        s.stage = 1;
        // The jobs are loaded last, into a state whose plot and workers are already set.
        testjobslist(s);
        return s;
    }();
    return prototype;
}

// Returns the index findjob gives for the name in the sorted table. It is what takejob takes as
// its job argument and what tests write into taskjob.
inline int jobindex(const GameState& s, const char* name) { return findjob(s, name); }

} // namespace tw::test
