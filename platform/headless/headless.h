#pragma once
// The headless backend: no window, no sound device, no voice. Events come from a
// script, one command a line, and every effect is printed as one line, so tests and
// anyone debugging can drive the real program and read what it did.
//
// Script lines: seed N, key CODE MASK, tick [N], answer [TEXT], click X Y, net TEXT,
// close, reply [TEXT], refuse [REASON], wait S, state, shot FILE; "#" starts a comment.
// Virtual time moves only by tick: hold() prints "hold S" and its timer runs out at once.
//
// Only the places that wait for events (the main loop, skippable waits, input boxes,
// the text viewer) take the next script line; letting pending events run in the middle
// of a routine delivers only what is already due (a hold's timer, the rest of a tick N).
//
// The network: every message sent prints "send TEXT" (CR, LF and backslash escaped),
// every account-service request "http PATH" (the password shown as "***"), opening and
// closing the connection "netopen HOST PORT" and "netclose". Without a service the
// script stands in for both servers: "net" and "close" lines for the game server (sends
// succeed while the connection is open), a "reply TEXT" line right after the step that
// makes a request for the account service's answer (none: the request failed), and a
// "refuse" line right after the step that opens the connection for a connection that
// cannot be opened. With useservice() the requests and the connection are real, and
// "wait S" lets up to S seconds of real time pass while what the server sends is
// delivered; it ends early once no connection is open and no reconnection waits.
// The pause before a reconnection's next try is real time with a service (it runs out
// in a "wait" or before the next script line once it is due), and runs out at once
// without one, as a hold's does.

#include "platform/net/http.h"
#include "platform/net/tcp.h"
#include "platform/platform.h"

#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tw {

class HeadlessPlatform : public Platform {
public:
    /// `script` is the script's text; `folder` the program folder (paths are printed
    /// relative to it); `out` receives the printed lines.
    HeadlessPlatform(const std::string& script, std::string folder, std::ostream& out);

    /// Real requests to the account service at `base` (ending in "/") and a real
    /// connection to the game server, instead of the script's stand-ins.
    void useservice(const std::string& base);

    /// The seed given by a "seed N" line at the top of the script, if any.
    std::optional<unsigned long long> seed() const { return seed_; }

    bool waitevent(Event& e, bool block) override;
    void setholder(double seconds) override;
    double nowms() override;
    void ended() override;

    void settitle(const std::string& text) override;
    std::string gettitle() override { return title_; }
    void showstrip(const std::string& text, int dontrecord) override;
    void showbraille(const std::string& text) override;
    void msgbox(const std::string& text) override;
    void showinputbox(const std::string& prompt, const std::string& title, const std::string& typed) override;
    void hideinputbox() override { inputshown_ = false; }
    std::optional<std::string> presetanswer() override;
    void showstory(const std::string& text, int line) override;
    void hidestory() override { storyshown_ = false; }
    void present() override {}
    /// The picture "shot FILE" writes; without one (set by the program, which links the
    /// real canvas) nothing is drawn and a shot fails.
    Canvas& canvas() override { return canvas_ ? *canvas_ : Platform::canvas(); }
    void setcanvas(Canvas* c) { canvas_ = c; }

    bool voiceopen() override { return true; }
    void voicerate(int) override {}
    void speak(const std::string& text) override;
    void speakchar(const std::string& text) override;

    bool audioopen() override { return true; }
    bool slotload(int slot, const std::string& path) override;
    void slotvolume(int slot, int hundredthsdb) override;
    void slotpan(int slot, int pan) override;
    void slotplay(int slot, int flags) override;
    void slotstop(int slot) override;
    /// Printed as "soundvolume VOL" when it changes (it starts at 0, full).
    void effectsvolume(int hundredthsdb) override;
    /// Printed as "voicevolume VOL" when it changes (it starts at 0, full).
    void voicevolume(int hundredthsdb) override;

    bool musicload(int channel, const std::string& path) override;
    bool musicplay(int channel) override;
    void musicstop(int channel) override;
    void musicvolume(int channel, int hundredthsdb) override;
    double musicposition(int) override { return 0; }
    double musicstoptime(int) override { return 0; }
    void musicsetposition(int, double) override {}

    void netopen(const std::string& host, int port) override;
    bool netsend(const std::string& data, std::string& error) override;
    void netclose() override;
    void setreconnect(double seconds) override;
    std::string httpget(const std::string& path) override;
    std::string servicebase() override { return base_; }
    void setservice(const std::string& base) override;
    std::string httperror() override { return http_ ? http_->lasterror() : std::string(); }

    void logged(const std::string& line) override;
    void printstate(const std::string& json) override;

    /// Prints one line as it stands (used by the runner for its own lines).
    void print(const std::string& line);

private:
    struct Slot {
        std::string path;
        int volume = 0;
        int pan = 0;
    };
    struct Track {
        std::string path;
        int volume = 0;
        bool fresh = false; ///< loaded and not yet started: the start prints the "music" line
    };

    bool parseline(const std::string& line);
    /// The rest of the next script line when it begins with `word` (comment lines
    /// skipped), taking the line; nothing when another line or a queued event is next.
    std::optional<std::string> takeline(const std::string& word);
    /// Connection events not yet taken go with the connection they came from.
    void dropnetevents();
    std::string rel(const std::string& path) const;

    std::vector<std::string> lines_;
    size_t next_ = 0;
    std::deque<Event> queue_;
    std::optional<unsigned long long> seed_;
    std::string folder_;
    std::ostream& out_;
    std::string title_;
    bool inputshown_ = false;
    bool storyshown_ = false;
    bool holder_ = false;
    double virtualms_ = 0;
    Slot slots_[50];
    Track tracks_[2];
    int effectsvolume_ = 0;
    int voicevolume_ = 0;
    Canvas* canvas_ = nullptr;

    std::string base_ = "http://localhost:8720/";
    std::unique_ptr<HttpClient> http_; ///< set by useservice: real requests
    TcpLink link_;                     ///< the real connection (with useservice)
    bool standinopen_ = false;         ///< the script's connection is open (no service)
    double waituntil_ = 0;             ///< a "wait" runs until this real time (ms); 0: none
    double reconnectdue_ = 0;          ///< real time (ms) of the next Reconnect event; 0: none
};

/// Escapes CR, LF and backslash as "\r", "\n", "\\" for one output line.
std::string escapeline(const std::string& text);
/// Undoes escapeline (and takes "\x" for any other x as x).
std::string unescapeline(const std::string& text);

/// Escapes a text for one output line: line breaks become "\n".
std::string onelinetext(const std::string& text);

} // namespace tw
