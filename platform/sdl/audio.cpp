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
    Mix_AllocateChannels(slots + 1); // the slots and the music played from memory
    Mix_ReserveChannels(slots + 1);  // nothing here plays "on any free channel"
    Mix_SetPostMix(&Audio::postmix, this);
    error_.clear();
    open_ = true;
    return true;
}

void Audio::close() {
    if (!open_) return;
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    closemusic();
    for (auto& c : chunks_) {
        if (c) Mix_FreeChunk(c);
        c = nullptr;
    }
    Mix_CloseAudio();
    frames_ = 0;
    hurried_ = false;
    {
        std::lock_guard<InheritingMutex> l(voicemutex_);
        if (voicestream_) SDL_FreeAudioStream(voicestream_);
        voicestream_ = nullptr;
        voiceready_ = false;
    }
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

void Audio::voicevolume(int hundredthsdb) { voicevolume_ = mixervolume(std::clamp(hundredthsdb, -10000, 0)); }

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

void Audio::postmix(void* self, Uint8* stream, int len) {
    auto* a = static_cast<Audio*>(self);
    if (!a->hurried_.exchange(true)) hurrythisthread();
    if (a->voiceready_.load(std::memory_order_relaxed)) a->mixvoice(stream, len);
    a->countmusic(len);
    double now = a->clock_();
    a->latency_.mixdone(now, len / 4, frequency); // 16-bit stereo: 4 bytes a frame
    int s = a->latency_.pendingslot();
    if (s >= 0 && Mix_Playing(s)) a->latency_.mixed(now);
}

// ---------------------------------------------------------------- voice

bool Audio::voicestart(int rate) {
    if (!open_ || rate <= 0) return false;
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    std::lock_guard<InheritingMutex> l(voicemutex_);
    if (voicestream_) return true;
    // At the output's own rate (the built-in voice's is the same) only the channels change.
    voicestream_ = SDL_NewAudioStream(AUDIO_S16SYS, 1, rate, format, Uint8(channels), freq);
    if (!voicestream_) {
        std::fprintf(stderr, "voice: %s\n", SDL_GetError());
        return false;
    }
    voicebuf_.assign(size_t(std::max(frames_, defaultframes)) * size_t(channels) * sizeof(int16_t), 0);
    return true;
}

void Audio::voicepurge(uint64_t tag) {
    std::lock_guard<InheritingMutex> l(voicemutex_);
    voicetag_ = tag;
    voicefresh_ = true;
    if (voicestream_) SDL_AudioStreamClear(voicestream_);
    voiceready_ = false;
}

void Audio::voicefeed(const int16_t* samples, int count, uint64_t tag) {
    std::lock_guard<InheritingMutex> l(voicemutex_);
    if (tag != voicetag_ || !voicestream_) return;
    if (count <= 0) SDL_AudioStreamFlush(voicestream_); // the end of the text
    else SDL_AudioStreamPut(voicestream_, samples, count * int(sizeof(int16_t)));
    voiceready_ = true;
}

void Audio::mixvoice(Uint8* stream, int len) {
    std::lock_guard<InheritingMutex> l(voicemutex_);
    if (!voicestream_) return;
    const int volume = voicevolume_.load(std::memory_order_relaxed);
    int mixed = 0;
    while (mixed < len) {
        const int want = std::min(len - mixed, int(voicebuf_.size()));
        const int got = SDL_AudioStreamGet(voicestream_, voicebuf_.data(), want);
        if (got <= 0) break;
        SDL_MixAudioFormat(stream + mixed, voicebuf_.data(), AUDIO_S16SYS, Uint32(got), volume);
        mixed += got;
    }
    if (mixed > 0 && voicefresh_) {
        voicefresh_ = false;
        latency_.voicemixed(clock_());
    }
    // Drained: the mixes that follow skip the voice until it is fed again.
    if (SDL_AudioStreamAvailable(voicestream_) == 0) voiceready_ = false;
}

} // namespace tw
