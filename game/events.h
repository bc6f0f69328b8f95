#pragma once
// How the engine reaches the world outside it. The engine never plays, draws or
// speaks itself: it calls these, and the client turns them into sound, speech,
// pictures and log lines. The defaults do nothing, for tests and the server.

#include <string>

namespace tw {

enum class Redraw {
    Items, ///< the item picture (a new inventory row appeared)
    Tasks, ///< the task picture (times went down)
    Plot,  ///< the whole plot (after a growth pass)
    Tile,  ///< one tile: plot, x, y are given
};

struct GameEvents {
    virtual ~GameEvents() = default;
    /// Play a wave once on the next free slot; relpath is under the program folder
    /// ("/sounds/terrain/active.wav"). vol 0 is full volume, pan 0 is centre.
    virtual void makesound(const std::string& relpath, int vol, int pan) { (void)relpath, (void)vol, (void)pan; }
    /// Speak a text; dontrecord as the speech call takes it (0 for ordinary reports).
    virtual void say(const std::string& text, int dontrecord) { (void)text, (void)dontrecord; }
    virtual void redraw(Redraw what, int plot, int x, int y) { (void)what, (void)plot, (void)x, (void)y; }
    /// One line for debuglog.txt.
    virtual void log(const std::string& line) { (void)line; }
    /// A finished job brought `amount` of `code` (an item, or a pseudo-item such as
    /// COIN, SCORE, GROW or REVEAL): the server counts it for the achievements.
    virtual void gained(const std::string& code, double amount) { (void)code, (void)amount; }
    /// Online, job `job` was taken at (x, y, layer): the client asks the server to
    /// start it (the message is the client's to write).
    virtual void takejobonline(const std::string& job, int x, int y, int layer) {
        (void)job, (void)x, (void)y, (void)layer;
    }
};

} // namespace tw
