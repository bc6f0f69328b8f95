#pragma once
// The headless backend: no window, no sound device, no voice. Events come from a
// script, one command a line, and every effect is printed as one line, so tests and
// anyone debugging can drive the real program and read what it did.
//
// Script lines: seed N, key CODE MASK, tick [N], answer [TEXT], click X Y, net TEXT,
// close, state, shot FILE; "#" starts a comment. Virtual time moves only by tick:
// hold() prints "hold S" and its timer runs out at once.
//
// Only the places that wait for events (the main loop, skippable waits, input boxes,
// the text viewer) take the next script line; letting pending events run in the middle
// of a routine delivers only what is already due (a hold's timer, the rest of a tick N).

#include "platform/platform.h"

#include <deque>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace tw {

class HeadlessPlatform : public Platform {
public:
    /// `script` is the script's text; `folder` the program folder (paths are printed
    /// relative to it); `out` receives the printed lines.
    HeadlessPlatform(const std::string& script, std::string folder, std::ostream& out);

    /// The seed given by a "seed N" line at the top of the script, if any.
    std::optional<unsigned long long> seed() const { return seed_; }

    bool waitevent(Event& e, bool block) override;
    void setholder(double seconds) override;
    double nowms() override;
    void ended() override;

    void settitle(const std::string& text) override;
    std::string gettitle() override { return title_; }
    void showstrip(const std::string& text, int dontrecord) override;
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

    bool musicload(int channel, const std::string& path) override;
    bool musicplay(int channel) override;
    void musicstop(int channel) override;
    void musicvolume(int channel, int hundredthsdb) override;
    double musicposition(int) override { return 0; }
    double musicstoptime(int) override { return 0; }
    void musicsetposition(int, double) override {}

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
    Canvas* canvas_ = nullptr;
};

/// Escapes a text for one output line: line breaks become "\n".
std::string onelinetext(const std::string& text);

} // namespace tw
