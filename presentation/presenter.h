#pragma once
// What the game says, shows and plays: sayit and the speech routes, translation, the
// debug log, the 50 sound slots, the music channel, hold(), the input box and the story
// text viewer. The menus (ui/) and the shell (shell/) build on it; it reaches the machine
// only through the Platform.

#include "game/random.h"
#include "game/version.h"
#include "platform/platform.h"
#include "presentation/json.h"
#include "presentation/settings.h"
#include "presentation/translate.h"

#include <set>
#include <string>
#include <vector>

namespace tw {

/// Thrown when the program must end (the window closed, the script ran out); caught by
/// the shell's main loop, which unwinds every nested wait on the way.
struct ProgramEnd {};

class Presenter {
public:
    /// `folder` holds what the game plays, shows and reads (sounds, pictures, texts);
    /// `userfolder` the player's own files (settings, saved games, logs, language file).
    /// Run from the build folder or with --dir they are the same folder.
    Presenter(Platform& platform, std::string folder, std::string userfolder = {});
    virtual ~Presenter() = default;
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    Platform& platform;
    const std::string folder; ///< the program folder (App.Path), no trailing separator
    const std::string userfolder; ///< where the player's files are written, no trailing separator
    Rng rng;

    // ----- settings and start-up state -----
    Settings settings;
    Volumes volumes;
    std::string version = gameversion;
    int waitcount = 0;       ///< seconds left in a skippable wait
    bool debugmode = false;  ///< developer switch, off in the product: no sound effects
    bool nosound = false;    ///< no audio output could be opened: sounds and music are skipped

    // ----- speech -----
    int sapiok = 0;
    int jawsok = 0;
    int fakekeys = 0;
    std::string lastsaid;
    LanguageTable language;

    /// Set when a recorded menu clip could not be played: the next text is then spoken
    /// even under voiced menus, which otherwise leave a menu's texts to their clips.
    bool cliplost = false;

    void sayit(const std::string& tempm, int dontrecord);
    std::string Translate(const std::string& tempm);
    void setupsapi();
    void loadjaws();
    void loadlanguagefile();
    /// The title used while the voice or the JAWS route speaks.
    std::string normaltitle() const { return "Veltrane's Tidewrack 2 (v" + version + ")"; }

    /// Appends one line to debuglog.txt in the player's folder.
    void debuglog(const std::string& line);

    // ----- sound effects -----
    static constexpr int maxslot = 49;
    int nextslot = 0;
    bool slotloaded[maxslot + 1] = {};

    /// The missing sound files already named in the debug log (each once).
    std::set<std::string> missingsounds;
    /// True when the sound was started.
    bool makesound(const std::string& tempm, double tempv, double tempp, int temploop, int bufferindex);
    /// The usual call: a path under the program folder ("/sounds/menu/pmenu.wav"), full
    /// volume, centred, once, on the next rotating slot.
    void playsound(const std::string& relpath) { makesound(folder + relpath, 0, 0, 0, -1); }
    void setsound(int z, const std::string& tempm);
    void setvol(int z, double w);
    void setpan(int z, double w);
    void stopsound(int z);

    /// Hands the sound effects' and the voice's volumes to the platform.
    void applyvolumes();

    // ----- music -----
    std::string trackfile[2];
    bool trackloaded[2] = {};

    void newsong(const std::string& tempm, int tempvol);
    bool MP3load(int z, const std::string& tempm, int tempvol);
    bool mp3play(int z);
    bool loadtrack(int z, const std::string& file, int volume);
    bool playtrack(int z);
    bool stoptrack(int z);
    bool settrackvolume(int z, int volume);
    bool looptrack(int z);
    /// Percent (1..100) to hundredths of a decibel: -5000 + 50 * v, kept within -5000..0.
    static int musicdb(int percent);

    // ----- events -----
    /// Runs what is already pending and returns (the game's DoEvents).
    void doevents();
    /// Sleeps until something happens, runs it and whatever else is pending.
    void waitevents();
    /// A pause that keeps handling events; ends early only when a newer hold ends.
    void hold(double seconds);
    /// The Holder event: the pause is over.
    void holdertick() { holdinterval_ = 0; }

    // ----- input box and text viewer (the platform's modal boxes stand in here) -----
    /// Shows an input box and waits for the answer; Escape answers "". The prompt is
    /// spoken by the caller where the game wants it spoken.
    /// A secret box (a password) echoes each typed character as "star", shows stars, and
    /// never reads back what was typed.
    std::string inputbox(const std::string& prompt, const std::string& title, bool secret = false);
    /// Shows a message and waits for Enter, Escape or Space; it is also spoken.
    void msgbox(const std::string& text);
    /// Opens the story and about text viewer and reads its first line; it stays open
    /// until closed with Escape (the game's own key handler does that, see storykey).
    /// Opened over another text, closing it goes back to that one where it was.
    void showstory(const std::string& text);
    /// Closes the viewer (or goes back to the text it was opened over); closed, it says
    /// again what was said last before it opened: where the player is back.
    void hidestory();
    bool storyopen() const { return storyopen_; }
    /// The viewer's reading keys: Up and Down read the previous or next line (a sentence
    /// of a long paragraph), PageUp and PageDown the previous or next paragraph, Home and
    /// End the first and last line; at the top or the end a sound says so. Returns false
    /// for keys the viewer does not use.
    bool storykey(int code, int mask);
    /// One line of the viewer: a sentence-sized piece of a paragraph.
    struct StoryLine {
        std::string text;
        int paragraph = 0; ///< the paragraph's place among the text's non-blank lines
    };
    /// Splits a text into the viewer's lines: each non-blank line is a paragraph, and a
    /// paragraph of several sentences gives one line a sentence.
    static std::vector<StoryLine> storylines(const std::string& text);

    bool inputopen() const { return inputopen_; }
    /// F1: the key help of the place the player is in (the menus fill it in).
    virtual void helpkey() {}

    /// Every event passes here first; the shell's dispatch handles the rest.
    virtual void dispatch(const Event& e) = 0;
    /// Adds the fields of this layer to the state dump.
    virtual void dumpstate(JsonOut& j);

protected:
    /// Keys and typed text while an input box or message box is open; true when taken.
    bool modalevent(const Event& e);

private:
    double holdinterval_ = 0;
    // The input box being typed into.
    bool inputopen_ = false;
    bool inputdone_ = false;
    bool inputsecret_ = false;
    /// No key has been pressed since the box opened: a character typed now is the one of
    /// the key that opened it (the chat key's slash) and is not part of the answer.
    bool inputfresh_ = false;
    std::string inputprompt_, inputtitle_, inputtext_;
    /// What the input box shows of the typed text.
    std::string shown() const;
    bool msgopen_ = false;
    // The text viewer, and the texts it was opened over.
    struct StoryText {
        std::string text;
        std::vector<StoryLine> lines;
        int line = 0;
        std::string before; ///< what was said last before it opened: where the player is
    };
    bool storyopen_ = false;
    StoryText story_;
    std::vector<StoryText> storyunder_;
    void readstoryline();
};

} // namespace tw
