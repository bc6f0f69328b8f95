/*
 * Turns an SDL key event into a Windows virtual-key code and a modifier mask through three lookups
 * that virtualkey() tries in order. Letters go by the keycode the layout produces, and main-block
 * punctuation goes by the character it types. Everything else, the keypad included, goes by
 * scancode, where the Num Lock state picks between the keypad's digits and its navigation keys. A
 * result code of 0 means the key has no code.
 */
#include "platform/sdl/keymap.h"

namespace tw {

namespace {

/// Punctuation keys by the character they type unshifted, where the layout has it.
int punctuationcode(SDL_Keycode sym) {
    switch (sym) {
    // Keycodes for punctuation are the character typed, so whichever key the layout puts ';' on
    // still gives 186.
    case SDLK_SEMICOLON: return 186;
    case SDLK_EQUALS:
    // A key that types '+' unshifted gets the same code as one that types '=', so both layouts
    // reach 187.
    case SDLK_PLUS: return 187;
    case SDLK_COMMA: return 188;
    case SDLK_MINUS: return 189;
    case SDLK_PERIOD: return 190;
    case SDLK_SLASH: return 191;
    case SDLK_BACKQUOTE: return 192;
    case SDLK_LEFTBRACKET: return 219;
    case SDLK_BACKSLASH: return 220;
    case SDLK_RIGHTBRACKET: return 221;
    case SDLK_QUOTE: return 222;
    // 0 sends the key on to scancodecode(), which finds it by its place.
    default: return 0;
    }
}

/// Every other key by its place on the keyboard.
int scancodecode(SDL_Scancode scan, bool numlock) {
    // Reached only when the keycode is no letter a to z, for example a layout key that types a
    // non-ASCII letter; the key in the 'A' place then still gives 'A' (65).
    if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) return 'A' + (scan - SDL_SCANCODE_A);
    // SDL orders the digit row 1 to 9 and then 0, so 0 cannot join this range and is handled in
    // the switch below.
    if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_9) return '1' + (scan - SDL_SCANCODE_1);
    // F1 gives 112 and F12 gives 112 + 11 = 123.
    if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F12) return 112 + (scan - SDL_SCANCODE_F1);
    // With Num Lock on, keypad digits and the decimal key take these codes before the switch can
    // give them navigation codes: KP_8 gives '8' (56) with Num Lock and 38 (up) without.
    if (numlock) {
        if (scan >= SDL_SCANCODE_KP_1 && scan <= SDL_SCANCODE_KP_9) return '1' + (scan - SDL_SCANCODE_KP_1);
        if (scan == SDL_SCANCODE_KP_0) return '0';
        if (scan == SDL_SCANCODE_KP_PERIOD) return 190;
    }
    switch (scan) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return 16;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 17;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 18;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_CAPSLOCK: return 20;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_PAGEUP:
    // Keypad cases here are reached only with Num Lock off for the digits, pairing each keypad key
    // with a navigation key, such as KP_9 with Page Up (33).
    case SDL_SCANCODE_KP_9: return 33;
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_KP_3: return 34;
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_KP_1: return 35;
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_KP_7: return 36;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_KP_4: return 37;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_KP_8: return 38;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_KP_6: return 39;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_2: return 40;
    case SDL_SCANCODE_KP_5: return 12; // Clear
    case SDL_SCANCODE_PRINTSCREEN: return 44;
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_KP_0: return 45;
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_KP_PERIOD: return 46;
    case SDL_SCANCODE_LGUI: return 91;
    case SDL_SCANCODE_RGUI: return 92;
    case SDL_SCANCODE_APPLICATION: return 93;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_MINUS: return 109;
    // The keypad's operator keys ignore Num Lock; keypad slash shares 191 with the main '/' key.
    case SDL_SCANCODE_KP_DIVIDE: return 191;
    case SDL_SCANCODE_KP_COMMA: return 188;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
    case SDL_SCANCODE_SCROLLLOCK: return 145;
    // Main-block punctuation reaches these place-based codes only when punctuationcode() found
    // nothing for the character the layout gives the key.
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    case SDL_SCANCODE_NONUSBACKSLASH: return 226;
    default: return 0;
    }
}

// Relies on SDL's keypad scancodes running contiguously from keypad divide to keypad period, a
// range holding the operators, Enter, the digits and the decimal key.
bool keypad(SDL_Scancode scan) { return scan >= SDL_SCANCODE_KP_DIVIDE && scan <= SDL_SCANCODE_KP_PERIOD; }

} // namespace

int modifiermask(Uint16 mod) {
    int mask = 0;
    // KMOD_SHIFT, KMOD_CTRL and KMOD_ALT each cover the left and the right key; Ctrl with Shift
    // gives 3, and Num Lock and other modifiers stay out of the mask.
    if (mod & KMOD_SHIFT) mask |= 1;
    if (mod & KMOD_CTRL) mask |= 2;
    if (mod & KMOD_ALT) mask |= 4;
    return mask;
}

VirtualKey virtualkey(SDL_Keycode sym, SDL_Scancode scan, Uint16 mod) {
    VirtualKey k;
    k.mask = modifiermask(mod);
    if (sym >= SDLK_a && sym <= SDLK_z) {
        k.code = 'A' + (sym - SDLK_a);
    } else if (!keypad(scan) && (k.code = punctuationcode(sym)) != 0) {
        // found by the character it types
    } else {
        // A key neither lookup knows ends with code 0.
        k.code = scancodecode(scan, (mod & KMOD_NUM) != 0);
    }
    return k;
}

} // namespace tw
