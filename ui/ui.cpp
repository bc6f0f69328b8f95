#include "ui/ui.h"

namespace tw {

Ui::Ui(Platform& p, std::string f) : Presenter(p, std::move(f)) {}

void Ui::dispatch(const Event& e) {
    switch (e.kind) {
    case EventKind::Key: Form_KeyDown(e.code, e.mask); break;
    case EventKind::Tick: Timer1_Timer(); break;
    case EventKind::Click: Form_MouseDown(e.x, e.y); break;
    case EventKind::Paint: Form_Paint(); break;
    case EventKind::Resize: Form_Resize(e.x, e.y); break;
    case EventKind::StateDump: {
        JsonOut j;
        dumpstate(j);
        platform.printstate(j.str());
        break;
    }
    case EventKind::Seed: rng.reseed(uint64_t(e.code)); break;
    default: break;
    }
}

void Ui::Form_KeyDown(int KeyCode, int) {
    // A skippable wait swallows every key but Space, Escape and Enter, which end it.
    if (waitcount > 0) {
        if (KeyCode == 32 || KeyCode == 27 || KeyCode == 13) {
            waitcount = 0;
            stopsound(0);
        }
        return;
    }
    if (fakekeys == 1) return;
}

void Ui::Form_MouseDown(int, int) {}
void Ui::Form_Paint() { platform.present(); }
void Ui::Form_Resize(int, int) {}

void Ui::dumpstate(JsonOut& j) {
    Presenter::dumpstate(j);
    j.field("menunum", menunum).field("menupos", menupos).field("menumode", menumode).field("menusearch", menusearch);
    j.field("reviewpos", reviewpos);
    j.field("plots", world.plots).field("curplot", world.curplot).field("curx", world.curx).field("cury", world.cury);
    j.field("curlayer", world.curlayer);
}

void Ui::makesound(const std::string& relpath, int vol, int pan) { Presenter::makesound(folder + relpath, vol, pan, 0, -1); }

void Ui::redraw(Redraw, int, int, int) {}

} // namespace tw
