/*
 * Each function clamps its input and maps hundredths of a decibel through 10^(h/2000), that is
 * 10^(dB/20), onto the integer scale its backend takes.
 */
#include "platform/sdl/units.h"

#include <algorithm>
#include <cmath>

namespace tw {

int mixervolume(int hundredthsdb) {
    if (hundredthsdb >= 0) return 128;
    if (hundredthsdb <= -10000) return 0;
    // For example, -600 gives 128 × 0.501 ≈ 64, while -9000 rounds to 0 and is lifted back to 1.
    int v = int(std::lround(128.0 * std::pow(10.0, hundredthsdb / 2000.0)));
    return std::clamp(v, 1, 128);
}

std::pair<int, int> panvolumes(int pan) {
    pan = std::clamp(pan, -10000, 10000);
    auto side = [](int att) {
        if (att >= 10000) return 0;
        // Pan 600 lowers the left side to 255 × 0.501 ≈ 128, giving {128, 255}.
        return int(std::lround(255.0 * std::pow(10.0, -att / 2000.0)));
    };
    if (pan > 0) return {side(pan), 255};
    if (pan < 0) return {255, side(-pan)};
    return {255, 255};
}

int speechdvolume(int hundredthsdb) {
    if (hundredthsdb >= 0) return 100;
    // speech-dispatcher's scale runs from silence (-100) to full (100, its default), in
    // even steps of the synthesiser's amplitude.
    double amplitude = std::pow(10.0, std::max(hundredthsdb, -10000) / 2000.0);
    return std::clamp(int(std::lround(200.0 * amplitude)) - 100, -100, 100);
}

int speechdrate(int rate) { return std::clamp(rate, -10, 10) * 10; }

int espeakwpm(int rate) {
    // Rate 10 gives 525 and -10 about 58, so both ends are held by the 80..450 clamp.
    double wpm = 175.0 * std::pow(3.0, std::clamp(rate, -10, 10) / 10.0);
    return std::clamp(int(std::lround(wpm)), 80, 450);
}

} // namespace tw
