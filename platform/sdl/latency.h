#pragma once
// Measures how fast a key is answered: the time from a key event's arrival to the first
// voice call it causes, to the first sound sample of a sound it starts (the first mix of
// the output that contains it) and, with the built-in voice, to the first voice sample.
// A key is followed until the program next goes idle, or until the next key. The time
// to the call that starts the sound is kept too: the rest is the wait for the next mix.
//
// It also keeps the output's schedule: a mix that comes after the device would have
// played everything it held (two buffers: the one playing and the one queued) is counted
// as late, which on a sound card is an underrun, a click or a gap.
//
// Written to standard error at the end when TW_LATENCY=1 is set.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace tw {

struct LatencyFigures {
    size_t count = 0;
    double mean = 0, median = 0, p95 = 0, max = 0; ///< milliseconds
};

LatencyFigures summarise(std::vector<double> samples);

class Latency {
public:
    /// A key arrived at `keyms` (the clock of nowms()).
    void keyarrived(double keyms);
    /// The program goes idle: what happens from now on is no longer the key's answer.
    void idle();
    void spoke(double nowms);
    /// A sound is about to start in `slot` (at `nowms`); its first mixed sample is
    /// reported by mixed().
    void soundstarted(int slot, double nowms);
    /// The slot whose first mix is awaited, or -1.
    int pendingslot() const { return soundslot_.load(); }
    /// The voice was handed a text to synthesise itself; see voicemixed().
    void voicestarted();
    /// Called from the audio thread after a mix that contains the pending slot's sound.
    void mixed(double nowms);
    /// Called from the audio thread when voice samples are first mixed after voicestarted().
    void voicemixed(double nowms);

    /// Called from the audio thread after each mix of `frames` frames at `rate`.
    void mixdone(double nowms, int frames, int rate);
    /// Mixes so far, and how many of them were late.
    long mixes() const { return mixes_.load(); }
    long latemixes() const { return late_.load(); }

    LatencyFigures voice() const;
    LatencyFigures sound() const;
    LatencyFigures voicesample() const;
    LatencyFigures soundcall() const;
    std::string report() const;

private:
    double key_ = 0;
    bool open_ = false, spoken_ = false, sounded_ = false, voiced_ = false;
    std::atomic<double> soundkey_{0};
    std::atomic<int> soundslot_{-1};
    std::atomic<double> voicekey_{0};
    mutable std::mutex m_;
    std::vector<double> voice_, sound_, voicesample_, soundcall_;
    // The output's schedule, touched only by the audio thread (the counts are read
    // from others).
    double playedto_ = -1; ///< when the device would run out of what it was given (ms)
    int frames_ = 0;
    std::atomic<long> mixes_{0}, late_{0};
};

} // namespace tw
