#pragma once
// Lands: the rules of protection, attacks, supply carts and settling new plots, as
// plain functions over one player's GameState. The world calls them from its message
// handlers and its clock; the README's "Lands" rules describe them for players.
//
// Every step that touches another player's world is a function of its own (strike,
// unload), taking only that player's state, so the two sides can live apart.

#include "game/events.h"
#include "game/market.h"
#include "game/random.h"
#include "game/state.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::server {

inline constexpr int64_t shieldticks = 86400;        ///< protection taken with Shift+P lasts a server day
inline constexpr int64_t shieldcooldown = 86400;     ///< and can be taken again a day after it ended
inline constexpr int64_t newcomershield = 3 * 86400; ///< a new kingdom's first plot is protected for three days
inline constexpr int64_t carttravel = 300;           ///< ticks a cart is on the road
inline constexpr int plotsperplayer = 10;            ///< most plots one player may hold
using tw::maxlands;                                  // most lands on the server (game/market.h)
inline constexpr int landpage = 50;                  ///< lands per *LAND* page

/// The land actions of *ATTACK* (3, supplies, goes by *CART*).
enum LandAction : int { Pikeman = 1, Knight = 2, Saboteur = 4 };

/// One plot's protection: protected while now < until; it may be taken again once
/// now >= ready.
struct Shield {
    int64_t until = 0;
    int64_t ready = 0;
};

/// Goods on the road, kept with the sender until they arrive.
struct Cart {
    int64_t arrives = 0;   ///< world tick
    int fromplot = 0;
    int64_t to = 0;        ///< the receiving player's id
    int toplot = 0;
    std::string code;
    double amount = 0;
};

/// An attack or a cart handed to another server process (its target's), kept with the
/// sender until the outcome comes back: only an outcome naming one of these is taken.
struct Away {
    int64_t order = 0;
    int action = 0; ///< the attack's LandAction, 0 for a cart
    Cart cart;      ///< where it went from and to, and for a cart the goods
};

/// What the lands rules keep for one player besides the GameState.
struct Lands {
    std::vector<Shield> shields; ///< [plot], 0 unused
    std::vector<Cart> carts;
    std::vector<Away> away;
};

/// The lands state as one stored text, and back. A plot flagged protected without a
/// stored shield (a new kingdom) gets the newcomer's shield from `now`.
std::string landstext(const Lands& l);
Lands landsof(const std::string& text, GameState& s, int64_t now);

// ---------------------------------------------------------------- names

/// The name under which plot `plotname` of player `nickname` is listed and targeted.
/// Every kingdom's first plot is called the same, so it is listed with its owner:
/// "Homestead of Kit". Names chosen by settling have no blanks, so they never clash.
std::string landname(const std::string& plotname, const std::string& nickname);

/// Why a new plot's name is refused, "" when it is fine (uniqueness is the world's
/// check): 5 to 12 letters and digits.
std::string settlenameproblem(std::string_view name);
/// Why plot `t` of `s` cannot send settlers to a new land named `name` (taken by
/// another land or plot when `nametaken`) while the world holds `lands` lands; "" when
/// it can.
std::string settleproblem(const GameState& s, int t, std::string_view name, bool nametaken, int lands);

/// Letter case ignored.
bool samename(std::string_view a, std::string_view b);

// ---------------------------------------------------------------- the land list

struct LandEntry {
    std::string name; ///< "!" in front for the asker's own
    int status = 0;   ///< 1 protected
};

/// One *LAND* page: the entries after the first `offset`, at most `landpage` of
/// them, then flag 1 while more follow.
std::string landsmsg(const std::vector<LandEntry>& all, long long offset);
/// One page of lands as *LAND* carries it; `more` when others follow.
std::string landpagemsg(const std::vector<LandEntry>& page, bool more);

// ---------------------------------------------------------------- protection

bool isprotected(const Lands& l, int plot, int64_t now);

/// Shift+P on plot t: protects it for a day when it is ready, drops the protection
/// when it is on. Keeps s.plotprotected in step. The sentence for the player.
std::string toggleprotection(Lands& l, GameState& s, int t, int64_t now);

/// An attack was sent: every plot of the attacker loses its protection (the
/// cool-down starts now).
void dropprotection(Lands& l, GameState& s, int64_t now);

/// Shields that ran out are taken off s.plotprotected; true when any changed.
bool expireshields(Lands& l, GameState& s, int64_t now);

/// "5 hours 3 minutes", "40 seconds".
std::string durationtext(int64_t ticks);

// ---------------------------------------------------------------- requirements

/// True when the job's requirements are met at (x, y, layer) of plot t, as for an
/// online player. The job table must be in `s` (lent by the world).
bool meetsjob(GameState& s, int job, int t, int x, int y, int layer);

/// Uses up what the requirement string asks for: items, coins and energy; the tile,
/// the time, the stage and the online mark are not used up.
void useup(GameState& s, GameEvents& ev, int t, std::string_view requires_);

// ---------------------------------------------------------------- attacks

/// The unit an attack needs and uses up ("PIKEMAN", "KNIGHT", "COIN" for the saboteur's pay).
std::string unitof(int action);
std::string unitname(int action); ///< "pikeman", "knight", "saboteur"

/// The defenses of plot t against `action`: walls 3, guard tower 2, pikeman camp 2,
/// knight camp 3, castle 4, at most 30. A saboteur slips past walls and the castle:
/// only the towers and camps watch for him.
int defense(const GameState& s, int t, int action);

/// Percent chance of success: 100 against no defense, 100 - 50 * defense / power
/// otherwise (pikeman 3, knight 5, saboteur 4), never below 0.
int successchance(int action, int defense);

struct AttackOutcome {
    bool success = false;
    int chance = 0;
    std::string code;   ///< goods taken or burned ("" for none)
    double amount = 0;
    double coins = 0;   ///< coins taken (a raid on a plot with no goods worth taking)
    bool ruined = false; ///< a building was ruined
    int x = 0, y = 0;
    std::string building;
};

/// The attack as it falls on the target's plot t: the roll against its defenses and,
/// on success, what is taken (a raid: a quarter of one kind of goods, at most 10 for a
/// pikeman and 25 for a knight; coins when there are none) or ruined (a saboteur: one
/// working building or defense becomes wasteland; with none, a third of one kind of
/// goods, at most 30, burns).
AttackOutcome strike(GameState& target, int t, int action, Rng& rng, GameEvents& ev);

/// The attacker's side afterwards, on plot t it was sent from: the loot arrives, and
/// after a successful raid the unit comes home (pikeman 80 %, knight 90 %). True when
/// the unit came home.
bool bringhome(GameState& s, int t, int action, const AttackOutcome& o, Rng& rng, GameEvents& ev);

/// An outcome as one line of text (it travels between processes), and back; false
/// when the text is not one.
std::string outcometext(const AttackOutcome& o);
bool outcomeof(const std::string& text, AttackOutcome& o);

/// The sentences both sides hear.
std::string attackertext(int action, const std::string& land, const AttackOutcome& o, bool home);
std::string defendertext(int action, const std::string& attacker, const std::string& plot, const AttackOutcome& o);

// ---------------------------------------------------------------- carts

/// Why goods can not leave plot t by cart, "" when they can (then `amount` is whole
/// and within what may be sent). The cart and the horse pulling it stay home: carts
/// are never sent, and one horse always stays. Each cart on the plot carries one load
/// at a time (`onroad` loads are out).
std::string cartproblem(GameState& s, int t, const std::string& code, long long amount, int onroad);

/// The goods arrive on plot t of the receiver.
void unload(GameState& s, int t, const Cart& c, GameEvents& ev);

/// What the sender hears when the cart reached `land` of another player, what that
/// player hears (`sender`'s cart on their plot `plot`), and what the sender hears when
/// there was no land to unload at.
std::string cartreachedtext(const std::string& land, const Cart& c);
std::string cartarrivedtext(const std::string& sender, const std::string& plot, const Cart& c);
std::string cartbacktext(const Cart& c);

} // namespace tw::server
