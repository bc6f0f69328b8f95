// The setting keys: graphics, menu voice, music volume, voice rate, speech route, chat
// channel and radio filter, and beside the music's the volumes of the sound effects
// (Ctrl+PageUp/PageDown) and of the voice (Alt+PageUp/PageDown). They work on the grid
// and in every menu, and never move a menu's selection. Most of them store the settings
// at once.

#include "platform/keys.h"
#include "ui/keytexts.h"
#include "ui/ui.h"

namespace tw {

// Cycles the graphics setting through 0, 1, 2 and 3, wrapping back to 0. For example, 3 gives 4,
// which is at least 4, so the result is 0.
int nextgraphics(int graphics) { return graphics + 1 >= 4 ? 0 : graphics + 1; }

// Spoken name of a graphics setting. A value outside 0 to 3 gives empty text.
std::string graphicsname(int graphics) {
    switch (graphics) {
    case 0: return "Graphics off";
    case 1: return "Basic graphics";
    case 2: return "Detailed graphics";
    case 3: return "Stretched detailed graphics";
    default: return "";
    }
}

// Cycles the menu voice through 0, 1 and 2: 2 gives 3, which wraps to 0.
int nextmenuvoice(int menuvoice) { return menuvoice + 1 >= 3 ? 0 : menuvoice + 1; }

std::string menuvoicename(int menuvoice) {
    switch (menuvoice) {
    case 0: return "Voiced menus";
    case 1: return "Voice and synth menus";
    case 2: return "Synth menus";
    default: return "";
    }
}

// Steps a volume by 5 and clamps it to 1..100, so a volume never reaches 0. This steps the music,
// the sound effects and the voice volume alike. Clamping takes the value off the multiples of 5: 3
// down gives -2, clamped to 1; 1 up then gives 6. At the top, 98 up gives 103, clamped to 100.
int stepmusicvol(int musicvol, bool up) {
    int v = musicvol + (up ? 5 : -5);
    if (v > 100) v = 100;
    if (v < 1) v = 1;
    return v;
}

// Steps the voice rate by 1 and clamps it to 1..10 rather than wrapping, so holding the key stops
// at either end.
int stepsapirate(int sapirate, bool up) {
    int v = sapirate + (up ? 1 : -1);
    if (v > 10) v = 10;
    if (v < 1) v = 1;
    return v;
}

// Cycles the speech route through 0 to 3: 3 gives 4, which wraps to 0.
int nextspeechmode(int speechmode) { return speechmode + 1 > 3 ? 0 : speechmode + 1; }

// Steps the chat channel by 1 and wraps at the ends of 1..99: 1 down gives 99, and 99 up gives 1.
int stepchannel(int chatchannel, bool up) {
    int v = chatchannel + (up ? 1 : -1);
    if (v < 1) v = 99;
    if (v > 99) v = 1;
    return v;
}

// Names channels 1 to 17 from the table, indexed from 0, so channel 1 is names[0]. Channel 79 has
// its own line, and every other channel is Miscellaneous.
std::string channelname(int chatchannel) {
    static const char* names[] = {"English chat.",    "Spanish chat.",    "Turkish chat.",   "Chinese chat.",
                                  "Portuguese chat.", "Thai chat.",       "German chat.",    "Arabic chat.",
                                  "Czech chat.",      "Danish chat.",     "Japanese chat.",  "French chat.",
                                  "Dutch chat.",      "Lithuanian chat.", "Italian chat.",   "Mongolian chat.",
                                  "Russian chat."};
    if (chatchannel >= 1 && chatchannel <= 17) return names[chatchannel - 1];
    if (chatchannel == 79) return "Klingon chat. Just kidding, this one is Miscellaneous too.";
    return "Miscellaneous.";
}

// Cycles the radio filter through 0 to 5, in the order of radioname's cases.
int nextradiomode(int radiomode) { return radiomode + 1 >= 6 ? 0 : radiomode + 1; }

std::string radioname(int radiomode) {
    switch (radiomode) {
    case 0: return "Radio on";
    case 1: return "Filtered radio (whispers, friends, clan, and team)";
    case 2: return "Battle radio (whispers, clan, and team)";
    case 3: return "Friend radio (whispers and friends)";
    case 4: return "Private radio (whispers only)";
    case 5: return "Radio off";
    default: return "";
    }
}

// Returns true when the key was used here, which ends Form_KeyDown's handling of it. False lets
// the key go on to the menus and the grid. Shift is compared for exact values, so a combination of
// modifiers falls through every branch below that tests it.
bool Ui::settingkey(int KeyCode, int Shift) {
    Settings& s = settings;
    switch (KeyCode) {
    case key::home: // graphics mode
        s.graphics = nextgraphics(s.graphics);
        sayit(graphicsname(s.graphics), 0);
        // Stored before the redraw, so the new mode is kept even if drawing the plot fails.
        saveprogress();
        // Redraws the current plot so the new graphics mode shows at once.
        redraw(Redraw::Plot, world.curplot, 0, 0);
        return true;
    case key::end: // menu voice
        s.menuvoice = nextmenuvoice(s.menuvoice);
        sayit(menuvoicename(s.menuvoice), 0);
        saveprogress();
        return true;
    case key::pageup:
    case key::pagedown:
        // A Shift value of exactly 1 steps the music; 2 and 4 step the sounds and the voice.
        if (Shift == 1) { // music volume
            s.musicvol = stepmusicvol(s.musicvol, KeyCode == key::pageup);
            sayit("Music volume " + std::to_string(s.musicvol) + "%.", 0);
            // The volume is passed through musicdb before it is set on track 0, so the playing
            // music changes at once.
            settrackvolume(0, musicdb(s.musicvol));
            saveprogress();
            return true;
        }
        if (Shift == 2) { // sound effects volume
            volumes.sounds = stepmusicvol(volumes.sounds, KeyCode == key::pageup);
            // Applied before the announcement, so the sound effects' new level takes effect before
            // anything is said.
            applyvolumes();
            sayit("Sound volume " + std::to_string(volumes.sounds) + "%.", 0);
            // The sound and voice volumes are stored with savevolumes, separately from the
            // settings that saveprogress stores.
            savevolumes();
            return true;
        }
        if (Shift == 4) { // voice volume: set first, so it is said at its new loudness
            volumes.voice = stepmusicvol(volumes.voice, KeyCode == key::pageup);
            applyvolumes();
            sayit("Voice volume " + std::to_string(volumes.voice) + "%.", 0);
            savevolumes();
            return true;
        }
        if (Shift == 0) { // voice rate
            s.sapirate = stepsapirate(s.sapirate, KeyCode == key::pageup);
            // The speech engine gets the new rate only when sapiok is 1. Otherwise only the stored
            // setting changes.
            if (sapiok == 1) platform.voicerate(s.sapirate);
            sayit("Sapi rate changed to " + std::to_string(s.sapirate) + ".", 0);
            saveprogress();
            return true;
        }
        // Any other modifier value leaves Page Up and Page Down unhandled here.
        return false;
    case key::tab: // any modifier: speech route
        s.speechmode = nextspeechmode(s.speechmode);
        // Mode 0 sets the window title and plays a sound; modes 1 and 2 only play a sound.
        switch (s.speechmode) {
        case 0:
            platform.settitle(normaltitle());
            playsound("/sounds/Menu/SAPI.wav");
            break;
        case 1: playsound("/sounds/Menu/NVDA.wav"); break;
        case 2: playsound("/sounds/Menu/WE.wav"); break;
        default:
            // When jawsok is 1 the route stays at 3. When it is 0 the route falls back to 0 and
            // says so. Any other value keeps mode 3 and gives no sound or speech.
            if (jawsok == 1) {
                platform.settitle(normaltitle());
                playsound("/sounds/Menu/JAWS.wav");
            } else if (jawsok == 0) {
                s.speechmode = 0;
                platform.settitle(normaltitle());
                sayit("Jaws does not seem to be responding, Sapi on.", 0);
            }
            break;
        }
        // Saved after the fallback, so a route reset to 0 is what gets stored.
        saveprogress();
        return true;
    case key::comma:
    case key::period:
        // Period steps the channel up and comma steps it down. The channel and the radio filter
        // are not passed to saveprogress here.
        if (Shift == 0) { // chat channel
            s.chatchannel = stepchannel(s.chatchannel, KeyCode == key::period);
            playsound("/sounds/menu/channel.wav");
            // Pauses between the channel sound and the announcement.
            hold(0.2);
            sayit("Channel " + std::to_string(s.chatchannel) + ", " + channelname(s.chatchannel), 0);
            return true;
        }
        if (Shift == 1) { // chat log
            // Shift with comma or period goes to the chat log, which gets the key to tell the two
            // apart.
            chatlogkey(KeyCode);
            return true;
        }
        return false;
    case key::slash:
        // Only a modifier value of exactly 4 cycles the radio filter; every other value leaves
        // slash unhandled.
        if (Shift == 4) { // radio filter
            s.radiomode = nextradiomode(s.radiomode);
            sayit(radioname(s.radiomode), 0);
            return true;
        }
        return false;
    default: return false;
    }
}

} // namespace tw
