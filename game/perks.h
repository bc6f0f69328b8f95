#pragma once
// The 14 perks and 9 faults a player picks before a game, their ids and the texts the
// perks menu speaks for them. Only the local player's choices (row 1) bend the rules.

#include "game/state.h"

namespace tw {

inline constexpr int perkcount = 14;
inline constexpr int faultcount = 9;

/// Perk ids in menu order.
enum Perk : int {
    MilkAndHoney = 1,
    Typo = 2,
    NightAtTheMuseum = 3,
    HomeImprovement = 4,
    LongBackHair = 5,
    EscapeAlcatraz = 6,
    Kamadhenu = 7,
    ProspectorJoe = 8,
    DiamondInTheRough = 9,
    DowserMania = 10,
    Pandora = 11,
    WrappingPaper = 12,
    SmuggledGoods = 13,
    PeeingInThePool = 14,
};

/// Fault ids in menu order.
enum Fault : int {
    FrackingBigStick = 1,
    BlackLung = 2,
    HairyBeaver = 3,
    PickPockets = 4,
    LunchBreak = 5,
    ToughLove = 6,
    ShakenBaby = 7,
    TouchOfDeath = 8,
    PunchableFace = 9, ///< robbery is decided by the server; nothing to do here
};

/// What the menu says for a perk id (0 to 14) on the first or the second perk line.
/// The two lines differ for 0, 6 and 12. An id out of range gives "".
const char* perktext(int id, bool secondperk);
/// What the menu says for a fault id (0 to 9); out of range gives "".
const char* faulttext(int id);

/// The local player has chosen perk k as either of the two perks.
inline bool hasperk(const GameState& s, int k) {
    return s.perk1.size() > 1 && (s.perk1[1] == k || s.perk2[1] == k);
}
/// The local player's fault is k.
inline bool hasfault(const GameState& s, int k) { return s.fault.size() > 1 && s.fault[1] == k; }

} // namespace tw
