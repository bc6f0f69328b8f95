#pragma once
// SDL keys to the Windows virtual-key codes and modifier mask the game's key handler
// compares (1 Shift, 2 Ctrl, 4 Alt).
//
// Letters follow the keyboard layout (the key that types "q" is Q); the digit row and
// the other keys follow their place on the keyboard, as Windows reports them. The
// numeric keypad gives the game's own keys: with Num Lock on, its digits are the digit
// keys and its full stop, slash, minus and plus are the keys the game listens for; with
// Num Lock off, it is the arrows, Home, End, Page Up and Page Down, Insert and Delete.

#include <SDL_keyboard.h>

namespace tw {

struct VirtualKey {
    int code = 0; ///< 0: a key the game has no code for
    int mask = 0;
};

VirtualKey virtualkey(SDL_Keycode sym, SDL_Scancode scan, Uint16 mod);

/// The modifier mask of SDL's modifier state.
int modifiermask(Uint16 mod);

} // namespace tw
