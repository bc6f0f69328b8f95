#pragma once
// A program driven in-process: the state is set up directly, keys are pressed, and what
// the program printed is read back. Later waits (input boxes, holds, skippable waits)
// take the lines of the script given to start().

#include "folder.h"

#include "game/jobs.h"
#include "game/plotgen.h"
#include "platform/headless/headless.h"
#include "shell/client.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace twtest {

/// The headless platform, except that a hold lasts until the script has run out: the
/// script's keys and ticks then arrive inside the pause, as a player's would.
class SlowHolds : public tw::HeadlessPlatform {
public:
    using HeadlessPlatform::HeadlessPlatform;
    bool waitevent(tw::Event& e, bool block) override {
        if (!block || !holding_) return HeadlessPlatform::waitevent(e, block);
        if (!HeadlessPlatform::waitevent(e, block)) return false;
        if (e.kind == tw::EventKind::Quit) {
            holding_ = false;
            e = tw::Event{};
            e.kind = tw::EventKind::Holder;
        }
        return true;
    }
    void setholder(double seconds) override {
        if (seconds > 0) print("hold " + std::to_string(seconds).substr(0, 4));
        holding_ = seconds > 0;
    }

private:
    bool holding_ = false;
};

class Play : public ::testing::Test {
protected:
    ProgramFolder folder;
    std::ostringstream out;
    std::unique_ptr<tw::HeadlessPlatform> platform;
    std::unique_ptr<tw::Client> c;
    size_t mark = 0;

    /// A started program (no title wait) whose later waits take `script`'s lines.
    /// With `slowholds` the script runs inside the first hold instead.
    void start(const std::string& script = "", bool slowholds = false) {
        if (slowholds) platform = std::make_unique<SlowHolds>(script, folder.path.string(), out);
        else platform = std::make_unique<tw::HeadlessPlatform>(script, folder.path.string(), out);
        c = std::make_unique<tw::Client>(*platform, folder.path.string());
        c->fixseed(5);
        ASSERT_TRUE(c->Form_Load());
        c->settings.menuvoice = 2; // synth menus: every text is also a voice line
    }
    void newgame() {
        c->world.growplayers(1);
        c->world.perk1[1] = 1;
        c->world.perk2[1] = 2;
        c->world.fault[1] = 3;
        startusout(c->world, c->rng, *c);
        tw::jobslist(c->world);
    }
    /// Presses a key and returns what it printed.
    std::string key(int code, int mask = 0) {
        mark = out.str().size();
        c->Form_KeyDown(code, mask);
        return out.str().substr(mark);
    }
    static bool has(const std::string& printed, const std::string& line) {
        return ("\n" + printed).find("\n" + line + "\n") != std::string::npos;
    }
    /// The last line of `printed` that starts with `prefix`, without the prefix.
    static std::string last(const std::string& printed, const std::string& prefix) {
        std::string found;
        std::istringstream in(printed);
        for (std::string l; std::getline(in, l);)
            if (l.rfind(prefix, 0) == 0) found = l.substr(prefix.size());
        return found;
    }
    tw::TileCode& tile(int x, int y) { return c->world.tile[1][size_t(x)][size_t(y)]; }
};

} // namespace twtest
