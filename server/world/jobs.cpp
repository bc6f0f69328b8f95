// Work and food: taking a job (*TT*), eating (*EAT*) and choosing perks (*PAF*).
// The rules are the game's own (game/), run on the player's world with the job
// table lent to it.

#include "server/world/world.h"

#include "game/food.h"
#include "game/items.h"
#include "game/joblang.h"
#include "game/jobs.h"
#include "game/perks.h"
#include "game/rules.h"
#include "server/rules/meals.h"
#include "server/rules/places.h"
#include "server/world/turn.h"
#include "wire/toclient.h"

namespace tw::server {

bool perksvalid(const wire::Whole& perk1, const wire::Whole& perk2, const wire::Whole& fault, int& p1, int& p2, int& fl) {
    auto a = perk1.in(1, perkcount), b = perk2.in(1, perkcount), c = fault.in(1, faultcount);
    if (!a || !b || !c || *a == *b) return false;
    p1 = int(*a), p2 = int(*b), fl = int(*c);
    return true;
}

std::optional<Spot> spotof(const wire::Whole& x, const wire::Whole& y, const wire::Whole& layer) {
    auto a = x.in(1, 10), b = y.in(1, 10), c = layer.in(1, 2);
    if (!a || !b || !c) return std::nullopt;
    return Spot{int(*a), int(*b), int(*c)};
}

void World::takejobmsg(Session& ss, const std::optional<wire::TakeJob>& r) {
    Player& p = *ss.player;
    GameState& s = p.s;
    const int t = ss.curplot;
    if (!r) return refuse(ss, "That job request was not understood.");
    if (t == 0) return refuse(ss, noplot);
    const int j = findjob(table_, r->job);
    if (j == 0) return refuse(ss, "There is no such job.");
    if (j > basejobs_ && !isquest(p, j)) return refuse(ss, "That quest is not yours to take.");
    const std::optional<Spot> at = spotof(r->x, r->y, r->layer);
    if (!at) return refuse(ss, notonplot);
    const auto [x, y, layer] = *at;
    if (s.freeworkers[t] < 1) return refuse(ss, "You have no free workers.");
    if (occupiestile(table_.requires_[j]))
        for (int i = 1; i <= s.tasks; ++i)
            if (s.tasktime[i] > 0 && s.taskplot[i] == t && s.taskx[i] == x && s.tasky[i] == y &&
                s.tasklayer[i] == layer)
                return refuse(ss, "Someone is already working there.");
    Snapshot before = snapshot(p, t);
    Capture cap(out_);
    TakeResult result;
    int slot = 0;
    {
        Loan loan(s, table_);
        if (!jobqualify(s, j, t, x, y, layer)) {
            // jobqualify may mend a negative row to 0; that is a change the client must see.
            senddiff(p, before);
            p.dirty = true;
            return refuse(ss, "That job can not be done there now.");
        }
        for (int i = 1; i <= maxtasks; ++i)
            if (i >= int(s.tasktime.size()) || s.tasktime[i] == 0) {
                slot = i;
                break;
            }
        s.freeworkers[t] -= 1;
        result = takejob(s, p.rng, cap, t, j, x, y, layer);
    }
    p.dirty = true;
    if (result == TakeResult::NoEnergy) return refuse(ss, "Your people are too hungry to work.  Feed them first.");
    if (result != TakeResult::Started) return refuse(ss, "Too many jobs are running.");
    const bool quest = j > basejobs_;
    if (quest) {
        std::erase(p.quests, table_.job[j]);
        assignquests(p);
    }
    senddiff(p, before);
    send(ss, wire::taskstarted({table_.job[j], s.taskx[slot], s.tasky[slot], s.tasklayer[slot], double(s.tasktime[slot])}));
    send(ss, updmsg(ss));
    // The quest taken makes room for a new one, and the list goes out again.
    if (quest) send(ss, questsof(ss));
}

void World::eatmsg(Session& ss, const std::optional<wire::Eat>& r) {
    Player& p = *ss.player;
    GameState& s = p.s;
    const int t = ss.curplot;
    if (!r || t == 0) return;
    const std::string& code = r->item;
    auto n = r->amount.in(1, 1000000000);
    const int value = foodvalue(code, hasperk(s, MilkAndHoney));
    if (!n) return refuse(ss, "That amount can not be eaten.");
    if (value <= 0) return refuse(ss, "That is not food.");
    // Before the first read: reading a row can mend it, and the client must hear of that too.
    Snapshot before = snapshot(p, t);
    if (hasitem(s, t, code) < double(*n)) {
        senddiff(p, before);
        return refuse(ss, "You do not have that much food.");
    }
    if (p.eatday != today()) {
        p.eaten.clear();
        p.eatday = today();
    }
    int& eaten = p.eaten[code];
    const double energy = mealenergy(value, eaten, *n);
    eaten = int(std::min<long long>(1 << 30, eaten + *n));
    Capture cap(out_);
    eatfood(s, cap, t, code, *n, energy);
    p.dirty = true;
    senddiff(p, before);
    send(ss, wire::says("Energy raised to " + numbertext(s.energy[t]) + "."));
    send(ss, updmsg(ss));
}

void World::pafmsg(Session& ss, const wire::Perks& r) {
    Player& p = *ss.player;
    GameState& s = p.s;
    int p1 = 0, p2 = 0, f = 0;
    auto current = [&] { return wire::perks(s.perk1[1], s.perk2[1], s.fault[1]); };
    if (!perksvalid(r.perk1, r.perk2, r.fault, p1, p2, f)) {
        send(ss, current());
        send(ss, wire::says("Choose two different perks and one fault.  Your choices stay as they were."));
        return;
    }
    if (p1 == s.perk1[1] && p2 == s.perk2[1] && f == s.fault[1]) {
        // Nothing to change: what was asked for is what is kept, and the day's change stays.
        send(ss, current());
        return;
    }
    if (p.pafday == today()) {
        // The values as they stay go first, so a client that compares them with its
        // request knows nothing was saved; the reason follows.
        send(ss, current());
        send(ss, wire::says("You may change your perks and fault once a day.  Your choices stay as they were."));
        return;
    }
    s.perk1[1] = p1;
    s.perk2[1] = p2;
    s.fault[1] = f;
    p.pafday = today();
    p.dirty = true;
    send(ss, current());
}

} // namespace tw::server
