// kill -9 of the real server at random moments while several players play, again
// and again. After each restart every player comes back, and the world holds exactly
// what the players were told: no item, coin, worker or task made or lost, except
// that the one request each player had in flight may have happened whole.

#include "harness.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace twtest;

namespace {

/// What one player was told, counted from the messages that reached it.
struct Told {
    std::string account, password;
    std::unique_ptr<Game> game;
    Plot plot;
    std::map<std::string, double> items;
    double coins = 0, workers = 0, free = 0;
    std::map<std::string, int> tasks; ///< "job x y" -> ticks left when last heard
    enum class Asked { Nothing, Eat, Job } asked = Asked::Nothing;
    std::string food, task; ///< what is in flight

    void hear(const Message& m) {
        if (m.tag == "ADD") {
            items[m.fields.at(0)] += std::stod(m.fields.at(1));
            if (asked == Asked::Eat && m.fields.at(0) == food) asked = Asked::Nothing;
        } else if (m.tag == "TILE") {
            if (m.fields.at(3) == "1") plot.surface[std::stoi(m.fields.at(1))][std::stoi(m.fields.at(2))] = m.fields.at(0);
        } else if (m.tag == "TS") {
            tasks[m.fields.at(0) + " " + m.fields.at(1) + " " + m.fields.at(2)] = std::stoi(m.fields.at(4));
            if (asked == Asked::Job) asked = Asked::Nothing;
        } else if (m.tag == "SSAYS") {
            asked = Asked::Nothing; // a refusal, or the energy a meal gave
        } else if (m.tag == "UPD") {
            coins = std::stod(m.fields.at(0));
            workers = std::stod(m.fields.at(1));
            free = std::stod(m.fields.at(3));
        }
    }
    /// Reads whatever has arrived, waiting up to `seconds` for the first line.
    void listen(double seconds) {
        for (auto l = game->line(seconds); l; l = game->line(0.01)) hear(parseline(*l));
    }
};

std::map<std::string, int> tasksof(const Message& m) {
    std::map<std::string, int> out;
    for (size_t i = 1; i + 4 < m.fields.size(); i += 5)
        out[m.fields[i] + " " + m.fields[i + 1] + " " + m.fields[i + 2]] = std::stoi(m.fields[i + 4]);
    return out;
}

std::set<std::string> keys(const std::map<std::string, int>& m) {
    std::set<std::string> k;
    for (const auto& [name, left] : m) k.insert(name);
    return k;
}

} // namespace

struct Crash : ::testing::TestWithParam<Backend> {};

TEST_P(Crash, KillNineAtRandomMomentsLosesAndMakesNothing) {
    constexpr int kills = 20;
    UseBackend backend;
    if (!backend.start(GetParam())) GTEST_SKIP() << backend.why;
    TempDir dir;
    std::vector<Told> players(3);
    const char* names[] = {"alice", "bob", "carol"};
    for (size_t i = 0; i < players.size(); ++i) {
        players[i].account = names[i];
        players[i].password = std::string(names[i]) + " secret";
        adduser(dir.path, players[i].account, players[i].password);
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // A clock of one tick a second: the tasks (60 to 90 ticks) outlast the test.
    auto server = std::make_unique<Server>(dir.path, 1000);
    for (Told& p : players) {
        p.game = newplayer(*server, p.account, p.password, p.account + "ie");
        p.plot = chain(*p.game, &p.items);
        p.listen(0.2);
    }
    const double started = now();
    int inflight = 0, happened = 0, meals = 0, jobs = 0;
    for (int round = 0; round <= kills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every player comes back and compares the world with what it was told.
        for (Told& p : players) {
            if (round > 0) {
                p.game = greet(*server, p.account, login(*server, p.account, p.password));
                auto w = p.game->expect("WELCOME");
                ASSERT_TRUE(w) << p.account;
                p.game->send("*TRAVEL*Homestead\r\n");
                auto plot = p.game->expect("PLOT");
                ASSERT_TRUE(plot);
                p.game->send("*ITEMS*\n*TASKS*\n");
                auto items = p.game->expect("ITEMS");
                auto tasks = p.game->expect("TASKS");
                ASSERT_TRUE(items && tasks);
                const auto stored = itemsof(*items);
                const auto storedtasks = tasksof(*tasks);
                const double workers = std::stod(plot->fields.at(202)), free = std::stod(plot->fields.at(204));
                EXPECT_EQ(std::stod(w->fields.at(2)), p.coins) << p.account << ": coins";
                EXPECT_EQ(workers, p.workers) << p.account << ": workers";
                bool same = stored == p.items && keys(storedtasks) == keys(p.tasks) && free == p.free;
                bool whole = false;
                if (p.asked == Told::Asked::Eat) {
                    // The last unit eaten leaves its row at 0, as the "*ADD*" the player
                    // would have heard says.
                    auto less = p.items;
                    less[p.food] -= 1;
                    auto gone = less;
                    if (gone[p.food] == 0) gone.erase(p.food);
                    whole = (stored == less || stored == gone) && keys(storedtasks) == keys(p.tasks) && free == p.free;
                } else if (p.asked == Told::Asked::Job) {
                    auto more = keys(p.tasks);
                    more.insert(p.task);
                    whole = stored == p.items && keys(storedtasks) == more && free == p.free - 1;
                }
                EXPECT_TRUE(same || whole) << p.account << ": the store differs from what the player was told";
                if (p.asked != Told::Asked::Nothing) ++inflight;
                if (whole) ++happened;
                for (const auto& [task, left] : storedtasks) {
                    auto before = p.tasks.find(task);
                    if (before != p.tasks.end()) {
                        EXPECT_LE(left, before->second) << task << ": time went back";
                    }
                    EXPECT_GT(left, 0) << task;
                }
                // From here on the player knows what the server has.
                p.plot = readplot(*plot);
                p.items = stored;
                p.tasks = storedtasks;
                p.free = free;
                p.coins = std::stod(w->fields.at(2));
                p.asked = Told::Asked::Nothing;
                p.game->send("*SALES*\n*QUESTS*\n*MSGS*\n");
                ASSERT_TRUE(p.game->expect("MSGS"));
            }
        }
        if (round == kills) break;
        // Each player looks around (answers the server takes a moment to write), then
        // asks for one thing: a meal, a job, or only another look. The server is held
        // while they ask, so that all of it arrives at once and the kill below falls
        // anywhere in its handling.
        kill(server->pid(), SIGSTOP);
        for (Told& p : players) {
            p.listen(0);
            std::string looks;
            for (int k = 0; k < 40; ++k) looks += "*ITEMS2*\n*TASKS2*\n";
            p.game->send(looks);
            std::string food;
            for (const char* f : {"APPLE", "POTATO", "CORN", "MUSHROOM", "OLIVES", "GRAPES"})
                if (p.items.count(f) && p.items[f] >= 1) food = f;
            int x = 0, y = 0;
            bool tile = false;
            for (x = 1; x <= 10 && !tile; ++x)
                for (y = 1; y <= 10 && !tile; ++y)
                    tile = p.plot.surface[x][y] == "0" &&
                           !p.tasks.count("Dig for rocks " + std::to_string(x) + " " + std::to_string(y));
            --x, --y;
            const int choice = int(rng() % 3);
            if (choice == 0 && !food.empty()) {
                p.asked = Told::Asked::Eat;
                p.food = food;
                p.game->send("*EAT*" + food + "\r1\r\n");
                ++meals;
            } else if (choice == 1 && tile && p.free >= 1) {
                p.asked = Told::Asked::Job;
                p.task = "Dig for rocks " + std::to_string(x) + " " + std::to_string(y);
                p.game->send("*TT*Dig for rocks\r" + at(x, y) + "\n");
                ++jobs;
            } else {
                p.game->send("*ITEMS2*\n*TASKS2*\n");
            }
        }
        // The kill comes at any moment: before, during or after the answers.
        // What arrives meanwhile waits in the sockets and is read after the kill.
        kill(server->pid(), SIGCONT);
        const double wait = rng() % 4 == 0 ? double(rng() % 60000) / 1e6 : double(rng() % 3000) / 1e6;
        for (const double end = now() + wait; now() < end;) {
        }
        ASSERT_EQ(server->stop(SIGKILL), -1);
        for (Told& p : players) {
            p.listen(0.05);
            EXPECT_TRUE(p.game->closedby(2));
        }
        server = std::make_unique<Server>(dir.path, 1000);
    }
    // The tasks run on after the last restart.
    Told& p = players[0];
    if (!p.tasks.empty()) {
        usleep(2500 * 1000);
        p.game->send("*TASKS2*\n");
        auto t = p.game->expect("TASKS2");
        ASSERT_TRUE(t);
        for (const auto& [task, left] : tasksof(*t)) {
            ASSERT_TRUE(p.tasks.count(task)) << task;
            EXPECT_LT(left, p.tasks[task]) << task << " is not running";
        }
    }
    std::printf("%d kills in %.1f s; %d meals and %d jobs asked for; %d requests in flight at a kill, %d of them "
                "stored whole\n", kills, now() - started, meals, jobs, inflight, happened);
}

TW_ON_BOTH_STORES(Crash);
