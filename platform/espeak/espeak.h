#pragma once
// The built-in voice: espeak-ng synthesis on a thread of its own, handing its samples
// (16-bit mono at samplerate()) to a sink as they are made, so speech starts after the
// first few milliseconds of synthesis instead of after the whole text. A new text cuts
// off the one being made.
//
// Used when speech-dispatcher cannot be reached; the caller plays the samples.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tw {

class EspeakSynth {
public:
    /// Receives samples made for the text tagged `tag`, and (with no samples) the end of
    /// that text; called on the synthesis thread.
    using Sink = std::function<void(const int16_t* samples, int count, uint64_t tag)>;

    explicit EspeakSynth(Sink sink);
    ~EspeakSynth();
    EspeakSynth(const EspeakSynth&) = delete;
    EspeakSynth& operator=(const EspeakSynth&) = delete;

    /// Starts the synthesis thread and loads the voice; false when espeak-ng cannot start.
    /// One synthesiser at a time: espeak-ng has one voice per process.
    bool open();
    int samplerate() const { return rate_; }
    void setwpm(int wpm);
    /// Cuts off the text being made and makes `text` (one character is named, as a
    /// screen reader echoes a typed key). An empty text only cuts off.
    void say(const std::string& text, bool character, uint64_t tag);

    /// espeak-ng's callback: passes one block on, or stops the synthesis (returns 1) when
    /// a newer text has been asked for.
    int take(const short* wav, int count);

private:
    struct Job {
        std::string text;
        bool character = false;
        uint64_t tag = 0;
    };
    void run();

    Sink sink_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<Job> next_;
    bool quit_ = false;
    bool started_ = false;
    int rate_ = 0;
    int wpm_ = 0;
    int wpmset_ = 0;
    uint64_t running_ = 0;             ///< tag of the text being made (synthesis thread)
    std::atomic<uint64_t> wanted_{0};  ///< tag of the newest text asked for
};

} // namespace tw
