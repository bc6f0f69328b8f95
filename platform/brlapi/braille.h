#pragma once
// Braille: every text the game shows in its top strip (everything it says) goes to a
// braille display through BrlAPI when BRLTTY runs, as a screen reader's would. A text
// longer than the display is read by panning: the display's keys for the next and the
// previous window (FWINRT, FWINLT) move through it, a window ending at a word's end where
// one fits. A new text starts at its beginning.
//
// The connection lives on a thread of its own, so no BRLTTY, a BRLTTY that starts later
// (it is looked for every few seconds) or one that goes away never holds the game up:
// show() only hands the text over. The connection follows BRLTTY's own settings
// (BRLAPI_HOST, BRLAPI_AUTH, /etc/brlapi.key); TW_BRAILLE=none turns braille off.
//
// The game takes the display the way a screen reader does (the root of its session's
// terminal), so while it runs the display shows the game.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tw {

/// The starts of the windows a text is read in on a display `width` cells wide: each
/// window ends at a blank when one lies within it, and the blanks between windows are
/// skipped. Always at least one window (starting at 0).
std::vector<size_t> braillewindows(const std::u32string& text, size_t width);

/// UTF-8 to code points; a byte that is not UTF-8 stands for itself.
std::u32string codepoints(const std::string& utf8);

class BrailleDisplay {
public:
    struct Options {
        std::string host;          ///< BrlAPI host (":0", "127.0.0.1:1"); empty: BRLTTY's default
        std::string auth;          ///< BrlAPI authorisation ("none", a key file); empty: default
        double retryseconds = 2;   ///< how often a missing BRLTTY is looked for again
    };

    BrailleDisplay();
    explicit BrailleDisplay(Options options);
    ~BrailleDisplay();
    BrailleDisplay(const BrailleDisplay&) = delete;
    BrailleDisplay& operator=(const BrailleDisplay&) = delete;

    /// Shows `text` from its beginning (once connected); never waits.
    void show(const std::string& text);
    /// True while a display is connected.
    bool connected() const;

private:
    struct Shared; ///< kept alive by the thread too, which may outlive this object
    static void run(std::shared_ptr<Shared> s);

    std::shared_ptr<Shared> s_;
    std::thread thread_;
};

} // namespace tw
