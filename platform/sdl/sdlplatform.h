#pragma once
// The real platform: one SDL2 window (keys, mouse, drawing), the clock and pause timers,
// SDL2_mixer sound and music, and the voice (speech-dispatcher, or espeak-ng played
// through our own sound output when speech-dispatcher cannot be reached).
//
// Environment, for testing and measuring only: TW_VOICE=speechd|espeak|none picks the
// voice instead of trying speech-dispatcher first; TW_LATENCY=1 writes the key-to-voice
// and key-to-sound figures to standard error at the end.

#include "platform/brlapi/braille.h"
#include "platform/espeak/espeak.h"
#include "platform/net/http.h"
#include "platform/net/tcp.h"
#include "platform/platform.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/latency.h"
#include "platform/sdl/netwatch.h"
#include "platform/sdl/screen.h"
#include "platform/speechd/speechd.h"

#include <deque>
#include <memory>
#include <string>

namespace tw {

/// SDL itself, started first and shut down last.
struct SdlLibrary {
    SdlLibrary();
    ~SdlLibrary();
};

class SdlPlatform : public Platform {
public:
    enum class Voice { None, Speechd, Espeak };

    /// `service`: the account service's base address, ending in "/".
    explicit SdlPlatform(std::string folder, std::string service = "http://localhost:8720/");
    ~SdlPlatform() override;

    /// Opens the window; false when there is no display.
    bool openwindow();
    Screen& screen() { return screen_; }
    Audio& audio() { return audio_; }
    const Latency& latency() const { return latency_; }
    Voice voice() const { return voice_; }

    bool waitevent(Event& e, bool block) override;
    void setholder(double seconds) override;
    void setreconnect(double seconds) override;
    double nowms() override;
    void ended() override;

    void settitle(const std::string& text) override { screen_.settitle(text); }
    std::string gettitle() override { return screen_.title(); }
    void showstrip(const std::string& text, int dontrecord) override;
    void showbraille(const std::string& text) override { braille_.show(text); }
    void msgbox(const std::string& text) override {
        screen_.message(text);
        braille_.show(text);
    }
    void showinputbox(const std::string& prompt, const std::string& title, const std::string& typed) override {
        screen_.inputbox(prompt, title, typed);
        // The display shows the answer as it is typed, and the prompt before it is begun.
        braille_.show(typed.empty() ? prompt : typed);
    }
    void hideinputbox() override { screen_.hideinputbox(); }
    std::optional<std::string> presetanswer() override { return std::nullopt; }
    void showstory(const std::string& text, int line) override { screen_.story(text, line); }
    void hidestory() override { screen_.hidestory(); }
    void present() override { screen_.invalidate(); }
    Canvas& canvas() override { return picture_ ? *picture_ : Platform::canvas(); }

    bool voiceopen() override;
    void voicerate(int rate) override;
    void speak(const std::string& text) override;
    void speakchar(const std::string& text) override;
    void voicevolume(int hundredthsdb) override;
    void speakdefault(const std::string& text) override;

    bool audioopen() override { return audio_.open(); }
    std::string audioerror() const override { return audio_.error(); }
    bool slotload(int slot, const std::string& path) override { return audio_.slotload(slot, path); }
    void slotvolume(int slot, int hundredthsdb) override { audio_.slotvolume(slot, hundredthsdb); }
    void slotpan(int slot, int pan) override { audio_.slotpan(slot, pan); }
    void slotplay(int slot, int flags) override { audio_.slotplay(slot, flags); }
    void slotstop(int slot) override { audio_.slotstop(slot); }
    void effectsvolume(int hundredthsdb) override { audio_.effectsvolume(hundredthsdb); }

    bool musicload(int channel, const std::string& path) override { return audio_.musicload(channel, path); }
    bool musicplay(int channel) override { return audio_.musicplay(channel); }
    void musicstop(int channel) override { audio_.musicstop(channel); }
    void musicvolume(int channel, int hundredthsdb) override { audio_.musicvolume(channel, hundredthsdb); }
    double musicposition(int channel) override { return audio_.musicposition(channel); }
    double musicstoptime(int channel) override { return audio_.musicstoptime(channel); }
    void musicsetposition(int channel, double seconds) override { audio_.musicsetposition(channel, seconds); }

    void netopen(const std::string& host, int port) override;
    bool netsend(const std::string& data, std::string& error) override;
    void netclose() override;
    std::string httpget(const std::string& path) override { return http_.get(path); }
    std::string servicebase() override { return http_.base(); }
    void setservice(const std::string& base) override { http_.setbase(base); }
    std::string httperror() override { return http_.lasterror(); }

    void logged(const std::string&) override {}
    void printstate(const std::string&) override {}

private:
    bool translate(const SDL_Event& ev, Event& e);
    bool startespeak();
    /// Tells the watcher what the socket waits for now.
    void rewatch() { netwatch_.watch(link_.fd(), link_.interest()); }
    void dropnetevents() { netevents_.clear(); }
    void say(const std::string& text, bool character, bool ownrate = true);
    /// Gives the voice the game's rate, or the normal rate when it has to stand in for
    /// the player's own voice.
    void applyrate(bool ownrate);
    /// The player's own speech-dispatcher voice: a second connection that never sets a
    /// rate or voice, so the server's defaults (the user's configuration) apply.
    /// Null when it could not be had.
    SpeechdVoice* ownvoice();

    SdlLibrary sdl_;
    std::string folder_;
    Latency latency_;
    Screen screen_;
    Audio audio_;
    std::unique_ptr<SoftCanvas> picture_; ///< what the game draws, the size of the window
    BrailleDisplay braille_; ///< everything shown in the top strip, on a braille display
    std::unique_ptr<SpeechdVoice> speechd_;
    std::unique_ptr<SpeechdVoice> ownvoice_;
    bool ownvoicetried_ = false;
    std::unique_ptr<EspeakSynth> espeak_; ///< after audio_: stopped before the output it feeds
    Voice voice_ = Voice::None;
    bool voicetried_ = false;
    uint64_t voicetag_ = 0;
    int rate_ = 2;
    /// The voice volume; speech-dispatcher is told only once it differs from full, so a
    /// player who never changes it keeps the speech server's own setting.
    int voicedb_ = 0;
    bool ownrate_ = true; ///< the voice speaks at rate_, not at the player's default
    double nexttick_ = 0;
    double holderdue_ = 0; ///< 0: the pause timer is off
    double reconnectdue_ = 0; ///< 0: no reconnection is waiting
    bool endedreported_ = false;

    HttpClient http_;
    TcpLink link_;
    NetWatch netwatch_;             ///< after link_: its thread stops before the socket closes
    std::deque<Event> netevents_;   ///< what the socket gave, not yet taken by the game
};

} // namespace tw
