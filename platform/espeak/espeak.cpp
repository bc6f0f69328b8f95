// espeak-ng in synchronous mode on its own thread: espeak_Synth returns only when the
// text is done, calling back with each block of samples; a callback that sees a newer
// text asked for stops the synthesis at once.

#include "platform/espeak/espeak.h"
#include "platform/text.h"

#include <espeak-ng/speak_lib.h>

#include <cstdio>

namespace tw {

namespace {

/// The one synthesiser espeak-ng's callback reports to (the library has no context
/// pointer for it, and holds only one voice per process anyway).
EspeakSynth* active = nullptr;

/// The first character of a UTF-8 text as a code point.
wchar_t firstcodepoint(const std::string& s) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    unsigned c = b(0);
    size_t n = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (n) c &= (0x3F >> n);
    for (size_t i = 1; i <= n && i < s.size(); ++i) c = (c << 6) | (b(i) & 0x3F);
    return wchar_t(c);
}

int synthcallback(short* wav, int count, espeak_EVENT*) { return active ? active->take(wav, count) : 1; }

} // namespace

EspeakSynth::EspeakSynth(Sink sink) : sink_(std::move(sink)) {}

EspeakSynth::~EspeakSynth() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> l(m_);
        quit_ = true;
        wanted_.store(~uint64_t(0));
    }
    cv_.notify_all();
    thread_.join();
}

bool EspeakSynth::open() {
    if (started_) return rate_ > 0;
    started_ = true;
    std::unique_lock<std::mutex> l(m_);
    thread_ = std::thread([this] { run(); });
    cv_.wait(l, [this] { return rate_ != 0; });
    return rate_ > 0;
}

void EspeakSynth::setwpm(int wpm) {
    std::lock_guard<std::mutex> l(m_);
    wpm_ = wpm;
}

void EspeakSynth::say(const std::string& text, bool character, uint64_t tag) {
    if (rate_ <= 0) return;
    {
        std::lock_guard<std::mutex> l(m_);
        wanted_.store(tag);
        if (text.empty()) next_.reset();
        else next_ = Job{text, character, tag};
    }
    cv_.notify_all();
}

int EspeakSynth::take(const short* wav, int count) {
    if (wanted_.load() != running_) return 1;
    if (wav && count > 0) sink_(reinterpret_cast<const int16_t*>(wav), count, running_);
    return 0;
}

void EspeakSynth::run() {
    // espeak-ng cannot be started again once stopped, so it is started once and kept for
    // the life of the process. 20 ms blocks: the first samples reach the sink after a
    // few milliseconds.
    static const int rate = [] {
        int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr, 0);
        if (r > 0 && espeak_SetVoiceByName("en") != EE_OK) std::fprintf(stderr, "espeak-ng: no English voice\n");
        if (r > 0) espeak_SetSynthCallback(synthcallback);
        return r;
    }();
    if (rate > 0) {
        active = this;
        espeak_SetParameter(espeakRATE, espeakRATE_NORMAL, 0);
    }
    {
        std::lock_guard<std::mutex> l(m_);
        rate_ = rate > 0 ? rate : -1;
    }
    cv_.notify_all();
    if (rate <= 0) return;

    for (;;) {
        Job job;
        int wpm;
        {
            std::unique_lock<std::mutex> l(m_);
            cv_.wait(l, [this] { return quit_ || next_; });
            if (quit_) break;
            job = std::move(*next_);
            next_.reset();
            wpm = wpm_;
        }
        if (wpm && wpm != wpmset_) {
            espeak_SetParameter(espeakRATE, wpm, 0);
            wpmset_ = wpm;
        }
        running_ = job.tag;
        if (job.character && onecharacter(job.text)) {
            espeak_Char(firstcodepoint(job.text));
        } else {
            espeak_Synth(job.text.c_str(), job.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                         nullptr);
        }
        // The end of a text that was not cut off: the sink lets the last samples through.
        if (wanted_.load() == running_) sink_(nullptr, 0, running_);
    }
    active = nullptr;
}

} // namespace tw
