// Asking again: the short reports of the grid (workers, free workers, coins), the
// message history of the server's announcements, and the reading keys of the chat log.

#include "game/rules.h"
#include "platform/keys.h"
#include "ui/keytexts.h"
#include "ui/ui.h"

#include <algorithm>

namespace tw {

std::string workerstext(double workers, double maxworkers) {
    return numbertext(workers) + " out of a maximum of " + numbertext(maxworkers) + " workers.";
}

std::string freeworkerstext(double freeworkers, double workers) {
    // Free workers are capped at the worker count, and the rest are busy. 5 free of 3 gives "3
    // available workers."; 1 free of 4 gives "1 available worker and 3 busy workers."
    double f = std::min(freeworkers, workers);
    double b = workers - f;
    std::string t;
    if (f == 0) t = "No available workers";
    else if (f == 1) t = "1 available worker";
    else if (f > 1) t = numbertext(f) + " available workers";
    if (b == 1) t += " and 1 busy worker.";
    else if (b > 1) t += " and " + numbertext(b) + " busy workers.";
    // Adds the closing full stop when no busy part supplied one.
    if (t.empty() || t.back() != '.') t += ".";
    return t;
}

std::string coinstext(double coins) {
    if (coins == 0) return "No coins.";
    if (coins == 1) return "1 coin.";
    return numbertext(coins) + " coins.";
}

// Each new message goes to slot 1 after every entry shifts down one slot, and the entry at
// reviewsize drops off. Slot 0 is unused and empty messages are not recorded. A reader past slot 1
// moves with the entry they were on, capped at reviewsize, while one on slot 1 now sits on the
// newest message.
void intoreview(std::vector<std::string>& review, int& reviewpos, const std::string& tempm) {
    if (tempm.empty()) return;
    if (review.size() < size_t(reviewsize) + 1) review.resize(size_t(reviewsize) + 1);
    for (int i = reviewsize; i >= 2; --i) review[size_t(i)] = std::move(review[size_t(i - 1)]);
    review[1] = tempm;
    if (reviewpos > 1) reviewpos = std::min(reviewpos + 1, reviewsize);
}

// [ moves toward newer entries and ] toward older ones, one at a time, or ten with Shift. Moving
// older stops at the first empty slot. Position 0 means out of the history. Shift+[ from 3 gives
// -7, which the clamp turns into 0.
int reviewstep(const std::vector<std::string>& review, int reviewpos, int KeyCode, int Shift) {
    auto holds = [&](int p) { return p >= 1 && size_t(p) < review.size() && !review[size_t(p)].empty(); };
    int p = reviewpos;
    if (KeyCode == key::leftbracket && Shift == 0) {
        if (p > 0) p -= 1;
    } else if (KeyCode == key::rightbracket && Shift == 0) {
        if (p < reviewsize && holds(p + 1)) p += 1;
    } else if (KeyCode == key::leftbracket && Shift == 1) {
        if (p > 0) p -= 10;
    } else if (KeyCode == key::rightbracket && Shift == 1) {
        for (int n = 0; n < 10 && p < reviewsize && holds(p + 1); ++n) p += 1;
    }
    return std::clamp(p, 0, reviewsize);
}

void Ui::intoreview(const std::string& tempm) { tw::intoreview(review, reviewpos, tempm); }

// At either end of the history or the chat log the edge sound says so, as in the text
// viewer, rather than the same entry again or nothing.
void Ui::historykey(int KeyCode, int Shift) {
    if (review.size() < 2 || review[1].empty()) {
        sayit("No messages yet.", 1);
        return;
    }
    const int p = reviewstep(review, reviewpos, KeyCode, Shift);
    // An unchanged position means an end was reached or the key was not a bracket, and both cases
    // play the edge sound.
    if (p == reviewpos) {
        playsound("/sounds/terrain/border.wav");
        return;
    }
    reviewpos = p;
    if (reviewpos > 0) {
        sayit("Rev " + std::to_string(reviewpos) + ", " + review[size_t(reviewpos)], 1);
    } else { // back past the newest entry: out of the history
        sayit("", 1);
        playsound("/sounds/terrain/border.wav");
    }
}

void Ui::chatlogkey(int KeyCode) {
    // The chat log uses slots 1..30 and is grown so those indices exist. Comma steps to a lower
    // slot and any other key to a higher one. An empty slot counts as the end.
    if (chatlog.size() < 31) chatlog.resize(31);
    if (chatlog[1].empty()) {
        sayit("No chat yet.", 1);
        return;
    }
    const int p = KeyCode == key::comma ? std::max(chatpos - 1, 1) : std::min(chatpos + 1, 30);
    if (p == chatpos || chatlog[size_t(p)].empty()) {
        playsound("/sounds/terrain/border.wav");
        return;
    }
    chatpos = p;
    sayit(chatlog[size_t(chatpos)], 1);
}

void Ui::reportkey(int KeyCode) {
    int t = world.curplot;
    if (t < 1 || t > world.plots) return;
    switch (KeyCode) {
    case 'Z': sayit(workerstext(world.workers[size_t(t)], world.maxworkers[size_t(t)]), 0); break;
    case 'X':
        // The stored free-worker count is clamped too, not only the text, so it never stays above
        // the workers.
        if (world.freeworkers[size_t(t)] > world.workers[size_t(t)]) world.freeworkers[size_t(t)] = world.workers[size_t(t)];
        sayit(freeworkerstext(world.freeworkers[size_t(t)], world.workers[size_t(t)]), 0);
        break;
    case 'C': {
        int owner = world.plotowner[size_t(t)];
        // An owner outside the coins table reads as no coins.
        double c = owner >= 0 && size_t(owner) < world.coins.size() ? world.coins[size_t(owner)] : 0;
        sayit(coinstext(c), 0);
        break;
    }
    default: break;
    }
}

} // namespace tw
