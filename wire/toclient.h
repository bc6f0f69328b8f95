#pragma once
// What the server tells a client: one encoder per message, each giving the whole
// line ("*TAG*", each field ended by CR, then LF). The server never writes a tag
// itself; the client reads these with the field reader and the tag names.
//
// Numbers are written as the game writes them (no ".0" on whole numbers), so the
// encoders take them as double; text fields lose CR and LF on the way.

#include "game/state.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::wire {

// ---------------------------------------------------------------- the session

/// The greeting a new game connection hears: it asks for the log-in.
std::string greeting();
/// "*ERR*": a log-in or set-up refused, with the reason.
std::string refusal(std::string_view text);
/// "*SETUP*": the account has no kingdom yet; the client asks for nickname and perks.
std::string setupasked();
/// "*END*" with the reason the session ends; endsession() without one.
std::string endsession(std::string_view reason);
std::string endsession();

struct Welcome {
    std::string_view nickname, text;
    double coins = 0;
    int perk1 = 0, perk2 = 0, fault = 0, stage = 0;
    double donation = 0;
    const std::vector<std::string>* plotnames = nullptr;
};
/// "*WELCOME*": the kingdom at log-in, its plot names last.
std::string welcome(const Welcome& w);
/// "*PLIST*" (asked for, or at log-in) or "*PLIST2*" (after settling a new plot).
std::string plotlist(const std::vector<std::string>& names, bool settled = false);

// ---------------------------------------------------------------- spoken texts

/// "*SSAYS*": spoken at once (answers and refusals).
std::string says(std::string_view text);
/// "*T*": the number of the report that follows; "*SSAYS2*": a numbered report.
std::string reportnumber(int n);
std::string report(std::string_view text);
/// "*SSAYS3*": the server speaks (notices from others, announcements).
std::string notice(std::string_view text);
/// "*SSAYS4*": a text that goes into the review (also a report sent again).
std::string review(std::string_view text);
/// "*ACH*": an achievement reached.
std::string achievement(std::string_view text);
/// "*STORY*": a chapter of the story to show.
std::string story(int chapter);

// ---------------------------------------------------------------- a plot

struct PlotView {
    std::string_view name;
    int protectedflag = 0;
    const Grid* tile = nullptr;
    const Grid* dirt = nullptr;
    double workers = 0, maxworkers = 0, freeworkers = 0, extra = 0, energy = 0;
};
/// "*PLOT*" (travelling there) or "*PLOT2*" (the same plot again, quietly).
std::string plot(const PlotView& p, bool resync);
/// "*ITEMS*" or "*ITEMS2*": (code, amount) of every row of the plot.
std::string items(const std::vector<std::pair<std::string, double>>& rows, bool resync);

struct TaskView {
    std::string job;
    int x = 0, y = 0, layer = 0;
    double time = 0;
};
/// "*TASKS*" or "*TASKS2*": the tasks running on the plot.
std::string tasks(const std::vector<TaskView>& rows, bool resync);
/// "*TS*": a task started.
std::string taskstarted(const TaskView& t);
/// "*ADD*": an item's amount on the plot changed by `delta`.
std::string itemchange(std::string_view code, double delta, double checker);
/// "*TILE*": a tile (layer 1) or its dirt (layer 2) changed.
std::string tilechange(TileCode code, int x, int y, int layer, double checker);
/// "*PERFORM*": a finished job helped ("HELP") or sped up the others ("SPEED", by `amount`).
std::string perform(std::string_view what, double amount);

struct QuestView {
    std::string name, desc, requires_, gives, completed; ///< all empty for an empty slot
};
/// "*QUESTS*": the quest slots, then the counter.
std::string quests(const std::vector<QuestView>& slots, double checker);

struct Update {
    double coins = 0, workers = 0, maxworkers = 0, freeworkers = 0, extra = 0, energy = 0;
    double checker = 0, stage = 0, donation = 0, inventory = 0;
};
/// "*UPD*": the numbers the client shows, sent now and then and after changes.
std::string update(const Update& u);
/// "*MSGS*": one page of the messages kept for an absent player, and whether more follow.
std::string messages(const std::vector<std::string>& texts, bool more);
/// "*PAF*": the perks and fault as they are now.
std::string perks(int perk1, int perk2, int fault);

// ---------------------------------------------------------------- stores, lands, standings

struct StoreView {
    std::string_view item;
    int x = 0, y = 0;
    double price = 0, stock = 0;
};
/// "*SALES*": the stores of a plot.
std::string sales(const std::vector<StoreView>& rows);
/// "*SALE*": one store's item and stock now.
std::string sale(std::string_view item, int x, int y, double stock);
/// "*MALL*": one page of offers (item, price), and whether more follow.
std::string mall(const std::vector<std::pair<std::string, double>>& offers, bool more);
/// "*LAND*": one page of lands (name, protected), and whether more follow.
std::string lands(const std::vector<std::pair<std::string, int>>& page, bool more);
/// "*SCORE*": the player's score, place and how many share it.
std::string score(double mine, double place, double ties);
/// "*ACHLIST*": the level of each achievement.
std::string achievementlist(const std::vector<int>& levels);
/// "*SAY*": a chat line of `speaker` on `channel` (0 for a whisper or a group line).
std::string chatline(std::string_view speaker, int channel, std::string_view text);
/// The same, with the channel as another process wrote it.
std::string chatline(std::string_view speaker, std::string_view channel, std::string_view text);

} // namespace tw::wire
