#pragma once
// Sound through SDL2_mixer: the 50 sound slots on mixer channels 0..49, the music
// channel, and the built-in voice's samples mixed in as they are made.
//
// The output runs at 22050 Hz stereo, the rate every sound, piece of music and the
// built-in voice of the game is made at: nothing is resampled while it plays, which is
// most of what the mixer's thread would otherwise do. A 128-frame buffer (5.8 ms) starts
// a sound in the mix that follows its key, some 3 ms after it on average (measured from
// key to first mixed sample, bench/idle_window). A device that refuses so small a buffer
// is opened with 256, then 512, then 1024. TW_AUDIO_FRAMES (a power of two from 128 to
// 4096) asks for another size: larger on a machine so busy that mixes come late
// (TW_LATENCY=1 counts them), at the cost of a later sound.
// Slot volume is attenuation in hundredths of a decibel and pan is -10000..10000,
// converted as the game's original sound library did.
// Only music channel 0 exists, and the game never uses channel 1. A piece of music
// starts streamed from its file and is decoded whole into memory meanwhile, on a thread
// of its own; once decoded it plays from memory (see platform/sdl/music.cpp).

#include "platform/sdl/latency.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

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
    /// The mixer channel that plays a piece of music decoded into memory.
    static constexpr int musicchannel = slots;
    /// Pieces of music up to this long (seconds) are decoded into memory; longer ones,
    /// the story chapters, are only streamed.
    static constexpr double longestpiece = 60;
    /// Decoded pieces kept for when they are played again (the current one apart).
    static constexpr size_t keptpieces = 4;
    static constexpr int frequency = 22050;
    static constexpr int defaultframes = 128;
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
    /// The piece plays from memory rather than from its file.
    bool musicfrommemory() const { return from_ == Source::Memory; }

    /// Makes the voice play 16-bit mono samples at `rate` as they are fed.
    bool voicestart(int rate);
    /// Drops whatever the voice has not yet played; samples fed with an older tag after
    /// this are dropped too.
    void voicepurge(uint64_t tag);
    /// Samples of the text tagged `tag`; a count of 0 marks the end of that text.
    void voicefeed(const int16_t* samples, int count, uint64_t tag);

private:
    static void postmix(void* self, Uint8* stream, int len);
    /// Mixes what the voice has ready into the output (on the mixer's thread).
    void mixvoice(Uint8* stream, int len);

    enum class Music { Empty, Loaded, Playing, Stopped };
    enum class Source { None, Stream, Memory };

    // The music (platform/sdl/music.cpp).
    /// Takes a finished decoding, starts the next one, and asks the mixer to move a
    /// streamed piece that is now decoded to memory. Called by the music calls.
    void musictick();
    /// The samples of the decoded piece of `path` (none when it is not decoded, or
    /// could not be); it becomes the most recently used.
    const std::vector<Uint8>* piece(const std::string& path);
    void startdecoding(const std::string& path);
    /// Plays `p` from its frame `frame` on the music channel; false past its end.
    bool playfrommemory(const std::vector<Uint8>& p, long long frame);
    bool musicsounding() const;
    void haltmusic();
    void closemusic();
    /// On the mixer's thread after each mix of `len` bytes: counts the frames of music,
    /// and moves the stream to memory when asked.
    void countmusic(int len);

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
    std::atomic<int> voicevolume_{128}; ///< the voice's mixer volume, 0..128

    Mix_Music* music_ = nullptr;
    Music state_ = Music::Empty;
    double startpos_ = 0;    ///< where the next start begins (seconds)
    double duration_ = -1;
    std::string musicpath_;  ///< the file of the loaded piece
    /// How the piece plays; the mixer's thread moves it from Stream to Memory.
    std::atomic<Source> from_{Source::None};
    std::atomic<int> musicvol_{MIX_MAX_VOLUME};
    std::atomic<long long> musicat_{0};          ///< the frame of the piece the next mix plays
    std::atomic<const std::vector<Uint8>*> swapto_{nullptr}; ///< the decoded piece the stream moves to
    Mix_Chunk view_{};                           ///< the decoded piece from where it plays
    struct Piece {
        std::string path;
        /// In the output's format; empty when the file could not be decoded whole.
        std::unique_ptr<std::vector<Uint8>> samples;
    };
    std::vector<Piece> pieces_;                  ///< decoded pieces, the most recently used last
    std::thread decoder_;
    std::string decodingpath_;
    std::unique_ptr<std::vector<Uint8>> decoded_; ///< the decoder thread's result
    std::atomic<bool> decodedone_{false};

    InheritingMutex voicemutex_;
    SDL_AudioStream* voicestream_ = nullptr;
    uint64_t voicetag_ = 0;
    bool voicefresh_ = false; ///< nothing of the newest text has been mixed yet
    /// The stream may hold samples: while it is false (the voice is silent) the mix does
    /// not look at the voice at all. Changed under voicemutex_.
    std::atomic<bool> voiceready_{false};
    std::vector<Uint8> voicebuf_; ///< the voice's samples of one mix, before mixing in
};

} // namespace tw
