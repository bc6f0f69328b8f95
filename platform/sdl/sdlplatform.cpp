// What it implements: every operation of the platform on SDL2, SDL2_mixer, SDL2_ttf,
// libspeechd and espeak-ng. What it does not: the screen-reader routes (the game reports
// them as not running), music channel 1, tile drawing (a later extension of Screen).

#include "platform/sdl/sdlplatform.h"

#include "platform/real.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/units.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace tw {

namespace {

double steadyms() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration<double, std::milli>(steady_clock::now() - start).count();
}

/// How long speech-dispatcher may take to answer (it may be started on the way).
constexpr double speechdtimeout = 2.0;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

SdlLibrary::SdlLibrary() {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_EVENTS) != 0) std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
}

SdlLibrary::~SdlLibrary() { SDL_Quit(); }

SdlPlatform::SdlPlatform(std::string folder, std::string service)
    : folder_(std::move(folder)), screen_(folder_), audio_(latency_, &steadyms), http_(std::move(service)) {
    nexttick_ = steadyms() + 1000;
}

SdlPlatform::~SdlPlatform() {
    espeak_.reset();
    speechd_.reset();
    audio_.close();
}

bool SdlPlatform::openwindow() {
    if (!screen_.open("Tidewrack 2")) return false;
    picture_ = std::make_unique<SoftCanvas>(folder_, screen_.width(), screen_.height());
    screen_.setpicture(picture_.get());
    SDL_StartTextInput();
    SDL_RaiseWindow(screen_.window());
    screen_.render();
    return true;
}

double SdlPlatform::nowms() { return steadyms(); }

// ---------------------------------------------------------------- events

bool SdlPlatform::translate(const SDL_Event& ev, Event& e) {
    e = Event{};
    if (ev.type == netwatch_.eventtype() && ev.type != 0) {
        // The socket is ready: read, send or finish connecting here, on the game thread;
        // what it gave waits in netevents_ for the next turn of waitevent.
        short revents = 0;
        if (netwatch_.current(ev, revents)) {
            link_.ready(revents, netevents_);
            rewatch();
        }
        return false;
    }
    switch (ev.type) {
    case SDL_QUIT: e.kind = EventKind::Quit; return true;
    case SDL_KEYDOWN: {
        VirtualKey k = virtualkey(ev.key.keysym.sym, ev.key.keysym.scancode, ev.key.keysym.mod);
        if (k.code == 0) return false;
        // The key's arrival: the time SDL queued it (its clock counts whole milliseconds).
        double waited = double(SDL_GetTicks() - ev.key.timestamp);
        latency_.keyarrived(nowms() - std::max(0.0, waited));
        // The message box stays until the key that answers it.
        if (k.code == 13 || k.code == 27 || k.code == 32) screen_.hidemessage();
        e.kind = EventKind::Key;
        e.code = k.code;
        e.mask = k.mask;
        return true;
    }
    case SDL_TEXTINPUT:
        // Ctrl and Alt combinations are commands, not typing (AltGr still types).
        if (SDL_GetModState() & (KMOD_CTRL | KMOD_LALT)) return false;
        e.kind = EventKind::Text;
        e.text = ev.text.text;
        return !e.text.empty();
    case SDL_MOUSEBUTTONDOWN:
        e.kind = EventKind::Click;
        e.x = ev.button.x;
        e.y = ev.button.y;
        return true;
    case SDL_WINDOWEVENT:
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            // Drawn again whenever the window comes into view: what was drawn before it
            // was mapped never reached the screen.
            screen_.invalidate();
            e.kind = EventKind::Paint;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            screen_.resized();
            e.kind = EventKind::Resize;
            e.x = screen_.width();
            e.y = screen_.height();
            return true;
        default: return false;
        }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        screen_.resized();
        e.kind = EventKind::Paint;
        return true;
    default: return false;
    }
}

bool SdlPlatform::waitevent(Event& e, bool block) {
    for (;;) {
        if (!netevents_.empty()) {
            e = std::move(netevents_.front());
            netevents_.pop_front();
            return true;
        }
        double now = nowms();
        if (holderdue_ > 0 && now >= holderdue_) {
            holderdue_ = 0;
            e = Event{};
            e.kind = EventKind::Holder;
            return true;
        }
        if (reconnectdue_ > 0 && now >= reconnectdue_) {
            reconnectdue_ = 0;
            e = Event{};
            e.kind = EventKind::Reconnect;
            return true;
        }
        if (now >= nexttick_) {
            // A clock that fell behind (a long handler) ticks once and keeps its beat.
            nexttick_ += 1000;
            if (nexttick_ <= now) nexttick_ = now + 1000 - std::fmod(now - nexttick_, 1000.0);
            e = Event{};
            e.kind = EventKind::Tick;
            return true;
        }
        SDL_Event ev;
        if (SDL_PollEvent(&ev)) {
            if (translate(ev, e)) return true;
            continue;
        }
        if (!block) return false;
        // Going idle: the key's answer is complete, and now is the time to draw.
        latency_.idle();
        if (screen_.dirty()) {
            screen_.render();
            continue;
        }
        double due = nexttick_;
        if (holderdue_ > 0) due = std::min(due, holderdue_);
        if (reconnectdue_ > 0) due = std::min(due, reconnectdue_);
        int timeout = int(std::ceil(due - nowms()));
        if (timeout < 0) timeout = 0;
        if (SDL_WaitEventTimeout(&ev, timeout) && translate(ev, e)) return true;
    }
}

void SdlPlatform::setholder(double seconds) { holderdue_ = seconds > 0 ? nowms() + seconds * 1000 : 0; }

void SdlPlatform::setreconnect(double seconds) { reconnectdue_ = seconds > 0 ? nowms() + seconds * 1000 : 0; }

void SdlPlatform::ended() {
    if (endedreported_) return;
    endedreported_ = true;
    if (env("TW_LATENCY") == "1") std::fputs(latency_.report().c_str(), stderr);
}

void SdlPlatform::showstrip(const std::string& text, int) {
    screen_.strip(text);
    // Cutting the voice off (an empty text) leaves the last text on the display to read.
    if (!text.empty()) braille_.show(text);
}

// ---------------------------------------------------------------- voice

bool SdlPlatform::startespeak() {
    if (!audio_.open()) return false;
    espeak_ = std::make_unique<EspeakSynth>(
        [this](const int16_t* s, int n, uint64_t tag) { audio_.voicefeed(s, n, tag); });
    if (!espeak_->open() || !audio_.voicestart(espeak_->samplerate())) {
        std::fprintf(stderr, "voice: espeak-ng could not start\n");
        espeak_.reset();
        return false;
    }
    espeak_->setwpm(espeakwpm(rate_));
    return true;
}

bool SdlPlatform::voiceopen() {
    if (voicetried_) return voice_ != Voice::None;
    voicetried_ = true;
    std::string want = env("TW_VOICE");
    if (want != "espeak" && want != "none") {
        speechd_ = std::make_unique<SpeechdVoice>();
        if (speechd_->open(speechdtimeout)) {
            speechd_->setrate(speechdrate(rate_));
            if (voicedb_ != 0) speechd_->setvolume(speechdvolume(voicedb_));
            voice_ = Voice::Speechd;
            return true;
        }
        speechd_.reset();
    }
    if (want != "speechd" && want != "none" && startespeak()) voice_ = Voice::Espeak;
    return voice_ != Voice::None;
}

void SdlPlatform::voicerate(int rate) {
    rate_ = rate;
    if (ownrate_) applyrate(true);
}

void SdlPlatform::voicevolume(int hundredthsdb) {
    if (hundredthsdb == voicedb_) return;
    voicedb_ = hundredthsdb;
    audio_.voicevolume(hundredthsdb);
    if (speechd_) speechd_->setvolume(speechdvolume(hundredthsdb));
    if (ownvoice_) ownvoice_->setvolume(speechdvolume(hundredthsdb));
}

void SdlPlatform::applyrate(bool ownrate) {
    ownrate_ = ownrate;
    if (speechd_) speechd_->setrate(ownrate ? speechdrate(rate_) : 0);
    if (espeak_) espeak_->setwpm(ownrate ? espeakwpm(rate_) : espeakwpm(0));
}

SpeechdVoice* SdlPlatform::ownvoice() {
    if (!ownvoicetried_) {
        ownvoicetried_ = true;
        ownvoice_ = std::make_unique<SpeechdVoice>();
        if (!ownvoice_->open(speechdtimeout)) ownvoice_.reset();
        else if (voicedb_ != 0) ownvoice_->setvolume(speechdvolume(voicedb_));
    }
    if (ownvoice_ && ownvoice_->lost()) ownvoice_.reset();
    return ownvoice_.get();
}

void SdlPlatform::say(const std::string& text, bool character, bool ownrate) {
    latency_.spoke(nowms());
    if (voice_ == Voice::Speechd) {
        // The two connections cut each other off, as one voice would.
        if (!ownrate) {
            if (SpeechdVoice* own = ownvoice(); own && own->say(text, character)) {
                speechd_->say("", false);
                return;
            }
        } else if (ownvoice_) {
            ownvoice_->say("", false);
        }
    }
    if (ownrate != ownrate_) applyrate(ownrate);
    if (voice_ == Voice::Speechd) {
        if (speechd_->say(text, character)) return;
        // The speech server went away: the built-in voice takes over, so the player is
        // not left in silence.
        speechd_.reset();
        voice_ = startespeak() ? Voice::Espeak : Voice::None;
        if (voice_ == Voice::Espeak) applyrate(ownrate);
    }
    if (voice_ == Voice::Espeak) {
        ++voicetag_;
        audio_.voicepurge(voicetag_);
        if (!text.empty()) latency_.voicestarted();
        espeak_->say(text, character, voicetag_);
    }
}

void SdlPlatform::speak(const std::string& text) { say(text, false); }

void SdlPlatform::speakchar(const std::string& text) { say(text, true); }

// ---------------------------------------------------------------- network

void SdlPlatform::netopen(const std::string& host, int port) {
    dropnetevents();
    link_.open(host, port, netevents_);
    rewatch();
}

bool SdlPlatform::netsend(const std::string& data, std::string& error) {
    bool ok = link_.send(data, error);
    rewatch();
    return ok;
}

void SdlPlatform::netclose() {
    link_.close();
    dropnetevents();
    rewatch();
}

void SdlPlatform::speakdefault(const std::string& text) { say(text, false, false); }

// ---------------------------------------------------------------- factory

std::unique_ptr<Platform> makerealplatform(const std::string& folder, const std::string& service) {
    // A speech server or game server that goes away must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    auto p = std::make_unique<SdlPlatform>(folder, service);
    // With no display SDL falls back to a window nobody can see or type into; the game
    // would then play its music with no way to answer it. A driver chosen on purpose
    // (SDL_VIDEODRIVER) is taken as it is.
    bool ok = p->openwindow();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (ok && env("SDL_VIDEODRIVER").empty() && driver &&
        (std::string(driver) == "offscreen" || std::string(driver) == "dummy"))
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "tidewrack: no window can be opened (is there a display?)\n");
        std::exit(1);
    }
    return p;
}

} // namespace tw
