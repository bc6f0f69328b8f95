#pragma once
// The job rules: whether a job can be done somewhere, the list of jobs for the cursor
// tile, taking a job, finishing a task, revealing the underground.

#include "game/events.h"
#include "game/random.h"
#include "game/state.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class Layer : int { None = 0, Surface = 1, Underground = 2 };

/// True when job t can be done on plot tempselected at column tempa, row tempb,
/// layer tempc (1 surface, 2 underground). Changes nothing, except that reading an
/// item with a negative amount sets it to 0.
bool jobqualify(GameState& s, int t, int tempselected, int tempa, int tempb, int tempc);

/// The jobs that qualify at the cursor: those written for the cursor tile's code in
/// descending index order, then the others in ascending order. Empty while a task
/// runs on the cursor tile.
std::vector<int> listjobs(GameState& s);

enum class TakeResult {
    Started,    ///< a task is running (single-player)
    SentOnline, ///< the request went to the server (events.takejobonline), which will start the task
    NoEnergy,   ///< refused: no food energy; the caller's worker was given back
    NoSlot,     ///< refused: every task slot is busy; the caller's worker was given back
};

/// Takes job `tempjob` on plot t at (tempa, tempb, tempc). The caller has already
/// counted one free worker as busy. Online only the energy is spent and the request
/// is sent (events.takejobonline); offline the requirements are used up and a slot starts.
TakeResult takejob(GameState& s, Rng& rng, GameEvents& ev, int t, int tempjob, int tempa, int tempb, int tempc);

/// What finishing a task did, with the sentence to speak. It reads as that sentence
/// wherever text is wanted.
struct Finished {
    struct Gain {
        std::string code;
        double amount = 0;
    };
    std::string text;         ///< the sentence to speak
    int slot = 0;             ///< the task slot that finished
    bool helped = false;      ///< a "HELP" reward: the worker went on to help another task
    bool sped = false;        ///< a "SPEED" reward took seconds off the plot's other tasks
    double speedup = 0;       ///< those seconds
    bool terrain = false;     ///< a tile of the plot changed
    std::vector<Gain> gained; ///< the items "You have gained" names, by code

    operator const std::string&() const { return text; }
    friend bool operator==(const Finished& f, std::string_view said) { return f.text == said; }
    friend std::ostream& operator<<(std::ostream& os, const Finished& f);
};

/// Finishes the task in slot t (its time is already 0): applies the rewards, gives
/// the worker back, plays the finish sound and tells what it did and the sentence to speak.
Finished finishjob(GameState& s, Rng& rng, GameEvents& ev, int t);

/// Reveals the underground tile (tempa, tempb) of plot t (nothing off the field).
void expose(GameState& s, Rng& rng, GameEvents& ev, int t, int tempa, int tempb);

/// The server's PERFORM message: "HELP" halves the longest running task, "SPEED" takes
/// temp seconds off every running task (each keeps at least 1).
void perform(GameState& s, const std::string& tempm2, double temp);

/// "A, B and C." as the finishing summary writes its lists.
std::string joinlist(const std::vector<std::string>& entries);

/// A number as the game says it in a sentence: "2", "0.5", "-3".
std::string numbertext(double v);

} // namespace tw
