/*
 * Turns the server's views of a session, a plot and the wider game into complete lines for a
 * client, one function per message. Each function opens an Out with the message's tag, adds the
 * fields in the fixed order the client reads them, and returns done(), so every result already
 * ends with LF and can be sent as is. Lists are written as a count followed by their rows, and
 * paged lists end with 1 or 0 for whether more pages follow. The functions share no state, so they
 * can be called in any order.
 */
#include "wire/toclient.h"

#include "wire/fields.h"
#include "wire/tags.h"

namespace tw::wire {

namespace {

// The shape of every message that carries a single text field: tag, that text, LF.
std::string onetext(std::string_view tag, std::string_view text) { return Out(tag).add(text).done(); }

} // namespace

// The question goes out bare, with no asterisks and no CR, unlike every other line built here.
std::string greeting() { return std::string(question) + "\n"; }
std::string refusal(std::string_view text) { return onetext(tag::err, text); }
std::string setupasked() { return Out(tag::setup).done(); }
std::string endsession(std::string_view reason) { return onetext(tag::end, reason); }
std::string endsession() { return Out(tag::end).done(); }

std::string welcome(const Welcome& w) {
    Out o(tag::welcome);
    o.add(w.nickname).add(w.text);
    // Two fields the game once used and no longer does stay 0.
    o.add(w.coins).add(w.perk1).add(w.perk2).add(w.fault).add(0).add(0).add(w.stage).add(w.donation);
    // A null plotnames writes a count of 0 and no names, so the client still finds the count field
    // where it expects it; {"A","B"} writes 2, "A", "B".
    const size_t n = w.plotnames ? w.plotnames->size() : 0;
    o.add(double(n));
    for (size_t k = 0; k < n; ++k) o.add((*w.plotnames)[k]);
    return o.done();
}

std::string plotlist(const std::vector<std::string>& names, bool settled) {
    Out o(settled ? tag::plist2 : tag::plist);
    o.add(double(names.size()));
    for (const std::string& name : names) o.add(name);
    return o.done();
}

std::string says(std::string_view text) { return onetext(tag::ssays, text); }
// Only the number is sent here; the report's text follows in its own SSAYS2 line from report().
std::string reportnumber(int n) { return Out(tag::seq).add(n).done(); }
std::string report(std::string_view text) { return onetext(tag::ssays2, text); }
std::string notice(std::string_view text) { return onetext(tag::ssays3, text); }
std::string review(std::string_view text) { return onetext(tag::ssays4, text); }
std::string achievement(std::string_view text) { return onetext(tag::ach, text); }
std::string story(int chapter) { return Out(tag::story).add(chapter).done(); }

// Both p.tile and p.dirt are dereferenced without a check, and the indices run from 1 to 10. For
// each x, all ten y are written, each as its tile code then its dirt code: 10 × 10 × 2 = 200
// fields before the five worker and energy numbers.
std::string plot(const PlotView& p, bool resync) {
    Out o(resync ? tag::plot2 : tag::plot);
    o.add(p.name).add(p.protectedflag);
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) o.add(tilecodetext((*p.tile)[x][y])).add(tilecodetext((*p.dirt)[x][y]));
    o.add(p.workers).add(p.maxworkers).add(p.freeworkers).add(p.extra).add(p.energy);
    // The first sight of a plot ends with an empty field.
    if (!resync) o.add("");
    return o.done();
}

// A count, then a code and an amount per row; three rows give 1 + 6 fields.
std::string items(const std::vector<std::pair<std::string, double>>& rows, bool resync) {
    Out o(resync ? tag::items2 : tag::items);
    o.add(double(rows.size()));
    for (const auto& [code, amount] : rows) o.add(code).add(amount);
    return o.done();
}

namespace {

// TASKS rows and TS both use this, so a started task and a listed task carry the same five fields
// in the same order.
void addtask(Out& o, const TaskView& t) { o.add(t.job).add(t.x).add(t.y).add(t.layer).add(t.time); }

} // namespace

std::string tasks(const std::vector<TaskView>& rows, bool resync) {
    Out o(resync ? tag::tasks2 : tag::tasks);
    o.add(double(rows.size()));
    for (const TaskView& t : rows) addtask(o, t);
    return o.done();
}

std::string taskstarted(const TaskView& t) {
    Out o(tag::taskstarted);
    addtask(o, t);
    return o.done();
}

std::string itemchange(std::string_view code, double delta, double checker) {
    return Out(tag::add).add(code).add(delta).add(checker).done();
}

std::string tilechange(TileCode code, int x, int y, int layer, double checker) {
    return Out(tag::tile).add(tilecodetext(code)).add(x).add(y).add(layer).add(checker).done();
}

std::string perform(std::string_view what, double amount) { return Out(tag::perform).add(what).add(amount).done(); }

// No count is written; the client can tell the slots only by their five fields each, and the
// checker follows the last slot.
std::string quests(const std::vector<QuestView>& slots, double checker) {
    Out o(tag::quests);
    for (const QuestView& q : slots) o.add(q.name).add(q.desc).add(q.requires_).add(q.gives).add(q.completed);
    o.add(checker);
    return o.done();
}

std::string update(const Update& u) {
    Out o(tag::upd);
    o.add(u.coins).add(u.workers).add(u.maxworkers).add(u.freeworkers).add(u.extra).add(u.energy);
    o.add(u.checker).add(u.stage).add(u.donation).add(u.inventory);
    return o.done();
}

// The count, the texts, then 1 when another page follows and 0 when not; mall() and lands() end
// the same way.
std::string messages(const std::vector<std::string>& texts, bool more) {
    Out o(tag::msgs);
    o.add(double(texts.size()));
    for (const std::string& t : texts) o.add(t);
    o.add(more ? 1 : 0);
    return o.done();
}

std::string perks(int perk1, int perk2, int fault) { return Out(tag::paf).add(perk1).add(perk2).add(fault).done(); }

std::string sales(const std::vector<StoreView>& rows) {
    Out o(tag::sales);
    o.add(double(rows.size()));
    for (const StoreView& st : rows) o.add(st.item).add(st.x).add(st.y).add(st.price).add(st.stock);
    return o.done();
}

std::string sale(std::string_view item, int x, int y, double stock) {
    return Out(tag::sale).add(item).add(x).add(y).add(stock).done();
}

std::string mall(const std::vector<std::pair<std::string, double>>& offers, bool more) {
    Out o(tag::mall);
    o.add(double(offers.size()));
    for (const auto& [item, price] : offers) o.add(item).add(price);
    o.add(more ? 1 : 0);
    return o.done();
}

std::string lands(const std::vector<std::pair<std::string, int>>& page, bool more) {
    Out o(tag::land);
    o.add(double(page.size()));
    for (const auto& [name, status] : page) o.add(name).add(status);
    o.add(more ? 1 : 0);
    return o.done();
}

std::string score(double mine, double place, double ties) { return Out(tag::score).add(mine).add(place).add(ties).done(); }

// No count; one field per level, in the vector's order.
std::string achievementlist(const std::vector<int>& levels) {
    Out o(tag::achlist);
    for (int level : levels) o.add(level);
    return o.done();
}

std::string chatline(std::string_view speaker, int channel, std::string_view text) {
    return Out(tag::say).add(speaker).add(channel).add(text).done();
}

// Same fields as the int overload, but the channel is passed on as text rather than formatted as a
// number.
std::string chatline(std::string_view speaker, std::string_view channel, std::string_view text) {
    return Out(tag::say).add(speaker).add(channel).add(text).done();
}

} // namespace tw::wire
