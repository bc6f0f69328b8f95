#pragma once
// Inside the world: what its handlers share besides world.h. Included by the world's
// own files only.

#include "server/world/world.h"

#include <optional>
#include <string>
#include <vector>

namespace tw::server {

/// What the rules say while they run for one player: result sentences and log lines.
struct World::Capture final : GameEvents {
    explicit Capture(Outbox& o) : out(o) {}
    void say(const std::string& text, int) override { said.push_back(text); }
    void log(const std::string& line) override { out.log(line); }
    void gained(const std::string& code, double amount) override { gains.emplace_back(code, amount); }
    Outbox& out;
    std::vector<std::string> said;
    std::vector<std::pair<std::string, double>> gains;
};

/// Lends the shared job table to one player's state for as long as it lives. A job
/// table per player would cost about 100 KB each; the rules only read it.
class World::Loan {
public:
    Loan(GameState& s, GameState& table) : a_(s), b_(table) { swapjobs(); }
    ~Loan() { swapjobs(); }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;

private:
    void swapjobs() {
        std::swap(a_.jobs, b_.jobs);
        a_.job.swap(b_.job);
        a_.jobdesc.swap(b_.jobdesc);
        a_.requires_.swap(b_.requires_);
        a_.gives.swap(b_.gives);
        a_.completed.swap(b_.completed);
        a_.takesound.swap(b_.takesound);
        a_.finishsound.swap(b_.finishsound);
        a_.requirescache.rows.swap(b_.requirescache.rows);
    }
    GameState& a_;
    GameState& b_;
};

/// Perks 1..14 (two different ones) and a fault 1..9.
bool perksvalid(const wire::Whole& a, const wire::Whole& b, const wire::Whole& c, int& p1, int& p2, int& fl);

/// A spot on a plot: x and y 1..10, layer 1 (the tile) or 2 (its dirt).
struct Spot {
    int x = 0, y = 0, layer = 0;
};
/// The spot of three decoded fields; nullopt when one of them is no such number.
std::optional<Spot> spotof(const wire::Whole& x, const wire::Whole& y, const wire::Whole& layer);

} // namespace tw::server
