// Long runs of random keys, typed answers and clock ticks against a whole client on a
// running game: the game must never crash, throw or leave its tables in a state that
// breaks the next key. Whatever a player presses, in whatever order, the game goes on.

#include "folder.h"

#include "game/items.h"
#include "game/jobs.h"
#include "game/plotgen.h"
#include "platform/headless/headless.h"
#include "shell/client.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace tw;

namespace {

/// The headless platform with a player who always answers input boxes (with something
/// from a list of awkward names) and lets the clock run whenever the game waits.
class RandomPlayer : public HeadlessPlatform {
public:
    RandomPlayer(const std::string& folder, std::ostream& out, std::mt19937& rng)
        : HeadlessPlatform("", folder, out), rng_(rng) {}
    bool waitevent(Event& e, bool block) override {
        if (HeadlessPlatform::waitevent(e, false)) return true; // a hold's timer
        if (!block) return false;
        e = Event{};
        e.kind = EventKind::Tick;
        return true;
    }
    std::optional<std::string> presetanswer() override {
        static const char* answers[] = {"", "farm", "lastsave", "../../etc/passwd", "a/b\\c", "TREASURE",
                                        "kindling", "pebbles", "Mira", "  ", "12345678901234567890123456789",
                                        "\xc3\xa9t\xc3\xa9", "con", ".", ".."};
        return std::string(answers[rng_() % std::size(answers)]);
    }

private:
    std::mt19937& rng_;
};

const int keys[] = {8,  9,  13, 17, 27, 32, 33, 34, 35, 37, 38, 39, 40, 46, 48, 49, 50, 51, 52,
                    53, 54, 55, 56, 57, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,
                    79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 107, 109, 187, 188, 189, 190,
                    191, 192, 219, 221};

void newgame(Client& c) {
    c.world.growplayers(1);
    c.world.perk1[1] = 1 + int(c.rng.roll(14));
    c.world.perk2[1] = c.world.perk1[1] % 14 + 1;
    c.world.fault[1] = 1 + int(c.rng.roll(9));
    c.world.plots = 0;
    startusout(c.world, c.rng, c);
    jobslist(c.world);
    // Enough of the common things that many jobs can start.
    for (const char* code : {"STICK", "ROCK", "TWINE", "LOG", "LUMBER", "S.AXE", "S.HAMMER", "S.KNIFE", "W.SHOVEL",
                             "CLAY", "BRICK", "APPLE", "BREAD", "COIN", "BASKET"})
        additem(c.world, c, c.world.curplot, code, 20);
    c.menunum = 0;
}

/// What must hold after every event, whatever the keys were.
void checktables(const Client& c, int step) {
    const GameState& s = c.world;
    ASSERT_GE(s.plots, 0) << step;
    if (s.plots == 0) return;
    ASSERT_GE(s.curplot, 1) << step;
    ASSERT_LE(s.curplot, s.plots) << step;
    ASSERT_TRUE(s.curx >= 1 && s.curx <= 10 && s.cury >= 1 && s.cury <= 10) << step;
    ASSERT_TRUE(s.curlayer == 1 || s.curlayer == 2) << step;
    for (int t = 1; t <= s.tasks; ++t) {
        if (s.tasktime[size_t(t)] <= 0) continue;
        ASSERT_GE(s.taskjob[size_t(t)], 1) << step;
        ASSERT_LE(s.taskjob[size_t(t)], s.jobs) << step;
        ASSERT_GE(s.taskplot[size_t(t)], 1) << step;
        ASSERT_LE(s.taskplot[size_t(t)], s.plots) << step;
    }
    for (int p = 1; p <= s.plots; ++p) {
        ASSERT_GE(s.freeworkers[size_t(p)], 0) << "plot " << p << ", step " << step;
        // Every worker is either free or on one task of this plot.
        int busy = 0;
        for (int t = 1; t <= s.tasks; ++t)
            if (s.tasktime[size_t(t)] > 0 && s.taskplot[size_t(t)] == p) ++busy;
        ASSERT_EQ(s.freeworkers[size_t(p)] + busy, s.workers[size_t(p)]) << "plot " << p << ", step " << step;
    }
}

} // namespace

TEST(RandomKeys, TheGameGoesOnWhateverIsPressed) {
    twtest::ProgramFolder folder;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        std::ostringstream out;
        RandomPlayer platform(folder.path.string(), out, rng);
        auto client = std::make_unique<Client>(platform, folder.path.string());
        client->fixseed(seed);
        ASSERT_TRUE(client->Form_Load());
        client->Form_Activate();
        newgame(*client);
        for (int step = 0; step < 4000; ++step) {
            Event e;
            const unsigned r = rng() % 100;
            if (r < 4) {
                e.kind = EventKind::Tick;
            } else if (client->menunum == 1 && client->world.plots > 0 && r < 90) {
                e.kind = EventKind::Key; // out of the main menu before it closes the game
                e.code = 27;
            } else {
                // Mostly what players press most: arrows, Enter and Escape.
                e.kind = EventKind::Key;
                const unsigned k = rng() % 100;
                e.code = k < 30 ? 37 + int(rng() % 4) : k < 55 ? 13 : k < 62 ? 27 : keys[rng() % std::size(keys)];
                const int masks[] = {0, 0, 0, 0, 1, 1, 2, 4};
                e.mask = masks[rng() % std::size(masks)];
            }
            try {
                client->dispatch(e);
                if (r < 2) // now and then a long stretch of the clock, growth included
                    for (int i = 0; i < 300; ++i) {
                        Event t;
                        t.kind = EventKind::Tick;
                        client->dispatch(t);
                    }
            } catch (const ProgramEnd&) {
                // "Exit the game": a new program on the same folder, and a new game.
                client = std::make_unique<Client>(platform, folder.path.string());
                client->fixseed(seed + 100 + unsigned(step));
                ASSERT_TRUE(client->Form_Load());
                client->Form_Activate();
            }
            if (client->world.plots == 0 && rng() % 4 == 0) newgame(*client);
            checktables(*client, step);
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed << ", the last lines printed:\n"
                              << out.str().substr(out.str().size() > 3000 ? out.str().size() - 3000 : 0);
                return;
            }
        }
    }
}
