/*
 * Checks tw::virtualkey, which turns an SDL keysym, scancode and modifier state into a game key
 * code and a modifier mask. Each test passes a list of Case rows to check, which converts every
 * row and compares both numbers, naming the row on failure. The rows fix which of keysym or
 * scancode decides the code for each kind of key. They also fix the mask bits as 1 for Shift, 2
 * for Ctrl and 4 for Alt, with nothing from the lock keys.
 */
#include "platform/sdl/keymap.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    SDL_Keycode sym;
    SDL_Scancode scan;
    Uint16 mod;
    // Expected results. Code 0 marks a key the game has no code for. Masks add up bit by bit, so
    // Ctrl+Shift+Alt gives 2+1+4 = 7.
    int code, mask;
    const char* what;
};

void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        tw::VirtualKey k = tw::virtualkey(c.sym, c.scan, c.mod);
        // EXPECT rather than ASSERT, so every row is checked even after one fails.
        EXPECT_EQ(k.code, c.code) << c.what;
        EXPECT_EQ(k.mask, c.mask) << c.what;
    }
}

} // namespace

// Letters take their code from the keysym, so the layout decides: the French key in the A position
// yields q's 81. Digits go by the scancode, so the French unshifted ampersand on the 1 key still
// gives 49. A non-Latin keysym such as the Cyrillic one falls back to its scancode's letter, 90
// for Z.
TEST(Keymap, LettersFollowTheLayoutAndDigitsTheirPlace) {
    check({
        {SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 65, 0, "a"},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_NONE, 90, 0, "z"},
        {SDLK_q, SDL_SCANCODE_A, KMOD_NONE, 81, 0, "q on a French keyboard"},
        {SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, 65, 1, "Shift+a"},
        {SDLK_1, SDL_SCANCODE_1, KMOD_NONE, 49, 0, "1"},
        {SDLK_0, SDL_SCANCODE_0, KMOD_RSHIFT, 48, 1, "Shift+0"},
        {SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_NONE, 49, 0, "1 on a French keyboard"},
        {SDLK_5, SDL_SCANCODE_5, KMOD_LCTRL, 53, 2, "Ctrl+5"},
        {0x44f, SDL_SCANCODE_Z, KMOD_NONE, 90, 0, "a Cyrillic letter on the Z key"},
    });
}

// The lock bits are dropped from the mask, but other bits held with them still count: Num Lock
// plus left Shift gives mask 1.
TEST(Keymap, NumLockAndCapsLockAreNotModifiers) {
    check({
        {SDLK_a, SDL_SCANCODE_A, KMOD_NUM, 65, 0, "a with Num Lock"},
        {SDLK_a, SDL_SCANCODE_A, KMOD_CAPS, 65, 0, "a with Caps Lock"},
        {SDLK_UP, SDL_SCANCODE_UP, Uint16(KMOD_NUM | KMOD_LSHIFT), 38, 1, "Shift+Up with Num Lock"},
    });
}

// F13 maps to code 0, and the window tests show such a key raises no event at all.
TEST(Keymap, NavigationAndEditingKeys) {
    check({
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 37, 0, "Left"},
        {SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, 38, 0, "Up"},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, 39, 0, "Right"},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_LSHIFT, 40, 1, "Shift+Down"},
        {SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, 36, 0, "Home"},
        {SDLK_END, SDL_SCANCODE_END, KMOD_NONE, 35, 0, "End"},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_RSHIFT, 33, 1, "Shift+PageUp"},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 34, 0, "PageDown"},
        {SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, 9, 0, "Tab"},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LSHIFT, 13, 1, "Shift+Enter"},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 27, 0, "Escape"},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, 32, 0, "Space"},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8, 0, "Backspace"},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, 46, 0, "Delete"},
        {SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, 112, 0, "F1"},
        {SDLK_F13, SDL_SCANCODE_F13, KMOD_NONE, 0, 0, "F13 has no code the game uses"},
    });
}

// Both sides of a modifier pair share one code and one mask bit.
TEST(Keymap, ModifierKeysArriveOnTheirOwn) {
    // SDL counts a modifier key in the state it reports with that key's own press, as
    // Windows does: Ctrl pressed alone arrives as 17 with the Ctrl bit.
    check({
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL, 17, 2, "left Ctrl"},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, 17, 2, "right Ctrl"},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 16, 1, "left Shift"},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 16, 1, "right Shift"},
        {SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, 18, 4, "left Alt"},
        {SDLK_t, SDL_SCANCODE_T, Uint16(KMOD_LCTRL | KMOD_RSHIFT | KMOD_LALT), 84, 7, "Ctrl+Shift+Alt+T"},
    });
}

// Punctuation goes by the keysym, not the scancode. A comma on the M key still gives 188, and a
// plus keysym gives 187, the same code as the = key.
TEST(Keymap, PunctuationKeys) {
    check({
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, 219, 0, "["},
        {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, KMOD_LSHIFT, 221, 1, "Shift+]"},
        {SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_NONE, 188, 0, ","},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_LSHIFT, 190, 1, "Shift+."},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_LALT, 191, 4, "Alt+/"},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_NONE, 192, 0, "`"},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_NONE, 189, 0, "-"},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_NONE, 187, 0, "= (plus with Shift)"},
        {SDLK_PLUS, SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, 187, 0, "+ key of a German keyboard"},
        {SDLK_COMMA, SDL_SCANCODE_M, KMOD_NONE, 188, 0, ", on a French keyboard"},
    });
}

// Keypad keys depend on Num Lock. With it, digits and the period give the main-row codes 53, 48
// and 190, even with Shift held. Without it they give navigation codes, so 8 gives Up's 38 and the
// period gives Delete's 46. Keypad Enter and / reuse Return's 13 and the slash's 191.
TEST(Keymap, NumericKeypad) {
    check({
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, 13, 0, "keypad Enter"},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NUM, 107, 0, "keypad +"},
        {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_NONE, 109, 0, "keypad -"},
        {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, KMOD_NUM, 191, 0, "keypad /"},
        {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, KMOD_NUM, 106, 0, "keypad *"},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM, 53, 0, "keypad 5 with Num Lock"},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, 48, 0, "keypad 0 with Num Lock"},
        {SDLK_KP_1, SDL_SCANCODE_KP_1, Uint16(KMOD_NUM | KMOD_LSHIFT), 49, 1, "Shift+keypad 1 with Num Lock"},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 190, 0, "keypad . with Num Lock"},
        {SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, 38, 0, "keypad 8: Up"},
        {SDLK_KP_2, SDL_SCANCODE_KP_2, KMOD_NONE, 40, 0, "keypad 2: Down"},
        {SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NONE, 37, 0, "keypad 4: Left"},
        {SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_NONE, 39, 0, "keypad 6: Right"},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, 36, 0, "keypad 7: Home"},
        {SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NONE, 35, 0, "keypad 1: End"},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NONE, 33, 0, "keypad 9: PageUp"},
        {SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NONE, 34, 0, "keypad 3: PageDown"},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, 46, 0, "keypad .: Delete"},
    });
}
