/*
 * Collects the delays between a key and its answers, and the audio output's mix schedule.
 * keyarrived() opens a key; spoke(), soundstarted() and voicestarted() each record only their
 * first call per key. The key's time goes to the audio thread through atomics, where mixed() and
 * voicemixed() take it once and append the delay under the mutex. summarise() reduces each list to
 * count, mean, median, 95th percentile and maximum, and report() formats them.
 */
#include "platform/sdl/latency.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace tw {

// Takes the samples by value so it can sort its own copy; an empty list gives all zeros.
LatencyFigures summarise(std::vector<double> s) {
    LatencyFigures f;
    f.count = s.size();
    if (s.empty()) return f;
    std::sort(s.begin(), s.end());
    f.mean = std::accumulate(s.begin(), s.end(), 0.0) / double(s.size());
    // For even counts the median is the upper middle: 4 samples give s[2].
    f.median = s[s.size() / 2];
    // The p95 index is floor(0.95 n), capped at the last: 10 samples give index 9 (the maximum),
    // and 100 give index 95.
    f.p95 = s[std::min(s.size() - 1, size_t(double(s.size()) * 0.95))];
    f.max = s.back();
    return f;
}

void Latency::keyarrived(double keyms) {
    key_ = keyms;
    open_ = true;
    // Each new key re-arms the once-per-key records, even when idle() never closed the previous
    // key.
    spoken_ = sounded_ = voiced_ = false;
}

void Latency::idle() { open_ = false; }

void Latency::spoke(double nowms) {
    // The flags are read and written without the lock; only the sample lists are taken under it.
    if (!open_ || spoken_) return;
    spoken_ = true;
    std::lock_guard<std::mutex> l(m_);
    voice_.push_back(nowms - key_);
}

void Latency::soundstarted(int slot, double nowms) {
    if (!open_ || sounded_) return;
    sounded_ = true;
    {
        std::lock_guard<std::mutex> l(m_);
        soundcall_.push_back(nowms - key_);
    }
    // The key time is stored before the slot, so a mix that sees the slot also finds the key time
    // set.
    soundkey_.store(key_);
    soundslot_.store(slot);
}

void Latency::voicestarted() {
    if (!open_ || voiced_) return;
    voiced_ = true;
    voicekey_.store(key_);
}

void Latency::mixed(double nowms) {
    soundslot_.store(-1);
    // exchange(0) takes the key at most once, so only the first mix after soundstarted() records a
    // delay; 0 here means no key is pending.
    double k = soundkey_.exchange(0);
    if (k == 0) return;
    std::lock_guard<std::mutex> l(m_);
    sound_.push_back(nowms - k);
}

void Latency::voicemixed(double nowms) {
    double k = voicekey_.exchange(0);
    if (k == 0) return;
    std::lock_guard<std::mutex> l(m_);
    voicesample_.push_back(nowms - k);
}

void Latency::mixdone(double nowms, int frames, int rate) {
    if (frames <= 0 || rate <= 0) return;
    // Buffer length in milliseconds: 512 frames at 48000 Hz give 10.67 ms.
    double period = 1000.0 * frames / rate;
    frames_ = frames;
    ++mixes_;
    // The first mix only starts the schedule and counts as neither on time nor late.
    if (playedto_ < 0) {
        playedto_ = nowms + period;
        return;
    }
    // The device plays on while we mix; what this mix adds is heard after what it holds.
    if (nowms > playedto_) {
        // With a period of 10 and playedto_ at 100, a mix at 105 is late, restarts from 105 and
        // ends at min(115, 125) = 115; a mix at 95 is on time and moves it to min(110, 115) = 110.
        ++late_;
        playedto_ = nowms;
    }
    // A device cannot hold more than two buffers: an output that runs ahead waits.
    playedto_ = std::min(playedto_ + period, nowms + 2 * period);
}

LatencyFigures Latency::voice() const {
    // The list is copied into summarise() while the lock is held, so the audio thread can go on
    // appending.
    std::lock_guard<std::mutex> l(m_);
    return summarise(voice_);
}

LatencyFigures Latency::sound() const {
    std::lock_guard<std::mutex> l(m_);
    return summarise(sound_);
}

LatencyFigures Latency::soundcall() const {
    std::lock_guard<std::mutex> l(m_);
    return summarise(soundcall_);
}

LatencyFigures Latency::voicesample() const {
    std::lock_guard<std::mutex> l(m_);
    return summarise(voicesample_);
}

std::string Latency::report() const {
    std::string r;
    auto line = [&r](const char* what, const LatencyFigures& f) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "latency %s: n=%zu mean=%.2f median=%.2f p95=%.2f max=%.2f ms\n", what,
                      f.count, f.mean, f.median, f.p95, f.max);
        r += buf;
    };
    line("key-to-voice-call", voice());
    line("key-to-sound-call", soundcall());
    line("key-to-first-sound-sample", sound());
    // The voice-sample line appears only when the built-in voice produced samples; the other three
    // are always written, with zeros when empty.
    if (voicesample().count) line("key-to-first-voice-sample", voicesample());
    char buf[160];
    // mixes() and latemixes() are atomics, so they can be read while the audio thread runs;
    // frames_ is the buffer size of the latest mix.
    std::snprintf(buf, sizeof buf, "audio: buffer=%d frames, mixes=%ld, late=%ld\n", frames_, mixes(), latemixes());
    r += buf;
    return r;
}

} // namespace tw
