// The built-in voice: espeak-ng makes samples on its own thread, and a newer text cuts
// off the one being made.

#include "platform/espeak/espeak.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// Counts samples per tag from the synth's callback: a call with n > 0 adds to that tag's count,
// and any other call marks the tag as ended and wakes waitend.
struct Collected {
    std::mutex m;
    std::condition_variable cv;
    std::map<uint64_t, long> samples;
    std::map<uint64_t, bool> ended;

    void take(const int16_t*, int n, uint64_t tag) {
        std::lock_guard<std::mutex> l(m);
        if (n > 0) samples[tag] += n;
        else ended[tag] = true;
        cv.notify_all();
    }
    bool waitend(uint64_t tag, double seconds) {
        std::unique_lock<std::mutex> l(m);
        // For a tag that never ended, ended[tag] stays false, so the wait runs until the timeout
        // and returns false.
        return cv.wait_for(l, std::chrono::duration<double>(seconds), [&] { return ended[tag]; });
    }
};

} // namespace

TEST(Espeak, SaysATextAndACharacter) {
    Collected c;
    tw::EspeakSynth synth([&](const int16_t* s, int n, uint64_t tag) { c.take(s, n, tag); });
    if (!synth.open()) GTEST_SKIP() << "espeak-ng cannot start here";
    ASSERT_GT(synth.samplerate(), 0);
    synth.say("Welcome to Tidewrack 2.", false, 1);
    ASSERT_TRUE(c.waitend(1, 10));
    // Half the sample rate is half a second of samples.
    EXPECT_GT(c.samples[1], synth.samplerate() / 2) << "at least half a second of speech";
    synth.say("q", true, 2);
    ASSERT_TRUE(c.waitend(2, 10));
    EXPECT_GT(c.samples[2], 0);
}

TEST(Espeak, ANewTextCutsOffTheOldOne) {
    Collected c;
    tw::EspeakSynth synth([&](const int16_t* s, int n, uint64_t tag) { c.take(s, n, tag); });
    if (!synth.open()) GTEST_SKIP() << "espeak-ng cannot start here";
    // Even at 450 words a minute, forty sentences would run far longer than ten seconds of
    // samples.
    synth.setwpm(450);
    std::string longtext;
    for (int i = 0; i < 40; ++i) longtext += "This is a long sentence that takes a while to say. ";
    synth.say(longtext, false, 1);
    synth.say("Stop.", false, 2);
    ASSERT_TRUE(c.waitend(2, 10));
    // Tag 1 was cut off by tag 2, so its end call never came.
    EXPECT_FALSE(c.ended[1]) << "the long text never finished";
    EXPECT_LT(c.samples[1], synth.samplerate() * 10L);
    // An empty text only cuts off.
    synth.say(longtext, false, 3);
    synth.say("", false, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard<std::mutex> l(c.m);
    // Tag 3 never ended, even after 300 ms, once the empty text 4 was given.
    EXPECT_FALSE(c.ended[3]);
}
