// The messages that bring the player's world onto the client after the log-in: the
// account, the plot list, the overseen plot, its inventory, tasks, stores, quests and
// the messages kept while the player was away. Online the client holds one plot, the
// one being overseen, always as plot 1.

#include "game/items.h"
#include "game/perks.h"
#include "online/session.h"
#include "ui/keytexts.h"
#include "wire/toserver.h"

#include <algorithm>
#include <vector>

namespace tw {

namespace {

/// A count read from the wire, kept within what its table can hold.
int bounded(int n, int limit) { return std::clamp(n, 0, limit); }

/// A perk or fault the client knows, else none.
int choice(int v, int count) { return v >= 1 && v <= count ? v : 0; }

} // namespace

int Online::jobnamed(const std::string& name) const {
    // The last match, as the job table is read from its end.
    for (int i = ui.world.jobs; i >= 1; --i)
        if (ui.world.job[size_t(i)] == name) return i;
    return 0;
}

void Online::onSETUP(wire::Fields&) {
    ui.menunum = 2;
    ui.menupos = 0;
    if (ui.settings.menuvoice <= 1) ui.playsound("/sounds/Menu/PNickname.wav");
    ui.sayit("Because this is your first time signing in, please choose a nick name that other players will know you "
             "by.",
             2);
}

void Online::onERR(wire::Fields& f) {
    const std::string text = f.text();
    // A refused greeting while reconnecting is said as the reason the try failed.
    if (reconnecting_) refusal_ = text;
    else ui.sayit(text, 0);
}

void Online::onWELCOME(wire::Fields& f) {
    GameState& w = ui.world;
    w.growplayers(1);
    ui.nickname = f.text();
    welcometext = f.text();
    w.coins[1] = f.whole();
    w.perk1[1] = choice(f.whole(), perkcount);
    w.perk2[1] = choice(f.whole(), perkcount);
    w.fault[1] = choice(f.whole(), faultcount);
    f.text(); // two numbers the client has no use for
    f.text();
    onlinestage = f.number();
    w.stage = wire::wholepart(onlinestage);
    ui.donationvalue = f.whole();
    readplotlist(f);
    ui.laststage = onlinestage;
    ui.landcount = 0;
    ui.menunum = 0;
    ui.menupos = 0;
    w.connected = 2;
    // Back after a lost connection: no story again, and the plot list comes next.
    if (reconnecting_) return;
    stagemusic(onlinestage);
    ui.intoreview(welcometext);
    ui.sayit("Connected.  " + welcometext, 0);
    if (ui.menunum == 9) {
        // The plot list came while the story played, and opened "My plots" silently.
        ui.playsound("/sounds/Menu/pmenu.wav");
        ui.hold(0.75);
        ui.sayit("Choose the land you want to oversee.", 0);
    }
}

void Online::readplotlist(wire::Fields& f) {
    GameState& w = ui.world;
    const int n = bounded(f.whole(), maxplots);
    w.growplots(n);
    w.plots = n;
    for (int i = 1; i <= n; ++i) {
        w.plotname[size_t(i)] = f.text();
        w.plotowner[size_t(i)] = 1;
    }
}

void Online::onPLIST(wire::Fields& f) {
    readplotlist(f);
    if (reconnecting_ && !keptplot_.empty()) {
        const GameState& w = ui.world;
        for (int i = 1; i <= w.plots; ++i)
            if (w.plotname[size_t(i)] == keptplot_) {
                // Back to the plot the player was on, as choosing it in "My plots" does.
                ui.send(wire::Travel{keptplot_}.encode());
                ui.menunum = 0;
                ui.menupos = 0;
                ui.menumode = 9;
                return;
            }
    }
    ui.openmenu(9);
    ui.menumode = 0;
    if (reconnecting_) {
        // No plot to go back to (it is gone, or none was chosen yet): the player chooses.
        reconnected("Choose the land you want to oversee.");
        return;
    }
    if (ui.waitcount == 0) {
        ui.playsound("/sounds/Menu/pmenu.wav");
        ui.hold(0.75);
        ui.sayit("Choose the land you want to oversee.", 0);
    }
}

void Online::onPLIST2(wire::Fields& f) { readplotlist(f); }

void Online::readplot(wire::Fields& f) {
    GameState& w = ui.world;
    w.growplots(1);
    w.growplayers(1);
    w.plotname[1] = f.text();
    syncplot = w.plotname[1];
    w.plotprotected[1] = f.whole();
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            w.tile[1][size_t(x)][size_t(y)] = f.tile();
            w.dirt[1][size_t(x)][size_t(y)] = f.tile();
        }
    w.plotowner[1] = 1;
    w.workers[1] = f.whole();
    w.maxworkers[1] = f.whole();
    w.freeworkers[1] = f.whole();
    w.plotextra[1] = f.whole();
    w.energy[1] = f.whole();
}

void Online::onPLOT(wire::Fields& f) {
    GameState& w = ui.world;
    readplot(f);
    w.curplot = 1;
    w.curx = 5;
    w.cury = 5;
    w.curlayer = 1;
    if (reconnecting_ && w.plotname[1] == keptplot_) {
        // Where the cursor was when the connection was lost.
        w.curx = std::clamp(keptx_, 1, 10);
        w.cury = std::clamp(kepty_, 1, 10);
        w.curlayer = keptlayer_ == 2 ? 2 : 1;
    }
    const std::string text = f.text();
    if (!text.empty()) {
        ui.sayit(text, 0);
        ui.hold(0.5);
    }
    if (w.plots == 0) w.plots = 1;
    ui.send(wire::ask(wire::tag::items));
}

void Online::onPLOT2(wire::Fields& f) {
    GameState& w = ui.world;
    readplot(f);
    if (w.plots == 0) w.plots = 1;
    if (w.plots < oldplots) w.plots = oldplots;
}

void Online::readitems(wire::Fields& f) {
    GameState& w = ui.world;
    const int n = bounded(f.whole(), maxitems);
    w.growitems(n);
    w.items = n;
    for (int i = 1; i <= n; ++i) {
        w.itemplot[size_t(i)] = 1;
        w.itemcode[size_t(i)] = f.text();
        w.itemamount[size_t(i)] = f.whole();
    }
    ui.redraw(Redraw::Items, 1, 0, 0);
}

void Online::onITEMS(wire::Fields& f) {
    readitems(f);
    ui.send(wire::ask(wire::tag::tasks));
}

void Online::onITEMS2(wire::Fields& f) {
    readitems(f);
    ui.send(wire::ask(wire::tag::tasks2));
}

void Online::readtasks(wire::Fields& f) {
    GameState& w = ui.world;
    const int n = bounded(f.whole(), maxtasks);
    w.growtasks(n);
    w.tasks = n;
    for (int i = 1; i <= n; ++i) {
        w.taskplot[size_t(i)] = 1;
        w.taskjob[size_t(i)] = jobnamed(f.text());
        w.taskx[size_t(i)] = f.whole();
        w.tasky[size_t(i)] = f.whole();
        w.tasklayer[size_t(i)] = f.whole();
        w.tasktime[size_t(i)] = f.whole();
    }
}

void Online::onTASKS(wire::Fields& f) {
    readtasks(f);
    ui.send(wire::ask(wire::tag::sales));
}

void Online::onTASKS2(wire::Fields& f) { readtasks(f); }

void Online::onSALES(wire::Fields& f) {
    const int n = bounded(f.whole(), Ui::maxstores);
    ui.growstores(n);
    ui.stores = n;
    for (int i = 1; i <= n; ++i) {
        ui.storeitem[size_t(i)] = f.text();
        ui.storex[size_t(i)] = f.whole();
        ui.storey[size_t(i)] = f.whole();
        ui.storeprice[size_t(i)] = f.whole();
        ui.storestock[size_t(i)] = f.whole();
    }
    ui.send(wire::ask(wire::tag::quests));
}

void Online::onQUESTS(wire::Fields& f) {
    GameState& w = ui.world;
    // The three quest rows follow the job table; a new list replaces them, so an old
    // quest can no longer be taken and the table never fills up with them.
    if (questbase == 0 || questbase > w.jobs) questbase = w.jobs;
    w.jobs = questbase;
    for (int q = 0; q < 3; ++q) {
        const int j = w.jobs + 1;
        w.growjobs(j);
        w.jobs = j;
        w.job[size_t(j)] = f.text();
        w.jobdesc[size_t(j)] = f.text();
        w.requires_[size_t(j)] = f.text();
        w.gives[size_t(j)] = f.text();
        w.completed[size_t(j)] = f.text();
        w.takesound[size_t(j)].clear();
        w.finishsound[size_t(j)].clear();
    }
    checkervar = f.whole();
    checkersource = "Quests";
    missedmsgs = 0;
    ui.send(wire::ask(wire::tag::msgs));
}

void Online::onMSGS(wire::Fields& f) {
    const int n = bounded(f.whole(), int(Online::maxmessage));
    // Only the newest texts fit in the history: the older ones of a long list are read
    // and counted, but not pushed through it one by one.
    std::vector<std::string> texts;
    int received = 0;
    for (; received < n && f.more(); ++received) {
        std::string text = f.text();
        if (!text.empty()) texts.push_back(std::move(text));
    }
    const size_t keep = std::min(texts.size(), size_t(reviewsize));
    for (size_t i = texts.size() - keep; i < texts.size(); ++i) ui.intoreview(texts[i]);
    missedmsgs += received;
    checkersource = "Messages";
    if (f.whole() == 1) {
        ui.send(wire::ask(wire::tag::msgs));
        return;
    }
    GameState& w = ui.world;
    w.growplots(1); // a list that comes before any plot still ends on a plot name
    ui.newsong(w.curlayer == 2 ? "underground.mp3" : "surface.mp3", -1);
    ui.drawscreen();
    std::string tail = ".";
    if (missedmsgs == 1) tail = ".  Check game history for 1 missed message.";
    else if (missedmsgs > 1) tail = ".  Check game history for " + std::to_string(missedmsgs) + " missed messages.";
    const std::string where = "You are overseeing the plot: " + w.plotname[1] + tail;
    if (reconnecting_) reconnected(where);
    else ui.sayit(where, 0);
}

void Online::onPAF(wire::Fields& f) {
    GameState& w = ui.world;
    w.growplayers(1);
    w.perk1[1] = choice(f.whole(), perkcount);
    w.perk2[1] = choice(f.whole(), perkcount);
    w.fault[1] = choice(f.whole(), faultcount);
    // Saved only when the server took what the player asked for; a refusal sends the
    // values that stay, taken in silence, and says why in the message after them.
    const bool asked = ui.pafpending && w.perk1[1] == ui.pafasked[0] && w.perk2[1] == ui.pafasked[1] &&
                       w.fault[1] == ui.pafasked[2];
    ui.pafpending = false;
    if (asked) ui.sayit("Perks and fault settings saved.", 0);
}

void Online::stagemusic(double stage) {
    if (stage < 4) storymusic("/../menu/story1.mp3", 265);
    else if (stage <= 5) storymusic("/../menu/story2.mp3", 56);
    else if (stage >= 6) storymusic("/../menu/story3.mp3", 99);
}

void Online::storymusic(const char* file, int seconds) { ui.storywait(file, seconds); }

} // namespace tw
