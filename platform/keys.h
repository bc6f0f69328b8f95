#pragma once
// The key codes the game receives: Windows virtual-key codes, whatever the platform
// (platform/sdl/keymap.cpp maps SDL's keys to them, headless scripts write them as
// numbers). Letters and digits are their upper-case character ('A' is 65, '0' is 48).

namespace tw::key {

inline constexpr int backspace = 8;
inline constexpr int tab = 9;
inline constexpr int clear = 12; ///< keypad 5 without Num Lock
inline constexpr int enter = 13;
inline constexpr int shift = 16;
inline constexpr int ctrl = 17;
inline constexpr int alt = 18;
inline constexpr int pause = 19;
inline constexpr int capslock = 20;
inline constexpr int escape = 27;
inline constexpr int space = 32;
inline constexpr int pageup = 33;
inline constexpr int pagedown = 34;
inline constexpr int end = 35;
inline constexpr int home = 36;
inline constexpr int left = 37;
inline constexpr int up = 38;
inline constexpr int right = 39;
inline constexpr int down = 40;
inline constexpr int printscreen = 44;
inline constexpr int insert = 45;
inline constexpr int del = 46;
inline constexpr int digit0 = '0';
inline constexpr int digit9 = '9';
inline constexpr int letterA = 'A';
inline constexpr int letterZ = 'Z';
inline constexpr int leftwin = 91;
inline constexpr int rightwin = 92;
inline constexpr int apps = 93;
inline constexpr int padmultiply = 106;
inline constexpr int padplus = 107;
inline constexpr int padminus = 109;
inline constexpr int f1 = 112;
inline constexpr int numlock = 144;
inline constexpr int scrolllock = 145;
inline constexpr int semicolon = 186;
inline constexpr int equals = 187; ///< "=" and "+"
inline constexpr int comma = 188;
inline constexpr int minus = 189;
inline constexpr int period = 190;
inline constexpr int slash = 191;
inline constexpr int grave = 192; ///< the grave accent, left of 1
inline constexpr int leftbracket = 219;
inline constexpr int backslash = 220;
inline constexpr int rightbracket = 221;
inline constexpr int quote = 222;
inline constexpr int oem102 = 226; ///< the extra key beside left Shift on ISO keyboards

/// The modifier mask that comes with a key.
inline constexpr int shiftmask = 1, ctrlmask = 2, altmask = 4;

} // namespace tw::key
