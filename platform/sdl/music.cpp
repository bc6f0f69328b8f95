// Music channel 0 of the sound output. Streaming a piece costs the mixer's thread its
// decoding in every mix, loop after loop: with music playing at the main menu that was
// most of the game's time at rest. So a piece starts streamed from its file (at once,
// nothing waits for it) while a thread of its own decodes the whole file into memory in
// the output's format; once that is done, at the next music call (the game's clock asks
// for the position every second), the piece goes on from memory on a mixer channel,
// between two mixes and at the very frame the stream had reached, so nothing is heard.
// From then on the mixer only adds its samples. The pieces decoded are the looping ones
// (up to a minute, a few megabytes each); the last few stay decoded, so a piece played
// again starts from memory. The story chapters, longer, are streamed as before.
//
// The position is counted in frames mixed since the start, whichever way it plays.

#include "platform/sdl/audio.h"

#include "platform/files.h"
#include "platform/sdl/units.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw {

namespace {

constexpr int framebytes = 4; // 16-bit stereo

/// Decodes a whole MP3 file into 16-bit samples of `rate` and `channels`, through the
/// same decoder and conversion as the mixer's stream, so the frames match it one for one.
/// Empty when it cannot. Takes no lock of the mixer: it runs beside the mixes.
std::vector<Uint8> decodewhole(const std::string& path, int rate, int channels) {
    std::vector<Uint8> out;
    int error = 0;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (!h) return out;
    const long* rates = nullptr;
    size_t nrates = 0;
    mpg123_format_none(h);
    mpg123_rates(&rates, &nrates);
    for (size_t i = 0; i < nrates; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long filerate = 0;
    int filechannels = 0, encoding = 0;
    SDL_AudioStream* convert = nullptr;
    if (mpg123_open(h, path.c_str()) == MPG123_OK && mpg123_getformat(h, &filerate, &filechannels, &encoding) == MPG123_OK)
        convert = SDL_NewAudioStream(AUDIO_S16SYS, Uint8(filechannels), int(filerate), AUDIO_S16SYS, Uint8(channels), rate);
    bool ok = convert != nullptr;
    std::vector<unsigned char> buf(16384);
    for (int r = MPG123_OK; ok && r != MPG123_DONE;) {
        size_t got = 0;
        r = mpg123_read(h, buf.data(), buf.size(), &got);
        if (r != MPG123_OK && r != MPG123_DONE && r != MPG123_NEW_FORMAT) ok = false;
        else if (r == MPG123_NEW_FORMAT) ok = false; // a file that changes format is left to the stream
        else if (got > 0) ok = SDL_AudioStreamPut(convert, buf.data(), int(got)) == 0;
    }
    if (ok) {
        SDL_AudioStreamFlush(convert);
        out.resize(size_t(SDL_AudioStreamAvailable(convert)));
        ok = SDL_AudioStreamGet(convert, out.data(), int(out.size())) == int(out.size());
    }
    if (convert) SDL_FreeAudioStream(convert);
    mpg123_close(h);
    mpg123_delete(h);
    if (!ok) out.clear();
    out.resize(out.size() - out.size() % size_t(channels * 2)); // whole frames
    return out;
}

} // namespace

void Audio::countmusic(int len) {
    const Source from = from_.load();
    if (from == Source::Stream && Mix_PlayingMusic()) {
        musicat_ += len / framebytes;
        // Between two mixes: the stream stops at this frame and memory goes on from it.
        const std::vector<Uint8>* p = swapto_.exchange(nullptr);
        if (!p || musicat_ * framebytes >= (long long)p->size()) return;
        Mix_HaltMusic();
        view_.allocated = 0;
        view_.abuf = const_cast<Uint8*>(p->data()) + musicat_ * framebytes;
        view_.alen = Uint32(p->size() - size_t(musicat_ * framebytes));
        view_.volume = MIX_MAX_VOLUME;
        Mix_Volume(musicchannel, musicvol_);
        Mix_PlayChannel(musicchannel, &view_, 0);
        from_ = Source::Memory;
    } else if (from == Source::Memory && Mix_Playing(musicchannel)) {
        musicat_ += len / framebytes;
    }
}

const std::vector<Uint8>* Audio::piece(const std::string& path) {
    auto it = std::find_if(pieces_.begin(), pieces_.end(), [&](const Piece& p) { return p.path == path; });
    if (it == pieces_.end()) return nullptr;
    std::rotate(it, it + 1, pieces_.end());
    const std::vector<Uint8>* samples = pieces_.back().samples.get();
    return samples && !samples->empty() ? samples : nullptr;
}

void Audio::startdecoding(const std::string& path) {
    decodingpath_ = path;
    decodedone_ = false;
    decoder_ = std::thread([this, path] {
        decoded_ = std::make_unique<std::vector<Uint8>>(decodewhole(path, frequency, 2));
        decodedone_ = true;
    });
}

void Audio::musictick() {
    if (decodedone_) {
        decoder_.join();
        decodedone_ = false;
        // Kept even when it failed (no samples), so a file that cannot be decoded whole
        // is not tried again: it is streamed.
        pieces_.push_back(Piece{decodingpath_, std::move(decoded_)});
        // The oldest pieces beyond the kept few go, the one loaded apart (it may play).
        while (pieces_.size() > keptpieces + 1) {
            auto old = std::find_if(pieces_.begin(), pieces_.end(), [&](const Piece& p) { return p.path != musicpath_; });
            if (old == pieces_.end()) break;
            pieces_.erase(old);
        }
    }
    if (!music_) return;
    const bool known = std::any_of(pieces_.begin(), pieces_.end(), [&](const Piece& p) { return p.path == musicpath_; });
    if (!known && !decoder_.joinable() && duration_ > 0 && duration_ <= longestpiece) startdecoding(musicpath_);
    // The mixer moves the stream to memory after its next mix.
    if (from_ == Source::Stream && state_ == Music::Playing) swapto_ = piece(musicpath_);
}

bool Audio::playfrommemory(const std::vector<Uint8>& p, long long frame) {
    haltmusic();
    musicat_ = frame;
    from_ = Source::Memory;
    if (frame * framebytes >= (long long)p.size()) return false;
    view_.allocated = 0;
    view_.abuf = const_cast<Uint8*>(p.data()) + frame * framebytes;
    view_.alen = Uint32(p.size() - size_t(frame * framebytes));
    view_.volume = MIX_MAX_VOLUME;
    Mix_Volume(musicchannel, musicvol_);
    return Mix_PlayChannel(musicchannel, &view_, 0) == musicchannel;
}

bool Audio::musicsounding() const {
    Source from = from_;
    if (from == Source::Stream) {
        if (Mix_PlayingMusic()) return true;
        // The mix that ran while asking may have moved the stream to memory.
        from = from_;
    }
    return from == Source::Memory && Mix_Playing(musicchannel) != 0;
}

void Audio::haltmusic() {
    // No move to memory after this; the halts wait for a mix under way to end.
    swapto_ = nullptr;
    Mix_HaltMusic();
    Mix_HaltChannel(musicchannel);
    from_ = Source::None;
}

void Audio::closemusic() {
    if (decoder_.joinable()) decoder_.join();
    decoded_.reset();
    decodedone_ = false;
    haltmusic();
    pieces_.clear();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
    musicpath_.clear();
    state_ = Music::Empty;
}

bool Audio::musicload(int channel, const std::string& path) {
    if (!open_ || channel != 0) return false;
    const std::string file = resolvepath(path);
    Mix_Music* m = Mix_LoadMUS(file.c_str());
    if (!m) return false;
    haltmusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = m;
    musicpath_ = file;
    state_ = Music::Loaded;
    startpos_ = 0;
    duration_ = Mix_MusicDuration(m);
    musictick();
    return true;
}

bool Audio::musicplay(int channel) {
    if (!open_ || channel != 0 || !music_) return false;
    musictick();
    if (state_ == Music::Playing && musicsounding()) return true;
    const long long frame = std::llround(startpos_ * frequency);
    state_ = Music::Playing;
    if (const std::vector<Uint8>* p = piece(musicpath_)) {
        // A start past the end leaves the piece ended, as the stream would.
        playfrommemory(*p, frame);
        return true;
    }
    haltmusic();
    // Counted from its first mix on: started at its position in one call.
    musicat_ = frame;
    from_ = Source::Stream;
    if (Mix_FadeInMusicPos(music_, 0, 0, startpos_) != 0) {
        from_ = Source::None;
        state_ = Music::Loaded;
        return false;
    }
    return true;
}

void Audio::musicstop(int channel) {
    if (!open_ || channel != 0 || !music_) return;
    haltmusic();
    state_ = Music::Stopped;
    startpos_ = 0;
}

void Audio::musicvolume(int channel, int hundredthsdb) {
    if (!open_ || channel != 0) return;
    musicvol_ = mixervolume(hundredthsdb);
    Mix_VolumeMusic(musicvol_);
    Mix_Volume(musicchannel, musicvol_);
}

bool Audio::musicplaying() const { return open_ && state_ == Music::Playing && musicsounding(); }

double Audio::musicstoptime(int channel) {
    if (!open_ || channel != 0 || !music_) return 0;
    // A file whose length cannot be told is reported as ended only when it has ended.
    return duration_ > 0 ? duration_ : 1e9;
}

double Audio::musicposition(int channel) {
    if (!open_ || channel != 0 || !music_) return 0;
    musictick();
    if (state_ != Music::Playing) return startpos_;
    // A piece that has played to its end stays at its end, as the game's looping expects.
    if (!musicsounding()) return musicstoptime(0);
    return double(musicat_) / frequency;
}

void Audio::musicsetposition(int channel, double seconds) {
    if (!open_ || channel != 0 || !music_) return;
    seconds = std::max(0.0, seconds);
    if (state_ != Music::Playing || !musicsounding()) {
        startpos_ = seconds;
        // Moving a piece that has ended plays it again from there.
        if (state_ == Music::Playing) {
            state_ = Music::Loaded;
            musicplay(0);
        }
        return;
    }
    const long long frame = std::llround(seconds * frequency);
    if (from_ == Source::Memory) {
        if (const std::vector<Uint8>* p = piece(musicpath_)) playfrommemory(*p, frame);
        return;
    }
    swapto_ = nullptr;
    if (Mix_SetMusicPosition(seconds) != 0 && seconds == 0) Mix_RewindMusic();
    musicat_ = frame;
}

} // namespace tw
