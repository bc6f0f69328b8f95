// The world's side of lands: the messages *LAND*, *PROT*, *ATTACK*, *CART*
// and *SETTLE*, carts arriving and shields running out. The rules are in
// server/lands.cpp; here they are applied to the players and told. A change to two
// players marks both dirty in the same turn, so persist() writes them in one
// transaction, and the loop sends nothing before that commit. An attack or a cart on
// the land of another process's player goes there through crossing_lands.cpp.

#include "server/world/world.h"

#include "game/items.h"
#include "game/joblang.h"
#include "game/jobs.h"
#include "game/names/itemname.h"
#include "game/plotgen.h"
#include "game/rules.h"
#include "server/rules/accountname.h"
#include "server/rules/places.h"
#include "server/world/turn.h"
#include "wire/toclient.h"

namespace tw::server {

namespace {

const char* const attackjob[] = {"", "Send a pikeman to rob your rivals", "Send a knight to rob your rivals", "",
                                 "Send a saboteur to attack one of your rivals"};
const char* const cartjob = "Send supplies to another land";
const char* const settlejob = "Settle a new plot of land";

struct Quiet final : GameEvents {};

/// Log lines of the rules go to the server's log.
struct Logged final : GameEvents {
    explicit Logged(Outbox& o) : out(o) {}
    void log(const std::string& line) override { out.log(line); }
    Outbox& out;
};

/// "a storehouse, 50 food energy, 4 lumber, ..." from a requirement string.
std::string needs(std::string_view r) {
    std::vector<std::string> parts;
    while (!r.empty()) {
        std::string_view b = nextbracket(r);
        if (b.substr(0, 2) == "T=") {
            if (b == "T=30") parts.push_back("a storehouse to leave from");
            continue;
        }
        if (b.substr(0, 2) == "D=" || b.substr(0, 5) == "TIMEx" || b.substr(0, 6) == "STAGE=" || b == "ONLINE")
            continue;
        Split sp = splitamount(b);
        const double n = amountvalue(sp);
        if (samecode(sp.code, "ENERGY")) parts.push_back(numbertext(n) + " food energy");
        else if (samecode(sp.code, "COIN")) parts.push_back(numbertext(n) + " coins");
        else parts.push_back(numbertext(n) + " " + itemname(sp.code, n));
    }
    return joinlist(parts);
}

} // namespace

std::string World::landnameof(const Player& p, int plot) const { return landname(p.s.plotname[plot], p.nickname); }

void World::landmsg(Session& ss, const wire::Land& m) {
    const long long offset = m.offset.in(0, 1000000000).value_or(0);
    readremotelands();
    send(ss, landlistpage(*ss.player, offset));
}

void World::protmsg(Session& ss) {
    Player& p = *ss.player;
    const std::string text = toggleprotection(p.lands, p.s, ss.curplot, tick_);
    p.dirty = true;
    landnote(p);
    send(ss, wire::says(text));
}

void World::attackmsg(Session& ss, const std::optional<wire::Attack>& m) {
    Player& p = *ss.player;
    GameState& s = p.s;
    const int t = ss.curplot;
    if (!m) return refuse(ss, "That attack was not understood.");
    auto action = m->action.in(1, 4);
    if (!action || *action == 3) return refuse(ss, "That attack was not understood.");
    const std::optional<Spot> at = spotof(m->x, m->y, m->layer);
    if (!at) return refuse(ss, notonplot);
    readremotelands();
    LandRef target = findland(m->land);
    if (!target.owner && !target.remote) return refuse(ss, "There is no land of that name.");
    if (target.owner == &p) return refuse(ss, "You can not attack your own land.");
    const int tt = target.plot;
    if (landprotected(target)) return refuse(ss, "That land is protected from attacks.");
    const int job = findjob(table_, attackjob[*action]);
    if (job == 0) return refuse(ss, "That attack was not understood.");
    const int a = int(*action);

    Snapshot mine = snapshot(p, t);
    Logged cap(out_);
    bool ok = false;
    withjobs(s, [&] {
        ok = meetsjob(s, job, t, at->x, at->y, at->layer);
        if (ok) useup(s, cap, t, s.requires_[job]) /* the table is lent to s here */;
    });
    if (!ok) {
        senddiff(p, mine); // reading a negative row mends it
        return refuse(ss, "An attack needs " + needs(table_.requires_[job]));
    }
    dropprotection(p.lands, s, tick_);
    landnote(p);
    if (!target.owner) {
        // The target's process strikes and answers; the outcome is told when it comes back.
        sendaway(p, a, Cart{0, t, target.remote, tt, "", 0}, landtitle(target));
        senddiff(p, mine);
        send(ss, updmsg(ss));
        return;
    }
    Player& q = *target.owner;
    Snapshot theirs = snapshot(q, tt);
    // The target's side: one step on the target's world alone.
    Quiet quiet;
    const AttackOutcome o = strike(q.s, tt, a, q.rng, quiet);
    const bool home = bringhome(s, t, a, o, p.rng, cap);
    p.dirty = true;
    q.dirty = true;
    senddiff(p, mine);
    senddiff(q, theirs);
    report(p, attackertext(a, landnameof(q, tt), o, home));
    report(q, defendertext(a, p.nickname, q.s.plotname[tt], o));
    send(ss, updmsg(ss));
    if (Session* qs = sessionof(q); qs && qs->ready) send(*qs, updmsg(*qs));
}

void World::cartmsg(Session& ss, const std::optional<wire::Cart>& m) {
    Player& p = *ss.player;
    GameState& s = p.s;
    const int t = ss.curplot;
    if (!m) return refuse(ss, "That cart was not understood.");
    const std::optional<Spot> at = spotof(m->x, m->y, m->layer);
    if (!at) return refuse(ss, notonplot);
    readremotelands();
    LandRef target = findland(m->land);
    if (!target.owner && !target.remote) return refuse(ss, "There is no land of that name.");
    const int tt = target.plot;
    if (target.owner == &p && tt == t) return refuse(ss, "The goods are already on this plot.");
    if (target.owner != &p && landprotected(target))
        return refuse(ss, "That land cannot receive transports while it has protected status.");
    const long long amount = m->amount.in(-1000000000000LL, 1000000000000LL).value_or(0);
    int onroad = 0;
    for (const Cart& c : p.lands.carts)
        if (c.fromplot == t) ++onroad;
    Snapshot before = snapshot(p, t);
    if (std::string problem = cartproblem(s, t, m->item, amount, onroad); !problem.empty()) {
        senddiff(p, before);
        return refuse(ss, problem);
    }
    const int job = findjob(table_, cartjob);
    bool ok = false;
    if (job != 0) withjobs(s, [&] { ok = meetsjob(s, job, t, at->x, at->y, at->layer); });
    if (!ok) {
        senddiff(p, before);
        return refuse(ss, "Carts leave from a storehouse.");
    }
    Logged cap(out_);
    const std::string code = s.itemcode[findrow(s, t, m->item)];
    additem(s, cap, t, code, -double(amount));
    p.lands.carts.push_back({tick_ + carttravel, t, target.owner ? target.owner->id : target.remote, tt, code,
                             double(amount)});
    p.dirty = true;
    senddiff(p, before);
    send(ss, wire::review("A cart left for " + landtitle(target) + " with " + numbertext(double(amount)) + " " +
                          itemname(code, double(amount)) + ".  It will arrive in " + durationtext(carttravel) + "."));
    send(ss, updmsg(ss));
}

void World::settlemsg(Session& ss, const std::optional<wire::Settle>& m) {
    if (!m) return refuse(ss, "That request was not understood.");
    settleland(ss, *m, ss.curplot, false);
}

void World::settleland(Session& ss, const wire::Settle& m, int t, bool claimed) {
    Player& p = *ss.player;
    GameState& s = p.s;
    if (t < 1 || t > s.plots) return refuse(ss, noplot);
    const std::string& name = m.name;
    const std::optional<Spot> at = spotof(m.x, m.y, m.layer);
    if (!at) return refuse(ss, notonplot);
    readremotelands();
    if (std::string problem = settleproblem(s, t, name, landnametaken(name), landtotal()); !problem.empty())
        return refuse(ss, problem);
    const int job = findjob(table_, settlejob);
    Snapshot before = snapshot(p, t);
    Logged cap(out_);
    bool ok = false;
    if (job != 0) withjobs(s, [&] { ok = meetsjob(s, job, t, at->x, at->y, at->layer); });
    if (!ok) {
        senddiff(p, before);
        return refuse(ss, job == 0 ? std::string("Settling is not possible here.")
                                   : "Settling needs " + needs(table_.requires_[job]));
    }
    // With several processes the database gives the name out: of two players who both
    // found it free, only one gets it. Asked off the loop; the answer checks all again
    // (the player went on meanwhile) and settles.
    if (cluster_ && !claimed) {
        senddiff(p, before);
        pause(ss);
        return read(
            [this, sid = ss.id, m, t, player = p.id, folded = foldname(name)](Store& st) -> Reader::Answer {
                const bool got = st.cluster()->claimland(player, folded);
                return [this, sid, m, t, got] {
                    if (Session* again = stillplaying(sid)) {
                        if (got) settleland(*again, m, t, true);
                        else if (t <= again->player->s.plots)
                            refuse(*again, settleproblem(again->player->s, t, m.name, true, landtotal()));
                    }
                    resume(sid);
                };
            },
            [this, sid = ss.id](const std::string& why) { readfailed(sid, std::string(wire::tag::settle), why); });
    }
    withjobs(s, [&] { useup(s, cap, t, s.requires_[job]); });
    // The worker moves, and the food energy paid goes with the settlers.
    s.workers[t] -= 1;
    s.freeworkers[t] -= 1;
    const int n = newplot(s, p.rng, cap, 1, 0, 1);
    s.plotname[n] = name;
    addlands(p, n);
    s.workers[n] = 1;
    s.maxworkers[n] = 2;
    s.freeworkers[n] = 1;
    s.energy[n] = 50;
    p.lands.shields.resize(size_t(n) + 1);
    p.dirty = true;
    senddiff(p, before);
    report(p, table_.completed[job]);
    send(ss, wire::plotlist(plotnames(p), true));
    send(ss, updmsg(ss));
    checkstage(p);
}

void World::landstick() {
    const bool shields = tick_ % 60 == 0;
    for (const auto& pp : players_) {
        Player& p = *pp;
        if (shields && expireshields(p.lands, p.s, tick_)) {
            p.dirty = true;
            landnote(p);
        }
        if (p.lands.carts.empty()) continue;
        auto& carts = p.lands.carts;
        for (size_t k = 0; k < carts.size();) {
            if (carts[k].arrives > tick_) {
                ++k;
                continue;
            }
            const Cart c = carts[k];
            carts.erase(carts.begin() + std::ptrdiff_t(k));
            p.dirty = true;
            Player* q = playerbyid(c.to);
            if (!q && cluster_ && shard_.of(c.to) != shard_.index) {
                // The receiver's process unloads it and answers.
                sendaway(p, 0, c, {});
                continue;
            }
            Quiet quiet;
            if (!q || c.toplot < 1 || c.toplot > q->s.plots) {
                // Nowhere to go: the goods come back (the sender always has the plot they left).
                if (c.fromplot < 1 || c.fromplot > p.s.plots) continue;
                Snapshot b = snapshot(p, c.fromplot);
                unload(p.s, c.fromplot, c, quiet);
                senddiff(p, b);
                report(p, cartbacktext(c));
                continue;
            }
            // The receiver's side: one step on the receiver's world alone.
            Snapshot b = snapshot(*q, c.toplot);
            unload(q->s, c.toplot, c, quiet);
            q->dirty = true;
            senddiff(*q, b);
            const std::string land = landnameof(*q, c.toplot);
            if (q == &p) {
                report(p, "Your cart has arrived at " + land + " with " + numbertext(c.amount) + " " +
                              itemname(c.code, c.amount) + ".");
            } else {
                report(p, cartreachedtext(land, c));
                report(*q, cartarrivedtext(p.nickname, q->s.plotname[c.toplot], c));
            }
        }
    }
}

} // namespace tw::server
