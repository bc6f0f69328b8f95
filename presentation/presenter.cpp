/*
 * Joins the game to the platform: spoken and shown text, sound effect slots, two music tracks, the
 * language file and the debug log. Blocking waits (hold, inputbox, msgbox) loop on waitevents
 * until a flag changes. Every pending event first passes through modalevent, which takes the keys
 * of an open message box or input box before dispatch sees them. Input boxes save and restore
 * their fields, so one can open inside another. Story texts stack the same way, through
 * storyunder_. A quit event throws ProgramEnd out of any of these loops.
 */
#include "presentation/presenter.h"

#include "platform/files.h"
#include "platform/keys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace tw {

namespace {

// Only spaces and tabs are stripped. A string made only of them becomes "".
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Rounds to two decimals, so -1234.567 becomes -1234.57 before the callers cut it to an int.
double round2(double w) { return std::round(w * 100.0) / 100.0; }

/// Removes the last UTF-8 character of `s` and returns it.
std::string popchar(std::string& s) {
    if (s.empty()) return "";
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" is removed whole
    // rather than split.
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    std::string c = s.substr(i);
    s.erase(i);
    return c;
}

} // namespace

// An empty user folder falls back to the game folder for the log and the language file.
Presenter::Presenter(Platform& p, std::string f, std::string u)
    : platform(p), folder(std::move(f)), userfolder(u.empty() ? folder : std::move(u)) {}

// ---------------------------------------------------------------- speech

void Presenter::sayit(const std::string& tempm, int dontrecord) {
    std::string text = tempm;
    // With no language entries loaded, the text is spoken exactly as given.
    if (language.langcount() != 0) text = Translate(text);
    lastsaid = text;
    platform.showstrip(text, dontrecord);
    // Under voiced menus a menu's texts are left to its recorded clips, unless a clip
    // could not play (or nothing can).
    const bool clipsaidit = dontrecord == 2 && settings.menuvoice == 0 && !cliplost && !nosound;
    // Cleared after being read, so a lost clip makes only this one text fall through to speech.
    cliplost = false;
    if (clipsaidit) return;
    switch (settings.speechmode) {
    case 0:
        // sapiok must be exactly 1. The -1 or 0 of a failed setup only puts the text in the title.
        if (sapiok == 1) platform.speak(text);
        else platform.settitle(text);
        doevents();
        break;
    case 1:
    case 2:
        // A screen reader announces a title only when it changes, so a repeated text
        // is first made different.
        if (platform.gettitle() == text) {
            // Adding a blank changes the title, and doevents lets that change pass before the real
            // text is set again.
            platform.settitle(text + " ");
            doevents();
        }
        platform.settitle(text);
        // No screen reader here reads a game window's title: the text is also said with
        // the player's own voice and rate, as their screen reader would say it.
        if (sapiok == 1) platform.speakdefault(text);
        if (settings.speechmode == 2) {
            // The reader's read-title keystroke has no counterpart here; the keys the
            // game would have sent itself are still ignored meanwhile.
            fakekeys = 1;
            doevents();
            fakekeys = 0;
            doevents();
        }
        break;
    case 3:
        if (jawsok == 1) platform.speak(text);
        else debuglog("error in sayit: the JAWS screen reader is not running");
        break;
    default:
        break;
    }
}

std::string Presenter::Translate(const std::string& tempm) { return language.Translate(tempm); }

void Presenter::setupsapi() {
    // The voice is assumed to be ready, then marked unusable if it cannot be opened.
    sapiok = 1;
    if (!platform.voiceopen()) sapiok = 0;
}

void Presenter::loadjaws() {
    jawsok = -1;
    // There is no JAWS programming interface on this system: the route reports that the
    // reader is not running, and choosing it falls back to the voice.
    jawsok = 0;
}

void Presenter::loadlanguagefile() {
    std::string path = userfolder + "/language.txt";
    // No language file means nothing is loaded and nothing is logged.
    if (!fileexists(path)) return;
    debuglog("Loading language file");
    std::ifstream in(resolvepath(path), std::ios::binary);
    if (!in) {
        debuglog("ERROR in LOADLANGUAGEFILE: the file cannot be opened");
        return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // A read that stops early still passes on whatever was read.
    if (in.bad()) debuglog("ERROR in LOADLANGUAGEFILE: the file cannot be read to its end");
    language.load(ss.str(), [this](const std::string& line) { debuglog(line); });
}

void Presenter::debuglog(const std::string& line) {
    // The log is reopened in append mode for every line, so earlier lines stay in the file.
    std::ofstream out(resolvepath(userfolder + "/debuglog.txt"), std::ios::app | std::ios::binary);
    if (out) out << line << "\n";
    platform.logged(line);
}

// ---------------------------------------------------------------- sound effects

bool Presenter::makesound(const std::string& tempm, double tempv, double tempp, int temploop, int bufferindex) {
    if (debugmode || nosound) return false;
    std::string path = tempm;
    if (!fileexists(path)) {
        std::string l = lower(path);
        // A missing finish sound, with either path separator, is replaced by the general one. Any
        // other missing file ends the call.
        if (l.find("finish\\") != std::string::npos || l.find("finish/") != std::string::npos) {
            path = folder + "\\sounds\\finish\\general.wav";
        } else {
            // insert().second is true only the first time, so each missing path is logged once.
            if (missingsounds.insert(path).second) debuglog("File is missing: " + path);
            return false;
        }
    }
    int slot = bufferindex;
    // Index -1 picks slots in turn and never picks 0 or 1. For example, with maxslot 10 and
    // nextslot 10, the count goes to 11, wraps to 1 and is raised to 2.
    if (bufferindex == -1) {
        nextslot = nextslot + 1;
        if (nextslot > maxslot) nextslot = 1;
        if (nextslot < 2) nextslot = 2;
        slot = nextslot;
    }
    if (slot < 0 || slot > maxslot) return false;
    setsound(slot, path);
    setvol(slot, tempv);
    setpan(slot, tempp);
    // A failed load leaves the slot marked unloaded, so the call reports false instead of playing.
    if (!slotloaded[slot]) return false;
    platform.slotplay(slot, temploop);
    return true;
}

void Presenter::setsound(int z, const std::string& tempm) {
    if (nosound) return;
    std::string path = trim(tempm);
    if (path.empty() || z < 0 || z > maxslot) return;
    if (!fileexists(path)) {
        if (missingsounds.insert(path).second) debuglog("File is missing: " + path);
        return;
    }
    if (platform.slotload(z, resolvepath(path))) {
        slotloaded[z] = true;
    } else {
        slotloaded[z] = false; // never the sound the slot held before in its place
        debuglog("error in setsound: the sound file could not be loaded");
        debuglog(path + "   ");
    }
}

void Presenter::setvol(int z, double w) {
    w = round2(w);
    // Values outside -5000 to 0 are ignored, not clamped. A fraction is cut off, so -12.34 is sent
    // as -12.
    if (w > 0 || w < -5000) return;
    if (z < 0 || z > maxslot || !slotloaded[z]) return;
    platform.slotvolume(z, int(w));
}

void Presenter::setpan(int z, double w) {
    w = round2(w);
    // Pan follows the same rule within -10000 to 10000.
    if (w > 10000 || w < -10000) return;
    if (z < 0 || z > maxslot || !slotloaded[z]) return;
    platform.slotpan(z, int(w));
}

void Presenter::stopsound(int z) {
    if (z < 0 || z > maxslot) return;
    platform.slotstop(z);
}

void Presenter::applyvolumes() {
    // musicdb maps percent linearly, 50 per step: 40 becomes -3000 and 100 becomes 0. Results are
    // clamped to the range -5000 to 0.
    platform.effectsvolume(musicdb(volumes.sounds));
    platform.voicevolume(musicdb(volumes.voice));
}

// ---------------------------------------------------------------- music

int Presenter::musicdb(int percent) { return std::clamp(-5000 + 50 * percent, -5000, 0); }

void Presenter::newsong(const std::string& tempm, int tempvol) {
    // A volume of -1 means the player's music setting.
    int volume = tempvol == -1 ? settings.musicvol : tempvol;
    std::string path = folder + "\\sounds\\Music\\" + tempm;
    // Asking again for the piece already on track 0 keeps it playing without a restart.
    if (path == trackfile[0]) return;
    stoptrack(0);
    if (!MP3load(0, path, volume)) {
        // Nothing plays now; forget the old piece so that asking for it again starts it
        // instead of leaving the player in silence.
        trackfile[0].clear();
        return;
    }
    mp3play(0);
}

bool Presenter::MP3load(int z, const std::string& tempm, int tempvol) { return loadtrack(z, tempm, tempvol); }

bool Presenter::mp3play(int z) { return playtrack(z); }

bool Presenter::loadtrack(int z, const std::string& file, int volume) {
    if (z < 0 || z > 1) return false;
    if (volume == -1) volume = settings.musicvol;
    // The extension check ignores case, so "a.mp3" passes. Names shorter than four characters, or
    // with any other ending, are refused.
    if (file.size() < 4) return false;
    std::string ext = file.substr(file.size() - 4);
    for (auto& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".MP3") return false;
    if (!platform.musicload(z, resolvepath(file))) return false;
    // Track 1 keeps level 0, the top of the range. Only track 0 gets the chosen volume.
    platform.musicvolume(z, 0);
    if (z == 0) settrackvolume(0, musicdb(volume));
    trackfile[z] = file;
    trackloaded[z] = true;
    // Rewinds before playing, so a reloaded track starts from the beginning.
    platform.musicsetposition(z, 0);
    return mp3play(z);
}

bool Presenter::playtrack(int z) {
    if (z < 0 || z > 1) return false;
    return platform.musicplay(z);
}

bool Presenter::stoptrack(int z) {
    // Stopping also rewinds, so the next play begins at the start. An unloaded track gives false.
    if (z < 0 || z > 1 || !trackloaded[z]) return false;
    platform.musicstop(z);
    platform.musicsetposition(z, 0);
    return true;
}

bool Presenter::settrackvolume(int z, int volume) {
    if (z < 0 || z > 1) return false;
    platform.musicvolume(z, std::clamp(volume, -5000, 0));
    return true;
}

bool Presenter::looptrack(int z) {
    if (z < 0 || z > 1 || !trackloaded[z]) return false;
    double stop = platform.musicstoptime(z);
    // Loops only when called repeatedly. Once the position reaches a positive stop time, the track
    // is rewound and played again. A stop time of 0 or less does nothing.
    if (stop > 0 && platform.musicposition(z) >= stop) {
        platform.musicsetposition(z, 0);
        platform.musicplay(z);
    }
    return true;
}

// ---------------------------------------------------------------- events

void Presenter::doevents() {
    Event e;
    // Drains pending events without blocking. Holder ticks go to holdertick, and an event reaches
    // dispatch only if modalevent did not take it.
    while (platform.waitevent(e, false)) {
        if (e.kind == EventKind::Quit) throw ProgramEnd{};
        if (e.kind == EventKind::Holder) holdertick();
        else if (!modalevent(e)) dispatch(e);
    }
}

void Presenter::waitevents() {
    Event e;
    // Blocks for one event, handles it, then drains whatever else is queued.
    if (platform.waitevent(e, true)) {
        if (e.kind == EventKind::Quit) throw ProgramEnd{};
        if (e.kind == EventKind::Holder) holdertick();
        else if (!modalevent(e)) dispatch(e);
    }
    doevents();
}

void Presenter::hold(double seconds) {
    if (seconds <= 0) return;
    // The interval is kept in milliseconds. The loop below runs until holdinterval_ is no longer
    // above zero, and the timer is switched off afterwards.
    holdinterval_ = seconds * 1000;
    platform.setholder(seconds);
    while (holdinterval_ > 0) waitevents();
    platform.setholder(0);
}

// ---------------------------------------------------------------- boxes

std::string Presenter::shown() const {
    if (!inputsecret_) return inputtext_;
    size_t n = 0;
    for (unsigned char c : inputtext_)
        if ((c & 0xC0) != 0x80) ++n; // one star a character, not a byte
    return std::string(n, '*');
}

std::string Presenter::inputbox(const std::string& prompt, const std::string& title, bool secret) {
    platform.showinputbox(prompt, title, "");
    // A preset answer returns at once and leaves every field of the box untouched.
    if (auto preset = platform.presetanswer()) {
        platform.hideinputbox();
        return *preset;
    }
    bool wasopen = inputopen_, wassecret = inputsecret_;
    std::string savedprompt = inputprompt_, savedtitle = inputtitle_, savedtext = inputtext_;
    inputopen_ = true;
    inputsecret_ = secret;
    inputdone_ = false;
    const bool wasfresh = inputfresh_;
    // While fresh, text events are dropped until the first key press in the box. This keeps out
    // text that arrives before any key, such as that of the key which opened it.
    inputfresh_ = true;
    inputprompt_ = prompt;
    inputtitle_ = title;
    inputtext_.clear();
    while (!inputdone_) waitevents();
    std::string answer = inputtext_;
    // An input box opened from inside another one (by a handler run while waiting)
    // gives the outer one back its text.
    inputopen_ = wasopen;
    inputdone_ = false;
    inputprompt_ = savedprompt;
    inputtitle_ = savedtitle;
    inputtext_ = savedtext;
    inputsecret_ = wassecret;
    inputfresh_ = wasfresh;
    // The outer box is drawn again with its own prompt and text, starred if it was secret.
    if (wasopen) platform.showinputbox(inputprompt_, inputtitle_, shown());
    else platform.hideinputbox();
    return answer;
}

void Presenter::msgbox(const std::string& text) {
    // The text is shown and spoken, then the call blocks until modalevent clears msgopen_.
    platform.msgbox(text);
    platform.speak(text);
    msgopen_ = true;
    while (msgopen_) waitevents();
}

bool Presenter::modalevent(const Event& e) {
    // Only key and text events are ever taken. Everything else goes on to dispatch.
    if (e.kind != EventKind::Key && e.kind != EventKind::Text) return false;
    if (msgopen_) {
        // While a message box is open, every key and text event is swallowed. Only Enter, Escape
        // or Space closes it.
        if (e.kind == EventKind::Key && (e.code == key::enter || e.code == key::escape || e.code == key::space)) msgopen_ = false;
        return true;
    }
    if (!inputopen_) return false;
    // The key help opened from the box has the keys until it is closed.
    if (storyopen_) return false;
    if (e.kind == EventKind::Text && inputfresh_) return true;
    if (e.kind == EventKind::Key) inputfresh_ = false;
    if (e.kind == EventKind::Key && e.code == 112) {
        helpkey();
        return true;
    }
    if (e.kind == EventKind::Text) {
        inputtext_ += e.text;
        platform.speakchar(inputsecret_ ? "star" : e.text);
    } else {
        switch (e.code) {
        case key::enter: inputdone_ = true; break;
        case key::escape:
            // Escape empties the text, so cancelling returns the same "" as confirming an empty
            // box.
            inputtext_.clear();
            inputdone_ = true;
            break;
        case key::backspace: {
            // The removed character is spoken: "blank" when nothing was left to remove, "space"
            // for a blank, and "star" in a secret box.
            std::string gone = popchar(inputtext_);
            if (inputsecret_ && !gone.empty()) gone = "star";
            platform.speakchar(gone.empty() ? "blank" : gone == " " ? "space" : gone);
            break;
        }
        case key::home: case key::end: case key::up: case key::down: // read what is typed
            // A secret box reports its length by characters, since shown() gives one star for
            // each. Typing "pé" is read as "2 stars".
            if (inputtext_.empty()) platform.speak("blank");
            else if (inputsecret_) platform.speak(std::to_string(shown().size()) + " stars");
            else platform.speak(inputtext_);
            break;
        default: break;
        }
    }
    // The box is redrawn after each change unless Enter or Escape has just closed it.
    if (!inputdone_) platform.showinputbox(inputprompt_, inputtitle_, shown());
    return true;
}

// Splits text into sentences, numbering paragraphs by the non-blank source lines. For example,
// "Hi. Go!" followed by a blank line and "End" gives "Hi." and "Go!" in paragraph 0, and "End" in
// paragraph 1.
std::vector<Presenter::StoryLine> Presenter::storylines(const std::string& text) {
    std::vector<StoryLine> lines;
    std::string line;
    std::istringstream in(text);
    int paragraph = 0;
    while (std::getline(in, line)) {
        // The carriage return of CRLF line ends is removed before trimming.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = trim(line);
        if (line.empty()) continue;
        // A sentence ends at a full stop, question or exclamation mark followed by a
        // blank; the blanks after it are dropped.
        size_t start = 0;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            if ((line[i] == '.' || line[i] == '?' || line[i] == '!') && line[i + 1] == ' ') {
                std::string piece = trim(line.substr(start, i + 1 - start));
                if (!piece.empty()) lines.push_back({piece, paragraph});
                start = i + 1;
            }
        }
        std::string piece = trim(line.substr(start));
        if (!piece.empty()) lines.push_back({piece, paragraph});
        ++paragraph;
    }
    // An empty text still yields one empty line, so indexing lines[line] stays valid.
    if (lines.empty()) lines.push_back({"", 0});
    return lines;
}

void Presenter::showstory(const std::string& text) {
    // A story opened over another pushes the open one, which hidestory brings back.
    if (storyopen_) storyunder_.push_back(std::move(story_));
    // What was last said is kept and spoken again when this story closes.
    story_ = StoryText{text, storylines(text), 0, lastsaid};
    storyopen_ = true;
    platform.showstory(text, 0);
    readstoryline();
}

void Presenter::hidestory() {
    if (!storyunder_.empty()) {
        // The story below comes back at the line it was left on, and that line is read again.
        story_ = std::move(storyunder_.back());
        storyunder_.pop_back();
        platform.hidestory();
        platform.showstory(story_.text, 0);
        readstoryline();
        return;
    }
    storyopen_ = false;
    platform.hidestory();
    // Back where the text was opened from: that place is said again.
    if (!story_.before.empty()) sayit(story_.before, 1);
}

void Presenter::readstoryline() {
    const StoryLine& l = story_.lines[size_t(story_.line)];
    platform.showstory("", l.paragraph);
    sayit(l.text, 0);
}

bool Presenter::storykey(int code, int mask) {
    // Any modifier held means the key is not handled here.
    if (!storyopen_ || mask != 0) return false;
    const auto& lines = story_.lines;
    const int last = int(lines.size()) - 1;
    int to = story_.line;
    switch (code) {
    case key::up: to -= 1; break;
    case key::down: to += 1; break;
    case key::pageup: // the start of this paragraph, or of the one before
        // Example with paragraphs 0, 0, 1, 1, 1: from index 3 it goes to 2; from 2 it goes to 0;
        // from 0 it gives -1, which plays the border sound.
        if (to > 0 && lines[size_t(to - 1)].paragraph == lines[size_t(to)].paragraph) {
            while (to > 0 && lines[size_t(to - 1)].paragraph == lines[size_t(to)].paragraph) --to;
        } else if (to > 0) {
            --to;
            while (to > 0 && lines[size_t(to - 1)].paragraph == lines[size_t(to)].paragraph) --to;
        } else {
            to = -1;
        }
        break;
    case key::pagedown: { // the start of the next paragraph
        // From the last paragraph this runs past the end, so the border sound plays.
        int p = lines[size_t(to)].paragraph;
        while (to <= last && lines[size_t(to)].paragraph == p) ++to;
        break;
    }
    case key::home: to = 0; break;
    case key::end: to = last; break;
    // Other keys are left for the caller, which gets false.
    default: return false;
    }
    // Beyond the top or the end a sound says so, rather than the same line again.
    if (to < 0 || to > last) {
        // At a border the current line stays unchanged.
        playsound("/sounds/terrain/border.wav");
        return true;
    }
    story_.line = to;
    readstoryline();
    return true;
}

void Presenter::dumpstate(JsonOut& j) {
    // The music track is written relative to the game folder, or as "" when none is set.
    j.field("speechmode", settings.speechmode)
        .field("sapirate", settings.sapirate)
        .field("accountname", settings.accountname)
        .field("graphics", settings.graphics)
        .field("agreed", settings.agreed)
        .field("menuvoice", settings.menuvoice)
        .field("musicvol", settings.musicvol)
        .field("chatchannel", settings.chatchannel)
        .field("radiomode", settings.radiomode)
        .field("version", version)
        .field("waitcount", waitcount)
        .field("lastsaid", lastsaid)
        .field("sapiok", sapiok)
        .field("jawsok", jawsok)
        .field("langcount", language.langcount())
        .field("nextslot", nextslot)
        .field("trackfile", trackfile[0].empty() ? std::string() : relativepath(trackfile[0], folder));
}

} // namespace tw
