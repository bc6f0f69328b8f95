// The sound slots and the music channel on SDL2_mixer, with SDL's dummy output.

#include "fixtures.h"
#include "platform/sdl/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

double clockms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        twtest::nosoundcard();
        if (!audio.open()) GTEST_SKIP() << "no sound output, not even SDL's dummy driver";
        folder = twtest::tempfolder("audio");
        std::filesystem::create_directories(folder + "/sounds/menu");
    }
    void TearDown() override {
        audio.close();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    /// Waits up to `seconds` for `done`.
    template <class F> bool waitfor(F done, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    tw::Latency latency;
    tw::Audio audio{latency, &clockms};
    std::string folder;
};

} // namespace

TEST_F(AudioTest, AWavePlaysInItsSlotUntilStopped) {
    twtest::writewave(folder + "/sounds/menu/tone.wav", 2.0);
    ASSERT_TRUE(audio.slotload(7, folder + "/sounds/menu/tone.wav"));
    EXPECT_FALSE(audio.slotplaying(7));
    audio.slotvolume(7, -600);
    audio.slotpan(7, -2000);
    audio.slotplay(7, 0);
    EXPECT_TRUE(audio.slotplaying(7));
    EXPECT_FALSE(audio.slotplaying(8));
    audio.slotstop(7);
    EXPECT_FALSE(audio.slotplaying(7));
}

TEST_F(AudioTest, AShortSoundEndsByItself) {
    twtest::writewave(folder + "/sounds/menu/click.wav", 0.05);
    ASSERT_TRUE(audio.slotload(2, folder + "/sounds/menu/click.wav"));
    audio.slotplay(2, 0);
    EXPECT_TRUE(waitfor([&] { return !audio.slotplaying(2); }, 3.0));
}

TEST_F(AudioTest, LoadingAgainStopsTheSlotAndAFailedLoadKeepsTheOldSound) {
    twtest::writewave(folder + "/sounds/menu/tone.wav", 2.0);
    ASSERT_TRUE(audio.slotload(3, folder + "/sounds/menu/tone.wav"));
    audio.slotplay(3, 1);
    ASSERT_TRUE(audio.slotload(3, folder + "/sounds/menu/tone.wav"));
    EXPECT_FALSE(audio.slotplaying(3));

    { std::ofstream(folder + "/sounds/menu/junk.wav") << "not a sound"; }
    EXPECT_FALSE(audio.slotload(3, folder + "/sounds/menu/junk.wav"));
    EXPECT_FALSE(audio.slotload(3, folder + "/sounds/menu/missing.wav"));
    audio.slotplay(3, 0);
    EXPECT_TRUE(audio.slotplaying(3)) << "the slot keeps the sound it held";
}

TEST_F(AudioTest, PathsTakeEitherSeparatorAndAnyCase) {
    twtest::writewave(folder + "/sounds/menu/arrowH.wav", 0.1);
    EXPECT_TRUE(audio.slotload(0, folder + "\\SOUNDS\\Menu\\arrowh.wav"));
}

TEST_F(AudioTest, SlotsOutsideTheRangeAreRefused) {
    twtest::writewave(folder + "/sounds/menu/tone.wav", 0.1);
    EXPECT_FALSE(audio.slotload(50, folder + "/sounds/menu/tone.wav"));
    EXPECT_FALSE(audio.slotload(-1, folder + "/sounds/menu/tone.wav"));
    audio.slotplay(50, 0);
    audio.slotvolume(-1, 0);
    audio.slotpan(99, 0);
    audio.slotstop(50);
    audio.slotplay(4, 0); // an empty slot plays nothing
    EXPECT_FALSE(audio.slotplaying(4));
}

TEST_F(AudioTest, MusicReportsItsLengthReachesItsEndAndPlaysAgain) {
    std::string path = folder + "/sounds/menu/title.mp3";
    if (!twtest::writemp3(path, 0.6)) GTEST_SKIP() << "lame is not installed";
    ASSERT_TRUE(audio.musicload(0, path));
    EXPECT_NEAR(audio.musicstoptime(0), 0.6, 0.1);
    EXPECT_EQ(audio.musicposition(0), 0);
    audio.musicvolume(0, -750);
    ASSERT_TRUE(audio.musicplay(0));
    EXPECT_TRUE(audio.musicplaying());
    // Played to its end, the piece stays there, so the game's clock sees it ended.
    ASSERT_TRUE(waitfor([&] { return !audio.musicplaying(); }, 5.0));
    EXPECT_GE(audio.musicposition(0), audio.musicstoptime(0));
    EXPECT_GE(audio.musicposition(0), audio.musicstoptime(0)) << "and stays there";
    // Moving it back to the start plays it again.
    audio.musicsetposition(0, 0);
    EXPECT_TRUE(audio.musicplaying());
    EXPECT_LT(audio.musicposition(0), audio.musicstoptime(0));
    audio.musicstop(0);
    EXPECT_FALSE(audio.musicplaying());
    EXPECT_EQ(audio.musicposition(0), 0);
}

TEST_F(AudioTest, APieceGoesOnFromMemoryAtThePlaceItsStreamReachedAndLoopsFromThere) {
    std::string path = folder + "/sounds/menu/menu.mp3";
    if (!twtest::writemp3(path, 2.0)) GTEST_SKIP() << "lame is not installed";
    ASSERT_TRUE(audio.musicload(0, path));
    ASSERT_TRUE(audio.musicplay(0));
    EXPECT_FALSE(audio.musicfrommemory()) << "it starts at once, streamed";
    // The game's clock asks for the position every second; an asking moves the piece to
    // memory once it is decoded, and the position never goes back.
    double last = 0;
    bool monotonic = true;
    ASSERT_TRUE(waitfor(
        [&] {
            const double p = audio.musicposition(0);
            monotonic = monotonic && p >= last;
            last = p;
            return audio.musicfrommemory();
        },
        3.0));
    EXPECT_TRUE(audio.musicplaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(audio.musicposition(0), last);
    EXPECT_TRUE(monotonic);
    // From memory too it ends and stays at its end, and moved back it plays again.
    ASSERT_TRUE(waitfor([&] { return !audio.musicplaying(); }, 5.0));
    EXPECT_GE(audio.musicposition(0), audio.musicstoptime(0));
    audio.musicsetposition(0, 0);
    EXPECT_TRUE(audio.musicplaying());
    EXPECT_TRUE(audio.musicfrommemory());
    EXPECT_LT(audio.musicposition(0), 0.5);
    // Loaded again, it starts from memory at once; stopped, it is silent at the start.
    ASSERT_TRUE(audio.musicload(0, path));
    ASSERT_TRUE(audio.musicplay(0));
    EXPECT_TRUE(audio.musicfrommemory());
    audio.musicstop(0);
    EXPECT_FALSE(audio.musicplaying());
    EXPECT_EQ(audio.musicposition(0), 0);
}

TEST_F(AudioTest, MusicThatCannotLoadLeavesThePieceThere) {
    std::string path = folder + "/sounds/menu/menu.mp3";
    if (!twtest::writemp3(path, 0.5)) GTEST_SKIP() << "lame is not installed";
    ASSERT_TRUE(audio.musicload(0, path));
    EXPECT_FALSE(audio.musicload(0, folder + "/sounds/menu/missing.mp3"));
    EXPECT_FALSE(audio.musicload(1, path)) << "one music channel";
    EXPECT_TRUE(audio.musicplay(0));
    EXPECT_FALSE(audio.musicplay(1));
    EXPECT_EQ(audio.musicposition(1), 0);
}

TEST_F(AudioTest, TheVoiceChannelPlaysFedSamplesAndDropsOldOnes) {
    ASSERT_TRUE(audio.voicestart(22050));
    std::vector<int16_t> tone(22050, 1000);
    latency.keyarrived(clockms());
    latency.voicestarted();
    audio.voicepurge(1);
    audio.voicefeed(tone.data(), int(tone.size()), 1);
    EXPECT_TRUE(waitfor([&] { return latency.voicesample().count == 1; }, 3.0)) << "the samples reach the mix";
    // Samples of an older text that arrive after a newer one was asked for are dropped:
    // nothing is mixed for the newer one until its own samples come.
    latency.keyarrived(clockms());
    latency.voicestarted();
    audio.voicepurge(2);
    audio.voicefeed(tone.data(), int(tone.size()), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(latency.voicesample().count, 1u);
    audio.voicefeed(tone.data(), int(tone.size()), 2);
    EXPECT_TRUE(waitfor([&] { return latency.voicesample().count == 2; }, 3.0));
}
