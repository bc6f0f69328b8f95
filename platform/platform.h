#pragma once
// The operating-system services the game needs, behind one small interface.
// Two backends implement it: the real one (SDL2 window, keys and drawing; SDL2_mixer
// sound and music; speech-dispatcher or espeak-ng voice) and the headless one, which
// takes its events from a script and prints every effect as a line.
//
// Nothing above platform/ includes SDL, speechd, espeak or socket headers.

#include "platform/canvas.h"

#include <optional>
#include <string>

namespace tw {

enum class EventKind {
    Key,       ///< a key down: `code` is the Windows virtual-key code, `mask` 1 Shift, 2 Ctrl, 4 Alt
    Text,      ///< characters typed (UTF-8 in `text`), delivered after the key that made them
    Tick,      ///< the one-second clock (Timer1)
    Holder,    ///< the pause timer of hold() ran out
    Reconnect, ///< the pause before the next try to reconnect to the game server ran out
    Click,     ///< mouse down at pixel `x`, `y`
    Paint,     ///< the window needs drawing again
    Resize,    ///< the window changed size (`x`, `y` = new width and height)
    NetData,   ///< data from the server in `text` (raw bytes, any split)
    NetClose,  ///< the connection ended: `code` 0 the server closed it, 1 it could not be
               ///< opened (the reason in `text`), 2 it broke (the reason in `text`)
    StateDump, ///< print the state dump (headless only)
    Shot,      ///< write the current frame to the PNG file `text` (headless only)
    Seed,      ///< fix the random generator to `code` (headless only)
    Quit,      ///< the program must end (window closed, or the script ran out)
};

struct Event {
    EventKind kind = EventKind::Quit;
    int code = 0;
    int mask = 0;
    int x = 0;
    int y = 0;
    std::string text;
};

/// What a failed or missing service leaves behind: every call stays safe to make.
class Platform {
public:
    virtual ~Platform() = default;

    // ----- events and timers -----
    /// Takes the next event. With `block` false it returns false at once when nothing is
    /// pending; with `block` true it sleeps in the OS until something arrives.
    virtual bool waitevent(Event& e, bool block) = 0;
    /// Starts the pause timer: one Holder event after `seconds`. 0 stops it.
    virtual void setholder(double seconds) = 0;
    /// Monotonic milliseconds, for measurements only; game time moves by Tick events.
    virtual double nowms() = 0;
    /// The program is ending.
    virtual void ended() = 0;

    // ----- window -----
    virtual void settitle(const std::string& text) = 0;
    virtual std::string gettitle() = 0;
    /// The strip of large text at the top of the window, redrawn by every sayit.
    virtual void showstrip(const std::string& text, int dontrecord) = 0;
    /// A text for the braille display alone (a narration being played), read there from
    /// its beginning; the next spoken text replaces it.
    virtual void showbraille(const std::string& text) { (void)text; }
    virtual void msgbox(const std::string& text) = 0;
    /// Shows the input box overlay with its prompt, title and what has been typed so far.
    virtual void showinputbox(const std::string& prompt, const std::string& title, const std::string& typed) = 0;
    virtual void hideinputbox() = 0;
    /// An answer prepared in advance for the input box just shown (headless scripts); the
    /// real platform has none, and the player types instead.
    virtual std::optional<std::string> presetanswer() = 0;
    /// The story and about text viewer; `line` is the line under the reading cursor.
    virtual void showstory(const std::string& text, int line) = 0;
    virtual void hidestory() = 0;
    /// Redraws what the game has drawn, at the end of drawscreen and on Paint.
    virtual void present() = 0;
    /// The picture of the window that the game draws on; a platform without a picture
    /// gives one that draws nothing.
    virtual Canvas& canvas() { return nullcanvas_; }

    // ----- voice -----
    /// Connects the voice; false when no voice can be had.
    virtual bool voiceopen() = 0;
    virtual void voicerate(int rate) = 0; ///< 1..10
    /// Cuts off whatever is being said and says `text`; an empty text only cuts off.
    virtual void speak(const std::string& text) = 0;
    /// Echoes one typed character (or a short text such as a deleted one).
    virtual void speakchar(const std::string& text) = 0;
    /// The voice's loudness in hundredths of a decibel below its normal one (0, down to
    /// -10000), whichever voice speaks.
    virtual void voicevolume(int hundredthsdb) { (void)hundredthsdb; }
    /// Says `text` the way a screen reader's speech would: the system voice with the
    /// player's own default voice and rate, not the game's rate. Cuts off like speak().
    /// A platform with a single way of speaking says it as speak() does.
    virtual void speakdefault(const std::string& text) { speak(text); }

    // ----- sound effects: slots 0..49 -----
    virtual bool audioopen() = 0;
    /// Why audioopen() failed, in the sound system's own words (may be empty).
    virtual std::string audioerror() const { return {}; }
    /// Loads a wave file into a slot; a sound still playing there stops. False when it
    /// cannot be loaded (the slot keeps what it held).
    virtual bool slotload(int slot, const std::string& path) = 0;
    virtual void slotvolume(int slot, int hundredthsdb) = 0; ///< -10000..0 attenuation
    virtual void slotpan(int slot, int pan) = 0;             ///< -10000 left .. 10000 right
    virtual void slotplay(int slot, int flags) = 0;          ///< flags 0 once, 1 loop
    virtual void slotstop(int slot) = 0;
    /// The loudness of every sound effect on top of each slot's own volume, in hundredths
    /// of a decibel (0 full, down to -10000). The music and the voice are not touched.
    virtual void effectsvolume(int hundredthsdb) { (void)hundredthsdb; }

    // ----- music channels 0 and 1 -----
    virtual bool musicload(int channel, const std::string& path) = 0;
    virtual bool musicplay(int channel) = 0;
    virtual void musicstop(int channel) = 0;
    virtual void musicvolume(int channel, int hundredthsdb) = 0; ///< -5000..0
    virtual double musicposition(int channel) = 0;               ///< seconds
    virtual double musicstoptime(int channel) = 0;               ///< seconds; the end of the file
    virtual void musicsetposition(int channel, double seconds) = 0;

    // ----- network: one TCP connection to the game server, and the account service -----
    /// Starts opening the connection; completion is not awaited. What follows arrives as
    /// events: NetData with what the server sent, NetClose when it ends or cannot open.
    /// An open connection is closed first.
    virtual void netopen(const std::string& host, int port) { (void)host, (void)port; }
    /// Sends the bytes as they are. False, with the reason in `error`, when refused.
    virtual bool netsend(const std::string& data, std::string& error) {
        (void)data;
        error = "no network";
        return false;
    }
    /// Closes the connection; no event follows.
    virtual void netclose() {}
    /// One Reconnect event after `seconds` of real time (the pause between tries to
    /// reconnect to the game server); 0 stops it. A platform without a network never
    /// gives one.
    virtual void setreconnect(double seconds) { (void)seconds; }
    /// A blocking GET of `path` below the account service's base address, at most 10 s.
    /// The body; empty when the request failed outright.
    virtual std::string httpget(const std::string& path) {
        (void)path;
        return "";
    }
    /// The account service's base address, ending in "/" ("http://localhost:8720/");
    /// empty when no server is chosen.
    virtual std::string servicebase() { return "http://localhost:8720/"; }
    /// The requests that follow go to `base` (ending in "/"; empty: no server).
    virtual void setservice(const std::string& base) { (void)base; }
    /// Why the last account-service request failed, empty when it did not or when the
    /// backend cannot tell.
    virtual std::string httperror() { return ""; }

    // ----- traces -----
    /// A line was appended to debuglog.txt (the caller writes the file).
    virtual void logged(const std::string& line) = 0;
    /// The state dump asked for by a StateDump event.
    virtual void printstate(const std::string& json) = 0;

private:
    NullCanvas nullcanvas_;
};

} // namespace tw
