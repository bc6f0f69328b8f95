#pragma once
// The pure parts of the key handler and the fixed menus: how each setting key steps its
// value and what it says, the spoken reports, the message history, the nickname rules.
// No speech, sound or window here, so each rule can be tested on its own.

#include "game/nickname.h"

#include <string>
#include <vector>

namespace tw {

// ----- setting keys -----

/// Home: the next graphics mode (0..3, then 0 again) and its name.
int nextgraphics(int graphics);
std::string graphicsname(int graphics);
/// End: the next menu voice (0..2, then 0 again) and its name.
int nextmenuvoice(int menuvoice);
std::string menuvoicename(int menuvoice);
/// Shift+PageUp / Shift+PageDown: five per cent up or down, kept within 1..100.
int stepmusicvol(int musicvol, bool up);
/// PageUp / PageDown: the voice rate one up or down, kept within 1..10.
int stepsapirate(int sapirate, bool up);
/// Tab: the next speech route (0..3, then 0 again).
int nextspeechmode(int speechmode);
/// Comma / full stop: the chat channel one down or up, wrapping between 1 and 99.
int stepchannel(int chatchannel, bool up);
/// "English chat.", "Miscellaneous." and the rest.
std::string channelname(int chatchannel);
/// Alt+slash: the next radio filter (0..5, then 0 again) and its name.
int nextradiomode(int radiomode);
std::string radioname(int radiomode);

// ----- spoken reports -----

/// Z: "3 out of a maximum of 6 workers."
std::string workerstext(double workers, double maxworkers);
/// X: "3 available workers and 2 busy workers." The free count is at most the count of
/// workers (the caller stores the corrected value too).
std::string freeworkerstext(double freeworkers, double workers);
/// C: "No coins.", "1 coin.", "250 coins."
std::string coinstext(double coins);

// ----- message history -----

inline constexpr int reviewsize = 999;

/// Adds a message at position 1 (the newest), losing the oldest; a reader in the
/// history keeps reading the same message. An empty text is not recorded.
void intoreview(std::vector<std::string>& review, int& reviewpos, const std::string& tempm);
/// The reading position after a bracket key (219 left, 221 right) with the modifier
/// mask `Shift`: one step, ten steps with Shift, no step with any other modifier.
int reviewstep(const std::vector<std::string>& review, int reviewpos, int KeyCode, int Shift);

// ----- setup menu -----

// The nickname rule (nicknameproblem) lives in game/nickname.h: the server uses it too.

// ----- cheat codes -----

struct Cheat {
    const char* word;   ///< what the player types, any letter case
    const char* code;   ///< the item given, "COIN" for coins
    double amount;
    const char* said;   ///< the confirmation
};
/// The eight cheat words and their gifts.
const std::vector<Cheat>& cheats();

} // namespace tw
