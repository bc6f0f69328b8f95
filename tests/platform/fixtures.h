#pragma once
// Small helpers for the real platform's tests: sound files written on the spot, and an
// audio driver that needs no sound card.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace twtest {

/// Without a sound card the tests use SDL's dummy output (the caller may choose "disk").
inline void nosoundcard() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
}

/// A fresh folder under the build's temporary area.
inline std::string tempfolder(const std::string& name) {
    auto p = std::filesystem::temp_directory_path() / ("tw-platform-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

/// A 16-bit mono wave file of a tone.
inline void writewave(const std::string& path, double seconds, int rate = 22050) {
    int n = int(seconds * rate);
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s[size_t(i)] = int16_t(8000 * std::sin(2 * 3.14159265 * 440 * i / rate));
    auto u32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream o(path, std::ios::binary);
    o.write("RIFF", 4);
    u32(o, uint32_t(36 + n * 2));
    o.write("WAVEfmt ", 8);
    u32(o, 16);
    u16(o, 1);
    u16(o, 1);
    u32(o, uint32_t(rate));
    u32(o, uint32_t(rate * 2));
    u16(o, 2);
    u16(o, 16);
    o.write("data", 4);
    u32(o, uint32_t(n * 2));
    o.write(reinterpret_cast<const char*>(s.data()), n * 2);
}

/// An MP3 file of a tone, made with lame; false when lame is not installed.
inline bool writemp3(const std::string& path, double seconds) {
    std::string wav = path + ".wav";
    writewave(wav, seconds, 44100);
    std::string cmd = "lame --quiet -b 64 '" + wav + "' '" + path + "' 2>/dev/null";
    bool ok = std::system(cmd.c_str()) == 0 && std::filesystem::exists(path);
    std::filesystem::remove(wav);
    return ok;
}

} // namespace twtest
