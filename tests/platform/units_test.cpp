/*
 * Checks the conversions from attenuation and pan to mixer volumes, from the game's voice rate to
 * speechd and espeak rates, and the latency tracker that times a key until its first speech.
 */
#include "platform/sdl/latency.h"
#include "platform/sdl/units.h"

#include <gtest/gtest.h>

// The expected values fit 128 × 10^(db/2000), rounded, so -600 gives 64.2 → 64 and -2000 gives
// 12.8 → 13. Anything above -10000 stays at least 1, and positive input clamps at 128.
TEST(Units, AttenuationToMixerVolume) {
    struct Case { int db; int vol; };
    for (Case c : {Case{0, 128}, Case{50, 128}, Case{-600, 64}, Case{-750, 54}, Case{-2000, 13},
                   Case{-4950, 1}, Case{-5000, 1}, Case{-9999, 1}, Case{-10000, 0}, Case{-20000, 0}})
        EXPECT_EQ(tw::mixervolume(c.db), c.vol) << c.db;
}

// Only the far side drops, on a 0–255 scale: 255 × 10^(-2000/2000) = 25.5 → 26, and ±10000 or
// beyond mutes that side.
TEST(Units, PanLowersTheFarSideInDecibels) {
    struct Case { int pan; int left, right; };
    for (Case c : {Case{0, 255, 255}, Case{2000, 26, 255}, Case{-600, 255, 128}, Case{10000, 0, 255},
                   Case{-10000, 255, 0}, Case{15000, 0, 255}, Case{1000, 81, 255}})
        EXPECT_EQ(tw::panvolumes(c.pan), std::make_pair(c.left, c.right)) << c.pan;
}

TEST(Units, VoiceRates) {
    struct Case { int rate; int speechd; int wpm; };
    for (Case c : {Case{1, 10, 195}, Case{2, 20, 218}, Case{5, 50, 303}, Case{10, 100, 450}, Case{0, 0, 175}})  {
        EXPECT_EQ(tw::speechdrate(c.rate), c.speechd) << c.rate;
        EXPECT_EQ(tw::espeakwpm(c.rate), c.wpm) << c.rate;
    }
}

// Only the first spoke after a keyarrived counts, and idle closes the key. 103−100 = 3 and 401−400
// = 1 give count 2, max 3 and mean 2, while the key at 200 adds nothing.
TEST(Latency, FollowsAKeyUntilTheProgramGoesIdle) {
    tw::Latency l;
    l.keyarrived(100);
    l.spoke(103);
    l.spoke(150); // only the key's first voice call counts
    l.idle();
    l.keyarrived(200);
    l.idle();
    l.spoke(300); // after going idle: not this key's answer
    l.keyarrived(400);
    l.spoke(401);
    auto f = l.voice();
    EXPECT_EQ(f.count, 2u);
    EXPECT_DOUBLE_EQ(f.max, 3);
    EXPECT_DOUBLE_EQ(f.mean, 2);
}
