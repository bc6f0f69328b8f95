// A player's plots as the client sees them: the plot list, travelling to a plot
// (*TRAVEL*, *SYNC*), its items, tasks and quests, and the numbers of *UPD*.

#include "server/world/world.h"

#include "game/jobs.h"
#include "server/rules/standings.h"
#include "wire/toclient.h"

namespace tw::server {

// Plots are numbered from 1, so slot 0 of the state's arrays is skipped, and entry k of the
// returned list holds plot k+1.
std::vector<std::string> World::plotnames(const Player& p) const {
    const GameState& s = p.s;
    std::vector<std::string> names;
    for (int t = 1; t <= s.plots; ++t) names.push_back(s.plotname[t]);
    return names;
}

// The caller must pass a plot 1..plots. The tile and dirt grids go by pointer into the player's
// state, so wire::plot must read them before that state changes.
std::string World::plotmsg(const Player& p, int t, bool resync) const {
    const GameState& s = p.s;
    wire::PlotView v;
    v.name = s.plotname[t];
    v.protectedflag = s.plotprotected[t];
    v.tile = &s.tile[t];
    v.dirt = &s.dirt[t];
    v.workers = s.workers[t];
    v.maxworkers = s.maxworkers[t];
    v.freeworkers = s.freeworkers[t];
    v.extra = s.plotextra[t];
    v.energy = s.energy[t];
    return wire::plot(v, resync);
}

std::string World::itemsof(const Player& p, int t, bool resync) const {
    const GameState& s = p.s;
    std::vector<std::pair<std::string, double>> rows;
    // With no current plot (t is 0), this lists nothing. Otherwise every row on plot t is sent,
    // even several rows with one code.
    for (int i = 1; i <= s.items; ++i)
        if (t > 0 && s.itemplot[i] == t) rows.emplace_back(s.itemcode[i], s.itemamount[i]);
    return wire::items(rows, resync);
}

std::string World::tasksof(const Player& p, int t, bool resync) const {
    const GameState& s = p.s;
    std::vector<wire::TaskView> rows;
    // Only tasks with time left on plot t are listed. A job number outside the shared table is
    // sent with an empty name.
    for (int i = 1; i <= s.tasks; ++i)
        if (t > 0 && s.tasktime[i] > 0 && s.taskplot[i] == t) {
            const int j = s.taskjob[i];
            rows.push_back({j >= 1 && j <= table_.jobs ? table_.job[j] : std::string(), s.taskx[i], s.tasky[i],
                            s.tasklayer[i], double(s.tasktime[i])});
        }
    return wire::tasks(rows, resync);
}

std::string World::questsof(const Session& ss) const {
    // Every one of the questslots entries is always sent. A slot with no quest, or whose quest
    // findjob cannot find (0), keeps a default QuestView. Quests past questslots are not sent.
    std::vector<wire::QuestView> slots(questslots);
    for (int k = 0; k < questslots && k < int(ss.player->quests.size()); ++k)
        if (const int j = findjob(table_, ss.player->quests[size_t(k)]); j != 0)
            slots[size_t(k)] = {table_.job[j], table_.jobdesc[j], table_.requires_[j], table_.gives[j], table_.completed[j]};
    return wire::quests(slots, double(ss.checker));
}

// Amounts of all codes on the plot are added together: 3 wood and 2 stone give 5.
double World::inventorytotal(const Player& p, int t) const {
    double total = 0;
    for (int i = 1; i <= p.s.items; ++i)
        if (p.s.itemplot[i] == t) total += p.s.itemamount[i];
    return total;
}

std::string World::updmsg(const Session& ss) const {
    const Player& p = *ss.player;
    const GameState& s = p.s;
    const int t = ss.curplot;
    wire::Update u;
    // The player's own figures live at index 1 of the per-player arrays.
    u.coins = s.coins[1];
    // Before any travel, the plot figures keep the Update defaults.
    if (t > 0) {
        u.workers = s.workers[t];
        u.maxworkers = s.maxworkers[t];
        u.freeworkers = s.freeworkers[t];
        u.extra = s.plotextra[t];
        u.energy = s.energy[t];
        u.inventory = inventorytotal(p, t);
    }
    u.checker = double(ss.checker);
    u.stage = s.stage;
    u.donation = donationvalue(now());
    return wire::update(u);
}

// ---------------------------------------------------------------- the handlers

void World::plistmsg(Session& ss) { send(ss, wire::plotlist(plotnames(*ss.player))); }

void World::oversee(Session& ss, const std::string& name, bool resync) {
    const GameState& s = ss.player->s;
    int t = 0;
    // Names are compared exactly, and the loop stops at the first match.
    for (int k = 1; k <= s.plots && t == 0; ++k)
        if (s.plotname[k] == name) t = k;
    // An unknown name leaves curplot and ready as they were.
    if (t == 0) return send(ss, wire::says("You can only oversee your own plots."));
    ss.curplot = t;
    // Travelling starts the chain of messages that ends with *MSGS* again.
    if (!resync) ss.ready = false;
    send(ss, plotmsg(*ss.player, t, resync));
}

void World::travelmsg(Session& ss, const wire::Travel& r) { oversee(ss, r.plot, false); }
// *SYNC* differs from *TRAVEL* only in resync, so it keeps ready and asks the client for no new
// chain.
void World::syncmsg(Session& ss, const wire::Sync& r) { oversee(ss, r.plot, true); }
void World::itemsmsg(Session& ss) { send(ss, itemsof(*ss.player, ss.curplot, false)); }
void World::items2msg(Session& ss) { send(ss, itemsof(*ss.player, ss.curplot, true)); }
void World::tasksmsg(Session& ss) { send(ss, tasksof(*ss.player, ss.curplot, false)); }
void World::tasks2msg(Session& ss) { send(ss, tasksof(*ss.player, ss.curplot, true)); }
void World::questsmsg(Session& ss) { send(ss, questsof(ss)); }

} // namespace tw::server
