// The job menus: "Available jobs" (10), "All jobs" (11) and "Ongoing jobs" (12). What
// a job needs and gives is spoken on Left and Right; Enter starts it with a free worker.

#include "game/joblang.h"
#include "game/rules.h"
#include "platform/keys.h"
#include "ui/describe.h"
#include "ui/jobtexts.h"
#include "ui/menuids.h"
#include "ui/ui.h"
#include "wire/toserver.h"

#include <cstdlib>

namespace tw {
namespace {

// The four land actions of online play, by their number in the Lands menu.
int landactionof(const std::string& name) {
    if (name == "Send a pikeman to rob your rivals") return 1;
    if (name == "Send a knight to rob your rivals") return 2;
    if (name == "Send supplies to another land") return 3;
    if (name == "Send a saboteur to attack one of your rivals") return 4;
    return 0;
}

} // namespace

int Ui::entrynumber() const {
    if (menupos < 1 || size_t(menupos) > List7.size()) return 0;
    return std::atoi(List7[size_t(menupos) - 1].c_str());
}

void Ui::sayjobentry(int n, int KeyCode) {
    if (n < 1 || n > world.jobs) return;
    const size_t j = size_t(n);
    if (KeyCode == key::left) {
        playsound("/sounds/menu/arrowH.wav");
        sayit(sayrequirements(world, world.requires_[j]), 0);
    } else if (KeyCode == key::right) {
        playsound("/sounds/menu/arrowH.wav");
        sayit(saygives(world.gives[j]), 0);
    } else {
        sayit(world.job[j] + ".  " + world.jobdesc[j], 0);
    }
}

void Ui::openperksfromjobs() {
    menunum = menu::perks;
    menupos = 0;
    menumode = 0;
    voiced("/sounds/Menu/PFaultPerks.wav");
    sayit("Perks and faults menu.", 2);
}

void Ui::takejobonline(const std::string& job, int x, int y, int layer) {
    send(wire::TakeJob{job, x, y, layer}.encode());
}

void Ui::startjob(int n) {
    const int p = world.curplot;
    // The menu counts the worker as busy before the task starts; takejob gives it back
    // when it refuses the task, and says which refusal it was.
    world.freeworkers[size_t(p)] -= 1;
    const TakeResult r = takejob(world, rng, *this, p, n, world.curx, world.cury, world.curlayer);
    // Whatever came of it, the keys go back to the grid, so the next letter is a grid
    // key and not a search in a list that is no longer spoken.
    menunum = menu::none;
    menupos = 0;
    switch (r) {
    case TakeResult::Started: sayit("Task started.", 0); break;
    case TakeResult::SentOnline: break; // the server's answer reports the new task
    case TakeResult::NoEnergy:
        voiced("/sounds/Menu/PNoFood.wav");
        sayit("Not enough food energy.", 2);
        break;
    case TakeResult::NoSlot:
        sayit("Too many tasks are running.  Wait for one to finish.", 0);
        break;
    }
}

void Ui::askplotname() {
    if (settings.speechmode == 0) sayit(plotnameprompt, 1);
    const std::string name = inputbox(plotnameprompt, "Choose name");
    const std::string problem = plotnameproblem(name);
    if (!problem.empty()) {
        sayit(problem, 0);
        return;
    }
    send(wire::Settle{name, world.curx, world.cury, world.curlayer}.encode());
    menunum = menu::none;
    menupos = 0;
    menumode = 0;
}

int Ui::jobentrykey(int KeyCode, int Shift) {
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    if (leavelist(KeyCode)) return 0;
    if (!steplist(KeyCode, Shift)) return 0;
    const int n = entrynumber();
    if (n < 1 || n > world.jobs) return 0;
    if (KeyCode != key::enter) {
        sayjobentry(n, KeyCode);
        return 0;
    }
    return n;
}

void Ui::availablejobskey(int KeyCode, int Shift) {
    const int n = jobentrykey(KeyCode, Shift);
    if (n == 0) return;
    const std::string& name = world.job[size_t(n)];
    if (name == "Set your perks and fault") {
        openperksfromjobs();
        return;
    }
    if (name == "Check store") {
        checkstore(world.curx, world.cury);
        return;
    }
    if (world.connected != 0) {
        if (int action = landactionof(name)) {
            sayit("Surveying the surrounding lands, one moment please.", 0);
            landcount = 0;
            landaction = action;
            send(wire::Land{0}.encode());
            hold(1);
            return;
        }
        if (name == "Settle a new plot of land") {
            askplotname();
            return;
        }
    }
    if (world.freeworkers[size_t(world.curplot)] < 1) {
        sayit("No free workers.", 0);
        return;
    }
    if (buildingjob(world.gives[size_t(n)]) && Shift == 0) {
        sayit("For buildings, hold shift and press Enter to confirm.", 0);
        return;
    }
    startjob(n);
}

void Ui::alljobskey(int KeyCode, int Shift) {
    const int n = jobentrykey(KeyCode, Shift);
    if (n == 0) return;
    if (world.job[size_t(n)] == "Set your perks and fault") {
        openperksfromjobs();
        return;
    }
    if (world.freeworkers[size_t(world.curplot)] < 1) {
        sayit("No free workers.", 0);
        return;
    }
    if (!jobqualify(world, n, world.curplot, world.curx, world.cury, world.curlayer)) {
        voiced("/sounds/Menu/PMissing.wav");
        sayit("Missing requirements.", 2);
        return;
    }
    // A tile holds one task at a time: the available jobs of a busy tile are none, and
    // this list must not start a second task there either.
    if (occupiestile(world.requires_[size_t(n)]) && taskhere()) {
        sayit("Another task is already running on this tile.", 0);
        return;
    }
    startjob(n);
}

bool Ui::taskhere() const {
    for (int s = 1; s <= world.tasks; ++s)
        if (world.tasktime[size_t(s)] > 0 && world.taskplot[size_t(s)] == world.curplot &&
            world.taskx[size_t(s)] == world.curx && world.tasky[size_t(s)] == world.cury &&
            world.tasklayer[size_t(s)] == world.curlayer)
            return true;
    return false;
}

void Ui::ongoingjobskey(int KeyCode, int Shift) {
    if (leavelist(KeyCode)) return;
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    // Rebuilt on every key, so a task that finished while the menu was open drops out.
    showtasks();
    if (!steplist(KeyCode, Shift)) return;
    const int s = entrynumber();
    if (s < 1 || s > world.tasks) return;
    const int j = world.taskjob[size_t(s)];
    const std::string name = j >= 1 && j <= world.jobs ? world.job[size_t(j)] : std::string();
    sayit(tasktext(name, world.tasktime[size_t(s)]), 0);
}

void Ui::showtasks() {
    List7.clear();
    for (int s = 1; s <= world.tasks; ++s)
        if (world.tasktime[size_t(s)] > 0 && world.taskplot[size_t(s)] == world.curplot) List7.push_back(std::to_string(s));
}

} // namespace tw
