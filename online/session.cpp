#include "online/session.h"

#include "game/rules.h"
#include "wire/toserver.h"

namespace tw {

// In the order the server's messages are documented in.
const Online::Tag Online::tags[] = {
    {wire::tag::seq, &Online::onT},          {wire::tag::setup, &Online::onSETUP},
    {wire::tag::err, &Online::onERR},        {wire::tag::welcome, &Online::onWELCOME},
    {wire::tag::plist, &Online::onPLIST},    {wire::tag::plist2, &Online::onPLIST2},
    {wire::tag::plot, &Online::onPLOT},      {wire::tag::plot2, &Online::onPLOT2},
    {wire::tag::items, &Online::onITEMS},    {wire::tag::items2, &Online::onITEMS2},
    {wire::tag::tasks, &Online::onTASKS},    {wire::tag::tasks2, &Online::onTASKS2},
    {wire::tag::sales, &Online::onSALES},    {wire::tag::quests, &Online::onQUESTS},
    {wire::tag::msgs, &Online::onMSGS},      {wire::tag::sale, &Online::onSALE},
    {wire::tag::taskstarted, &Online::onTS}, {wire::tag::upd, &Online::onUPD},
    {wire::tag::add, &Online::onADD},        {wire::tag::tile, &Online::onTILE},
    {wire::tag::mall, &Online::onMALL},      {wire::tag::land, &Online::onLAND},
    {wire::tag::paf, &Online::onPAF},        {wire::tag::score, &Online::onSCORE},
    {wire::tag::story, &Online::onSTORY},    {wire::tag::end, &Online::onEND},
    {wire::tag::perform, &Online::onPERFORM}, {wire::tag::achlist, &Online::onACHLIST},
    {wire::tag::ssays, &Online::onSSAYS},    {wire::tag::ssays2, &Online::onSSAYS2},
    {wire::tag::ssays3, &Online::onSSAYS3},  {wire::tag::ssays4, &Online::onSSAYS4},
    {wire::tag::ach, &Online::onACH},        {wire::tag::say, &Online::onSAY},
};

void Online::winsock1senddata(const std::string& tempm) {
    if (ui.world.connected == 0) return;
    std::string error;
    // While reconnecting there is no connection to refuse it: the loss is being dealt with.
    if (!ui.platform.netsend(tempm + "\n", error) && !reconnecting_) ui.msgbox(error);
}

void Online::Winsock1_DataArrival(const std::string& data) {
    if (ui.world.connected == 0) return;
    inbuf_.feed(data);
    // Messages are handled one line at a time, in the order they came. A handler that
    // waits lets later arrivals run; they take the next lines from the same buffer, so
    // nothing is handled twice or out of turn. Past a few waits inside each other an
    // arrival only joins the buffer, and the waits below take its lines when they end:
    // a server that sends a story or a notice with each packet cannot pile up waits
    // until the stack runs out.
    if (nested_ >= maxnesting) return;
    ++nested_;
    struct Unnest {
        int& n;
        ~Unnest() { --n; }
    } unnest{nested_};
    std::string line;
    while (inbuf_.next(line)) {
        if (skipping_) {
            skipping_ = false;
            continue;
        }
        if (line.starts_with(wire::question)) {
            // The server's question comes alone; whatever came with it is dropped.
            inbuf_.clear();
            ui.send(wire::Login{ui.version, ui.settings.accountname, ipreply}.encode());
            return;
        }
        handleline(line);
        if (ui.world.connected == 0) {
            inbuf_.clear();
            return;
        }
    }
    if (inbuf_.pending() > maxmessage) {
        ui.debuglog("A message from the server of over " + std::to_string(maxmessage) +
                    " bytes without a line end was dropped");
        inbuf_.clear();
        skipping_ = true;
    }
}

void Online::handleline(const std::string& line) {
    if (line.empty() || line[0] != '*') return; // a keep-alive, a stray line end or junk
    // The tag is what stands between the first two asterisks; no tag holds one.
    const size_t close = line.find('*', 1);
    if (close == std::string::npos) return;
    const std::string_view tag = std::string_view(line).substr(1, close - 1);
    for (const Tag& t : tags) {
        if (tag != t.tag) continue;
        wire::Fields f(line.substr(close + 1));
        try {
            (this->*t.handler)(f);
        } catch (const TableFull& e) {
            ui.debuglog(std::string("error in Winsock1_DataArrival: ") + e.what());
        }
        return;
    }
}

void Online::Winsock1_Close(int code, const std::string& why) {
    inbuf_.clear();
    skipping_ = false;
    if (ui.world.connected == 0) return;
    if (reconnecting_) {
        // A try's connection could not be opened, or ended before the player was back.
        ui.debuglog("Reconnecting to the game server failed: " + why);
        ui.platform.netclose();
        tryagain(refusal_.empty() ? std::string("The game server could not be reached.") : refusal_);
        return;
    }
    // A game the player was in: the connection is made again by itself. An END the
    // server sent has already ended the game, and a log-in cut short ends as it did.
    if (code != 1 && ui.world.connected == 2) {
        lostconnection(why);
        return;
    }
    if (code == 1) {
        forgetsession();
        ui.debuglog("The game server could not be reached: " + why);
        ui.world.plots = 0;
        ui.world.connected = 0;
        ui.menunum = 1;
        ui.menupos = 0;
        ui.sayit("The game server could not be reached at " + gamehost + ", port " + std::to_string(gameport) +
                     ".  Please try again later.",
                 0);
        ui.playsound("/sounds/menu/disconnect.wav");
        return;
    }
    if (code == 2) ui.debuglog("The connection to the game server broke: " + why);
    ui.platform.netclose();
    endgame();
}

void Online::endgame(const std::string& why) {
    stopreconnecting();
    forgetsession();
    ui.world.plots = 0;
    ui.menunum = 1;
    ui.menupos = 0;
    ui.pafpending = false;
    // One speech: the reason and the disconnection, so one does not cut the other off.
    ui.sayit((why.empty() ? "" : why + "  ") + "You have been disconnected from the server.", 0);
    ui.playsound("/sounds/menu/disconnect.wav");
    ui.world.connected = 0;
    inbuf_.clear();
}

void Online::disconnect() {
    stopreconnecting();
    forgetsession();
    ui.platform.netclose();
    inbuf_.clear();
    skipping_ = false;
}

void Online::tick() {
    // Counted on every tick, story waits and the setup menu included: a server that
    // drops silent clients must not drop a player listening to the story.
    pingticks += 1;
    if (pingticks >= 15) {
        pingticks = 0;
        if (ui.world.connected != 0) ui.send(std::string(wire::keepalive));
    }
}

void Online::onT(wire::Fields& f) {
    const int n = f.whole();
    if (n < 1 || n > 20) return; // no number the server gives
    int last = tseq;
    while (last > n) last -= 20;
    for (int k = last + 1; k <= n - 1; ++k) {
        int m = k;
        while (m <= 0) m += 20;
        ui.send(wire::Resend{m}.encode());
    }
    tseq = n;
}

void Online::dumpstate(JsonOut& j) const {
    const GameState& w = ui.world;
    j.field("connected", w.connected).field("tseq", tseq).field("checkervar", checkervar);
    j.field("checkersource", checkersource).field("syncplot", syncplot).field("missedmsgs", missedmsgs);
    j.field("replyto", replyto).field("chatlog1", ui.chatlog.size() > 1 ? ui.chatlog[1] : std::string());
    // What the server has told about the overseen plot: "CODE amount" rows and
    // "job:seconds" tasks, so a test can follow the world across log-ins.
    std::string items, tasks;
    for (int i = 1; i <= w.items; ++i)
        if (w.itemplot[size_t(i)] == 1 && w.itemamount[size_t(i)] != 0)
            items += (items.empty() ? "" : ",") + w.itemcode[size_t(i)] + " " + numbertext(w.itemamount[size_t(i)]);
    for (int i = 1; i <= w.tasks; ++i)
        if (w.tasktime[size_t(i)] > 0)
            tasks += (tasks.empty() ? "" : ",") + w.job[size_t(w.taskjob[size_t(i)])] + ":" +
                     std::to_string(w.tasktime[size_t(i)]);
    j.field("inventory", items).field("tasks", tasks);
}

} // namespace tw
