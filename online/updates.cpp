// What the server sends during play: a task started, the periodic update with its two
// consistency checks, an item added, a tile changed, a store's stock, story chapters,
// rewards and notices, and the end of the online game.

#include "game/items.h"
#include "game/rules.h"
#include "online/session.h"
#include "wire/toserver.h"

namespace tw {

namespace {

bool ongrid(int x, int y) { return x >= 1 && x <= 10 && y >= 1 && y <= 10; }

} // namespace

void Online::onTS(wire::Fields& f) {
    GameState& w = ui.world;
    int s = 0;
    for (int i = w.tasks; i >= 1; --i)
        if (w.tasktime[size_t(i)] < 1) {
            s = i;
            break;
        }
    if (s == 0) {
        s = w.tasks + 1;
        w.growtasks(s);
        w.tasks = s;
    }
    w.taskplot[size_t(s)] = 1;
    w.taskjob[size_t(s)] = jobnamed(f.text());
    w.taskx[size_t(s)] = f.whole();
    w.tasky[size_t(s)] = f.whole();
    w.tasklayer[size_t(s)] = f.whole();
    w.tasktime[size_t(s)] = f.whole();
    ui.sayit("Task started.", 0);
}

void Online::onUPD(wire::Fields& f) {
    GameState& w = ui.world;
    w.growplots(1);
    w.growplayers(1);
    w.coins[1] = f.whole();
    w.workers[1] = f.whole();
    w.maxworkers[1] = f.whole();
    w.freeworkers[1] = f.whole();
    w.plotextra[1] = f.whole();
    w.energy[1] = f.whole();
    const int checker = f.whole();
    const double stage = f.number();
    onlinestage = stage;
    w.stage = wire::wholepart(stage);
    ui.donationvalue = f.whole();
    const double total = f.number();
    // The inventory is added up now, when the server's total was true: items that
    // arrive during a story wait below must not look like a difference.
    double mine = 0;
    for (int i = 1; i <= w.items; ++i)
        if (w.itemplot[size_t(i)] == 1) mine += w.itemamount[size_t(i)];

    if (checker != checkervar) {
        ui.debuglog(std::to_string(checkervar) + " <> " + std::to_string(checker));
        checkervar = checker;
        ui.send(wire::Report{"Checkervar fail= " + checkersource}.encode());
        ui.send(wire::Sync{syncplot}.encode());
        oldplots = w.plots;
        w.plots = 0;
    }
    const double last = ui.laststage;
    if (last > stage || (last < 4 && stage >= 4) || (last <= 4 && stage > 4) || (last < 6 && stage >= 6)) {
        ui.laststage = stage;
        stagemusic(stage);
    }
    if (mine != total) {
        ui.debuglog(numbertext(mine) + " <I> " + numbertext(total));
        ui.send(wire::Report{"Inventory fail= " + numbertext(mine) + "/" + numbertext(total)}.encode());
        w.items = 0;
        ui.send(wire::ask(wire::tag::items2));
    }
}

void Online::onADD(wire::Fields& f) {
    const std::string code = f.text();
    const int amount = f.whole();
    checkervar = f.whole();
    checkersource = "Add";
    if (code.empty()) return;
    ui.world.growplots(1);
    ui.world.growplayers(1);
    additem(ui.world, ui, 1, code, amount);
}

void Online::onTILE(wire::Fields& f) {
    GameState& w = ui.world;
    const TileCode code = f.tile();
    const int x = f.whole(), y = f.whole(), layer = f.whole();
    checkervar = f.whole();
    checkersource = "Tile";
    if (!ongrid(x, y)) return;
    w.growplots(1);
    if (layer == 1) w.tile[1][size_t(x)][size_t(y)] = code;
    else if (layer == 2) w.dirt[1][size_t(x)][size_t(y)] = code;
    ui.drawtile(1, x, y);
}

void Online::onSALE(wire::Fields& f) {
    const std::string code = f.text();
    const int x = f.whole(), y = f.whole();
    const int stock = f.whole();
    for (int i = 1; i <= ui.stores; ++i)
        if (ui.storeitem[size_t(i)] == code && ui.storex[size_t(i)] == x && ui.storey[size_t(i)] == y)
            ui.storestock[size_t(i)] = stock;
}

void Online::onSTORY(wire::Fields& f) {
    switch (f.whole()) {
    case 1: storymusic("/../menu/story1.mp3", 265); break;
    case 2: storymusic("/../menu/story2.mp3", 56); break;
    case 3: storymusic("/../menu/story3.mp3", 99); break;
    case 4: storymusic("/../menu/story4.mp3", 135); break;
    default: break;
    }
}

void Online::onEND(wire::Fields& f) {
    // The server may say why it ends the session (another log-in of the account, the
    // server stopping, a moderator): kept to one safe sentence of at most 300 bytes.
    std::string why = serviceanswer("x\n" + f.text()).text;
    ui.platform.netclose();
    endgame(why);
}

void Online::onPERFORM(wire::Fields& f) {
    const std::string what = f.text();
    const double amount = f.number();
    perform(ui.world, what, amount);
}

void Online::onSSAYS(wire::Fields& f) { ui.sayit(f.text(), 0); }

void Online::onSSAYS2(wire::Fields& f) {
    const std::string text = f.text();
    ui.intoreview(text);
    ui.sayit(text, 0);
    ui.drawitems();
}

// A chat line of the server's own: heard like a player's, from "The server".
void Online::onSSAYS3(wire::Fields& f) { hearsomething("The server", f.text(), true); }

void Online::onSSAYS4(wire::Fields& f) { ui.intoreview(f.text()); }

} // namespace tw
