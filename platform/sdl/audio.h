#pragma once
// Sound through SDL2_mixer: the 50 sound slots on mixer channels 0..49, the music
// channel, and a channel (50) that plays the built-in voice's samples as they are made.
//
// The output runs at 48 kHz stereo with a 256-frame buffer (5.3 ms), so a sound starts
// in the mix that follows its key, some 3 ms after it on average (measured from key to
// first mixed sample, bench/idle_window). A device that refuses so small a buffer is
// opened with 512, then 1024. TW_AUDIO_FRAMES (a power of two from 128 to 4096) asks for
// another size: larger on a machine so busy that mixes come late (TW_LATENCY=1 counts
// them), at the cost of a later sound.
// Slot volume is attenuation in hundredths of a decibel and pan is -10000..10000,
// converted as the game's original sound library did.
// Only music channel 0 exists: SDL2_mixer streams one piece of music at a time, and the
// game never uses channel 1.

#include "platform/sdl/latency.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>

namespace tw {

/// A mutex whose holder runs at the priority of the thread waiting for it. The mixer's
/// thread runs before ordinary ones; without this, a voice thread preempted while it
/// holds the lock would hold up the mix behind whatever preempted it.
class InheritingMutex {
public:
    InheritingMutex();
    ~InheritingMutex();
    InheritingMutex(const InheritingMutex&) = delete;
    InheritingMutex& operator=(const InheritingMutex&) = delete;
    void lock();
    void unlock();

private:
    pthread_mutex_t m_;
};

class Audio {
public:
    static constexpr int slots = 50;
    static constexpr int voicechannel = 50;
    static constexpr int frequency = 48000;
    static constexpr int defaultframes = 256;
    /// The output buffer to ask for first, in frames: TW_AUDIO_FRAMES when it is a power
    /// of two from 128 to 4096, else `defaultframes`.
    static int bufferframes();
    /// The buffer the device was opened with (0 while closed).
    int frames() const { return frames_; }

    /// `clock` gives the time in milliseconds for the latency figures.
    Audio(Latency& latency, double (*clock)());
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    /// Opens the output device (once); false when there is none.
    bool open();
    bool isopen() const { return open_; }
    /// Why the output could not be opened, in SDL's words; empty once it is open.
    const std::string& error() const { return error_; }
    void close();

    bool slotload(int slot, const std::string& path);
    void slotvolume(int slot, int hundredthsdb);
    void slotpan(int slot, int pan);
    void slotplay(int slot, int flags);
    void slotstop(int slot);
    bool slotplaying(int slot) const;
    /// Every slot's loudness on top of its own volume (hundredths of a decibel).
    void effectsvolume(int hundredthsdb);
    /// The built-in voice's loudness (hundredths of a decibel).
    void voicevolume(int hundredthsdb);

    bool musicload(int channel, const std::string& path);
    bool musicplay(int channel);
    void musicstop(int channel);
    void musicvolume(int channel, int hundredthsdb);
    double musicposition(int channel);
    double musicstoptime(int channel);
    void musicsetposition(int channel, double seconds);
    bool musicplaying() const;

    /// Makes the voice channel play 16-bit mono samples at `rate` as they are fed.
    bool voicestart(int rate);
    /// Drops whatever the voice has not yet played; samples fed with an older tag after
    /// this are dropped too.
    void voicepurge(uint64_t tag);
    /// Samples of the text tagged `tag`; a count of 0 marks the end of that text.
    void voicefeed(const int16_t* samples, int count, uint64_t tag);

private:
    static void postmix(void* self, Uint8* stream, int len);
    static void voiceeffect(int channel, void* stream, int len, void* self);

    enum class Music { Empty, Loaded, Playing, Stopped };

    Latency& latency_;
    double (*clock_)();
    bool open_ = false;
    std::string error_;
    bool tried_ = false;
    int frames_ = 0;
    std::atomic<bool> hurried_{false}; ///< the mixer's thread has asked for its priority
    Mix_Chunk* chunks_[slots] = {};
    int pan_[slots] = {};
    int slotdb_[slots] = {};  ///< each slot's own volume
    int effectsdb_ = 0;       ///< the sound effects' volume over all slots
    int voicedb_ = 0;

    Mix_Music* music_ = nullptr;
    Music state_ = Music::Empty;
    double startpos_ = 0;    ///< where the next start begins (seconds)
    double startedms_ = 0;   ///< clock at the start, for codecs that cannot tell their position
    double duration_ = -1;

    Mix_Chunk* silence_ = nullptr; ///< looped on the voice channel; the effect writes over it
    InheritingMutex voicemutex_;
    SDL_AudioStream* voicestream_ = nullptr;
    uint64_t voicetag_ = 0;
    bool voicefresh_ = false; ///< nothing of the newest text has been mixed yet
};

} // namespace tw
