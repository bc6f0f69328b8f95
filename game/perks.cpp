/*
 * Holds the words the perks menu speaks for every perk and fault choice, in three fixed arrays of
 * string literals indexed by id. perktext picks the first-line or second-line perk array, and
 * faulttext picks the fault array. Each returns "" for an id outside 0 to the count in perks.h.
 * Entry 0 of each array is the prompt for choosing nothing, and every other entry ends by telling
 * the player how to change the choice. The pointers returned lead to literals with static storage,
 * so callers may keep them and must not free them.
 */
#include "game/perks.h"

namespace tw {

namespace {

// First perk line, indexed by perk id in the order of the Perk enum. Index 1 is Land of milk and
// honey (MilkAndHoney) and index 14 Peeing in the pool (PeeingInThePool), so the array holds
// perkcount + 1 entries.
const char* const perktexts[15] = {
    "No first perk.  Press Right and Left arrows to select one.",
    "Land of milk and honey.  Cows produce milk and bees produce honey considerably faster.  Eating honey and drinking milk are worth more food energy to your people.  Press Right and Left arrows to change.",
    "Typo.  When collecting flowers, there is a 3% chance you'll be given flour instead.  When collecting barley, there is a 3% chance you'll be given a barrel instead.  Press Right and Left arrows to change.",
    "Night at the museum.  Gain a 20% chance to get an additional wax whenever you would normally collect some.  Press Right and Left arrows to change.",
    "Home improvement.  Upon completing a new house, there is a 20% chance your max population will increase by 3 instead of 2.  Press Right and Left arrows to change.",
    "Long back hair.  When brading long grass, there is a 10% chance your worker will braid in long hair from its back, giving you an extra twine.  That poor unfortunate woman.  Press Right and Left arrows to change.",
    "Escape Alcatraz.  Gain a 20% chance to find an additional rock whenever you would normally collect some.  Press Right and Left arrows to change.",
    "Kamadhenu.  All of your cows are immortal, so you never have to worry about them dying as you perform jobs.  You will not be able to slaughter cows.  Your workers stab and stab, but the cows just stare back.  Press Right and Left arrows to change.",
    "Prospector Joe.  Your odds of finding gold while panning are twice as good.  Press Right and Left arrows to change.",
    "Diamond in the rough.  Gain a 20% chance to find an additional diamond when digging them out of the ground.  Press Right and Left arrows to change.",
    "Dowser mania.  Whenever a new tunnel is dug, one random underground tile is chosen, and is revealed if it was not already revealed.  Press Right and Left arrows to change.",
    "Pandora.  Your trees grow really really big, leading to one extra log each time you chop one down.  Press Right and Left arrows to change.",
    "Wrapping paper.  When impregnating slaves, from the dark corner of the roo, a sheet of wrapping paper rubs its corners together muttering gooood, gooood.  10% chance that 2 twin babies will be born.  Press Right and Left arrows to change.",
    "Smuggled goods.  When first starting out, or when expanding to a new plot, you will randomly gain a few extra supplies.  Press Right and Left arrows to change.",
    "Peeing in the pool.  When first starting out, or when expanding to a new plot,  your land is guarenteed to start with only a little water and a lot of sand.  It will not start with any apple trees or bee hives.  Press Right and Left arrows to change.",
};
// Second perk line, in the same order as the first. Entry 0 names the second perk, and entry 6
// reads "Alcatraz" where the first line reads "Escape Alcatraz". New words for one perk must be
// written into both arrays.
const char* const secondperktexts[15] = {
    "No second perk.  Press Right and Left arrows to select one.",
    "Land of milk and honey.  Cows produce milk and bees produce honey considerably faster.  Eating honey and drinking milk are worth more food energy to your people.  Press Right and Left arrows to change.",
    "Typo.  When collecting flowers, there is a 3% chance you'll be given flour instead.  When collecting barley, there is a 3% chance you'll be given a barrel instead.  Press Right and Left arrows to change.",
    "Night at the museum.  Gain a 20% chance to get an additional wax whenever you would normally collect some.  Press Right and Left arrows to change.",
    "Home improvement.  Upon completing a new house, there is a 20% chance your max population will increase by 3 instead of 2.  Press Right and Left arrows to change.",
    "Long back hair.  When brading long grass, there is a 10% chance your worker will braid in long hair from its back, giving you an extra twine.  That poor unfortunate woman.  Press Right and Left arrows to change.",
    "Alcatraz.  Gain a 20% chance to find an additional rock whenever you would normally collect some.  Press Right and Left arrows to change.",
    "Kamadhenu.  All of your cows are immortal, so you never have to worry about them dying as you perform jobs.  You will not be able to slaughter cows.  Your workers stab and stab, but the cows just stare back.  Press Right and Left arrows to change.",
    "Prospector Joe.  Your odds of finding gold while panning are twice as good.  Press Right and Left arrows to change.",
    "Diamond in the rough.  Gain a 20% chance to find an additional diamond when digging them out of the ground.  Press Right and Left arrows to change.",
    "Dowser mania.  Whenever a new tunnel is dug, one random underground tile is chosen, and is revealed if it was not already revealed.  Press Right and Left arrows to change.",
    "Pandora.  Your trees grow really really big, leading to one extra log each time you chop one down.  Press Right and Left arrows to change.",
    "Wrapping paper.  When impregnating slaves, from the dark corner of the room a sheet of wrapping paper rubs its corners together muttering gooood, gooood.  10% chance that 2 twin babies will be born.  Press Right and Left arrows to change.",
    "Smuggled goods.  When first starting out, or when expanding to a new plot, you will randomly gain a few extra supplies.  Press Right and Left arrows to change.",
    "Peeing in the pool.  When first starting out, or when expanding to a new plot,  your land is guarenteed to start with only a little water and a lot of sand.  It will not start with any apple trees or bee hives.  Press Right and Left arrows to change.",
};
// Fault texts in the order of the Fault enum, entry 9 being "A face people want to punch" for
// PunchableFace; the array holds faultcount + 1 entries.
const char* const faulttexts[10] = {
    "No fault.  Press Right and Left arrows to select one.",
    "A fracking big stick.  When collecting sticks, there is a 5% chance the tile will no longer be trees.  Press Right and Left arrows to change.",
    "Black lung.  When tunneling underground, each new tile that is normally revealed has a 10% chance to remain hidden.  Press Right and Left arrows to change.",
    "Hairy beaver.  When chopping firewood, a local beaver carries away 1 piece.  Press Right and Left arrows to change.",
    "Pick pockets.  Your little orphan slaves are the theiving kind and not the cute singing kind.  Here and there a random coin will vanish.  Press Right and Left arrows to change.",
    "Lunch break.  Each task will randomly require between 0 and 5 additional minutes to complete.  Press Right and Left arrows to change.",
    "Tough love.  When impregnating slaves or doing any job that can breed animals, the time required is tripled to let all those involved catch a nap.  Press Right and Left arrows to change.",
    "Shaken baby.  When a new human is born, there is a 5% chance it will die.  Those babies can't make up their minds.  While violently bouncing it, the baby giggled, and giggled, and giggled, and died.  Press Right and Left arrows to change.",
    "Touch of death.  When doing any job that will turn a tile back into grass, there is a 1% chance it will become wasteland instead.  Press Right and Left arrows to change.",
    "A face people want to punch.  When being robbed by another player's pikemen or knights, the troops are able to carry away more supplies than normal.  Press Right and Left arrows to change.",
};

} // namespace

// Both perk arrays share their indices, so one id names the same perk whichever line secondperk
// chooses.
const char* perktext(int id, bool secondperk) {
    // Ids run from 0, the no-perk prompt, to perkcount. So 14 is the last of the 15 entries, while
    // 15 or -1 give "" instead of indexing past either end.
    if (id < 0 || id > perkcount) return "";
    // Example: id 6 gives "Escape Alcatraz.  Gain..." on the first line and "Alcatraz.  Gain..."
    // on the second.
    return secondperk ? secondperktexts[id] : perktexts[id];
}

// Fault id 0 is the prompt to choose one; ids 1 to 9 follow the Fault enum.
const char* faulttext(int id) {
    // faultcount is 9 and the array has 10 entries, so id 9 is accepted and 10 gives "".
    if (id < 0 || id > faultcount) return "";
    return faulttexts[id];
}

} // namespace tw
