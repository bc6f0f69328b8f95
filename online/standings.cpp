// Standings and achievements: the score report, the list of achievement levels that
// opens the achievements menu, and the notice of an achievement earned.

#include "online/standings.h"

#include "game/names/achievements.h"
#include "online/session.h"
#include "ui/describe.h"

namespace tw {

namespace {

constexpr const char* tribute = "  Hold shift and press S to pay tribute to the kingdom for a higher score.";

} // namespace

std::string scorereport(int score, int place, int ties) {
    std::string text = "Your score is " + std::to_string(score) + " points.";
    if (place < 1) return text + tribute;
    if (ties == 1) text += "  You are tied with 1 other player for ";
    else if (ties > 1) text += "  You are tied with " + std::to_string(ties) + " other players for ";
    else text += "  You are in ";
    if (place <= 50) text += sayplace(place) + " place.";
    else text += "place number " + std::to_string(place) + ".";
    return text + tribute;
}

void Online::onSCORE(wire::Fields& f) {
    GameState& w = ui.world;
    w.growplayers(1);
    const int score = f.whole();
    const int place = f.whole();
    const int ties = f.whole();
    w.score[1] = score;
    ui.sayit(scorereport(score, place, ties), 0);
}

void Online::onACHLIST(wire::Fields& f) {
    // Numbers the server leaves out read as 0, and any it sends past the last are not read.
    ui.achieved.assign(size_t(achievementslots) + 1, 0);
    for (int z = 1; z <= achievementslots; ++z) ui.achieved[size_t(z)] = f.whole();
    ui.openmenu(20);
    ui.List2 = achievemententries(ui.achieved, "");
    ui.List7 = ui.List2;
    ui.sayit("Achievements menu", 0);
}

void Online::onACH(wire::Fields& f) {
    const std::string text = f.text();
    ui.playsound("/sounds/Menu/Achieve.wav");
    ui.hold(0.5);
    ui.intoreview(text);
    hearsomething("The server", text);
}

} // namespace tw
