// What it implements: the sound slots, music channel 0 and the voice channel on
// SDL2_mixer. What it does not: music channel 1 (load returns false).

#include "platform/sdl/audio.h"

#include "platform/files.h"
#include "platform/sdl/units.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace tw {

namespace {

/// The looped chunk under the voice: a buffer of zeros the voice effect writes over.
std::vector<Uint8> silencebytes(size_t(Audio::defaultframes) * 4, 0);

/// Lets the calling thread (the mixer's) run before ordinary work when the system allows
/// it: a mix that waits behind a compile or a browser comes late, and the player hears
/// a gap. A real-time slot when it is granted (root, or a limit set for the user), else
/// a higher priority among ordinary threads, else nothing changes.
void hurrythisthread() {
    sched_param p{};
    p.sched_priority = 10;
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &p) == 0) return;
    setpriority(PRIO_PROCESS, pid_t(gettid()), -11);
}

} // namespace

InheritingMutex::InheritingMutex() {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setprotocol(&a, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&m_, &a);
    pthread_mutexattr_destroy(&a);
}

InheritingMutex::~InheritingMutex() { pthread_mutex_destroy(&m_); }

void InheritingMutex::lock() { pthread_mutex_lock(&m_); }

void InheritingMutex::unlock() { pthread_mutex_unlock(&m_); }

int Audio::bufferframes() {
    const char* v = std::getenv("TW_AUDIO_FRAMES");
    if (!v || !*v) return defaultframes;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end != 0 || n < 128 || n > 4096 || (n & (n - 1)) != 0) {
        std::fprintf(stderr, "sound: TW_AUDIO_FRAMES=%s is not a power of two from 128 to 4096; using %d\n", v,
                     defaultframes);
        return defaultframes;
    }
    return int(n);
}

Audio::Audio(Latency& latency, double (*clock)()) : latency_(latency), clock_(clock) {}

Audio::~Audio() { close(); }

bool Audio::open() {
    if (tried_) return open_;
    tried_ = true;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = SDL_GetError();
        std::fprintf(stderr, "sound: %s\n", error_.c_str());
        return false;
    }
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) std::fprintf(stderr, "sound: no MP3 support: %s\n", Mix_GetError());
    // No format changes allowed: SDL converts to the device, and every chunk and the
    // voice are made in this one format.
    // The smallest buffer the device grants: a refused size is asked again doubled.
    const int first = bufferframes();
    for (int frames = first; frames <= std::max(1024, first); frames *= 2) {
        if (Mix_OpenAudioDevice(frequency, AUDIO_S16SYS, 2, frames, nullptr, 0) == 0) {
            frames_ = frames;
            break;
        }
        error_ = Mix_GetError();
        std::fprintf(stderr, "sound: %d frames: %s\n", frames, error_.c_str());
    }
    if (frames_ == 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(slots + 1);
    Mix_ReserveChannels(slots + 1); // nothing here plays "on any free channel"
    Mix_SetPostMix(&Audio::postmix, this);
    error_.clear();
    open_ = true;
    return true;
}

void Audio::close() {
    if (!open_) return;
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& c : chunks_) {
        if (c) Mix_FreeChunk(c);
        c = nullptr;
    }
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
    state_ = Music::Empty;
    Mix_CloseAudio();
    frames_ = 0;
    hurried_ = false;
    {
        std::lock_guard<InheritingMutex> l(voicemutex_);
        if (voicestream_) SDL_FreeAudioStream(voicestream_);
        voicestream_ = nullptr;
    }
    if (silence_) Mix_FreeChunk(silence_);
    silence_ = nullptr;
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

// ---------------------------------------------------------------- slots

bool Audio::slotload(int slot, const std::string& path) {
    if (!open_ || slot < 0 || slot >= slots) return false;
    Mix_Chunk* c = Mix_LoadWAV(resolvepath(path).c_str());
    if (!c) return false;
    // The slot's previous sound stops: a new buffer replaces it, at full volume, centred.
    Mix_HaltChannel(slot);
    if (chunks_[slot]) Mix_FreeChunk(chunks_[slot]);
    chunks_[slot] = c;
    slotdb_[slot] = 0;
    Mix_Volume(slot, mixervolume(effectsdb_));
    pan_[slot] = 0;
    Mix_SetPanning(slot, 255, 255);
    return true;
}

void Audio::slotvolume(int slot, int hundredthsdb) {
    if (!open_ || slot < 0 || slot >= slots) return;
    slotdb_[slot] = hundredthsdb;
    Mix_Volume(slot, mixervolume(std::max(-10000, hundredthsdb + effectsdb_)));
}

void Audio::effectsvolume(int hundredthsdb) {
    effectsdb_ = std::clamp(hundredthsdb, -10000, 0);
    if (!open_) return;
    for (int s = 0; s < slots; ++s) Mix_Volume(s, mixervolume(std::max(-10000, slotdb_[s] + effectsdb_)));
}

void Audio::voicevolume(int hundredthsdb) {
    voicedb_ = std::clamp(hundredthsdb, -10000, 0);
    if (open_ && silence_) Mix_Volume(voicechannel, mixervolume(voicedb_));
}

void Audio::slotpan(int slot, int pan) {
    if (!open_ || slot < 0 || slot >= slots) return;
    pan_[slot] = pan;
    // The mixer drops a channel's panning when its sound ends, so it is set again at
    // each start; a sound already playing takes the new pan at once.
    if (Mix_Playing(slot)) {
        auto [l, r] = panvolumes(pan);
        Mix_SetPanning(slot, Uint8(l), Uint8(r));
    }
}

void Audio::slotplay(int slot, int flags) {
    if (!open_ || slot < 0 || slot >= slots || !chunks_[slot]) return;
    // Halting first leaves the channel idle, so the panning set below survives the start.
    if (Mix_Playing(slot)) Mix_HaltChannel(slot);
    if (pan_[slot] != 0) {
        auto [l, r] = panvolumes(pan_[slot]);
        Mix_SetPanning(slot, Uint8(l), Uint8(r));
    }
    latency_.soundstarted(slot, clock_());
    Mix_PlayChannel(slot, chunks_[slot], (flags & 1) ? -1 : 0);
}

void Audio::slotstop(int slot) {
    if (!open_ || slot < 0 || slot >= slots) return;
    Mix_HaltChannel(slot);
}

bool Audio::slotplaying(int slot) const { return open_ && slot >= 0 && slot < slots && Mix_Playing(slot); }

void Audio::postmix(void* self, Uint8*, int len) {
    auto* a = static_cast<Audio*>(self);
    if (!a->hurried_.exchange(true)) hurrythisthread();
    double now = a->clock_();
    a->latency_.mixdone(now, len / 4, frequency); // 16-bit stereo: 4 bytes a frame
    int s = a->latency_.pendingslot();
    if (s >= 0 && Mix_Playing(s)) a->latency_.mixed(now);
}

// ---------------------------------------------------------------- music

bool Audio::musicload(int channel, const std::string& path) {
    if (!open_ || channel != 0) return false;
    Mix_Music* m = Mix_LoadMUS(resolvepath(path).c_str());
    if (!m) return false;
    if (music_) {
        Mix_HaltMusic();
        Mix_FreeMusic(music_);
    }
    music_ = m;
    state_ = Music::Loaded;
    startpos_ = 0;
    duration_ = Mix_MusicDuration(m);
    return true;
}

bool Audio::musicplay(int channel) {
    if (!open_ || channel != 0 || !music_) return false;
    if (state_ == Music::Playing && Mix_PlayingMusic()) return true;
    if (Mix_PlayMusic(music_, 0) != 0) return false;
    if (startpos_ > 0) Mix_SetMusicPosition(startpos_);
    startedms_ = clock_() - startpos_ * 1000;
    state_ = Music::Playing;
    return true;
}

void Audio::musicstop(int channel) {
    if (!open_ || channel != 0 || !music_) return;
    Mix_HaltMusic();
    state_ = Music::Stopped;
    startpos_ = 0;
}

void Audio::musicvolume(int channel, int hundredthsdb) {
    if (!open_ || channel != 0) return;
    Mix_VolumeMusic(mixervolume(hundredthsdb));
}

bool Audio::musicplaying() const { return open_ && state_ == Music::Playing && Mix_PlayingMusic(); }

double Audio::musicstoptime(int channel) {
    if (!open_ || channel != 0 || !music_) return 0;
    // A file whose length cannot be told is reported as ended only when it has ended.
    return duration_ > 0 ? duration_ : 1e9;
}

double Audio::musicposition(int channel) {
    if (!open_ || channel != 0 || !music_) return 0;
    if (state_ != Music::Playing) return startpos_;
    // A piece that has played to its end stays at its end, as the game's looping expects.
    if (!Mix_PlayingMusic()) return musicstoptime(0);
    double p = Mix_GetMusicPosition(music_);
    if (p < 0) p = (clock_() - startedms_) / 1000.0;
    return p;
}

void Audio::musicsetposition(int channel, double seconds) {
    if (!open_ || channel != 0 || !music_) return;
    seconds = std::max(0.0, seconds);
    if (state_ != Music::Playing) {
        startpos_ = seconds;
        return;
    }
    if (!Mix_PlayingMusic()) {
        // Moving a piece that has ended plays it again from there.
        startpos_ = seconds;
        state_ = Music::Loaded;
        musicplay(0);
        return;
    }
    if (Mix_SetMusicPosition(seconds) != 0 && seconds == 0) Mix_RewindMusic();
    startedms_ = clock_() - seconds * 1000;
}

// ---------------------------------------------------------------- voice

bool Audio::voicestart(int rate) {
    if (!open_ || rate <= 0) return false;
    if (silence_) return true;
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    {
        std::lock_guard<InheritingMutex> l(voicemutex_);
        voicestream_ = SDL_NewAudioStream(AUDIO_S16SYS, 1, rate, format, Uint8(channels), freq);
        if (!voicestream_) {
            std::fprintf(stderr, "voice: %s\n", SDL_GetError());
            return false;
        }
    }
    silence_ = Mix_QuickLoad_RAW(silencebytes.data(), Uint32(silencebytes.size()));
    if (!silence_) return false;
    Mix_Volume(voicechannel, mixervolume(voicedb_));
    Mix_RegisterEffect(voicechannel, &Audio::voiceeffect, nullptr, this);
    Mix_PlayChannel(voicechannel, silence_, -1);
    return true;
}

void Audio::voicepurge(uint64_t tag) {
    std::lock_guard<InheritingMutex> l(voicemutex_);
    voicetag_ = tag;
    voicefresh_ = true;
    if (voicestream_) SDL_AudioStreamClear(voicestream_);
}

void Audio::voicefeed(const int16_t* samples, int count, uint64_t tag) {
    std::lock_guard<InheritingMutex> l(voicemutex_);
    if (tag != voicetag_ || !voicestream_) return;
    if (count <= 0) SDL_AudioStreamFlush(voicestream_); // the end of the text
    else SDL_AudioStreamPut(voicestream_, samples, count * int(sizeof(int16_t)));
}

void Audio::voiceeffect(int, void* stream, int len, void* self) {
    auto* a = static_cast<Audio*>(self);
    std::lock_guard<InheritingMutex> l(a->voicemutex_);
    int got = a->voicestream_ ? SDL_AudioStreamGet(a->voicestream_, stream, len) : 0;
    if (got < 0) got = 0;
    if (got < len) std::memset(static_cast<Uint8*>(stream) + got, 0, size_t(len - got));
    if (got > 0 && a->voicefresh_) {
        a->voicefresh_ = false;
        a->latency_.voicemixed(a->clock_());
    }
}

} // namespace tw
