#pragma once
// The game's sound units (hundredths of a decibel, pan -10000..10000, voice rate 1..10)
// turned into what SDL2_mixer, speech-dispatcher and espeak-ng take.

#include <utility>

namespace tw {

/// Attenuation in hundredths of a decibel (0 full, -10000 silence) to SDL2_mixer's
/// linear volume 0..128. Anything above silence stays at least 1, so a quiet sound is
/// never cut to nothing by the mixer's coarse scale.
int mixervolume(int hundredthsdb);

/// Pan -10000 (left) .. 10000 (right) to the left and right volumes 0..255 of
/// Mix_SetPanning. As with the game's original sound library, the far side is lowered by
/// |pan| hundredths of a decibel and the near side stays at full volume.
std::pair<int, int> panvolumes(int pan);

/// The game's voice rate 1..10 on speech-dispatcher's -100..100 scale. The game's scale
/// is the upper half of the system voice's -10..10, so 1 is a little above normal speed
/// and 2 (the default) is brisk.
int speechdrate(int rate);

/// A voice volume (hundredths of a decibel, 0 full) on speech-dispatcher's -100..100
/// scale, whose 100 is its default loudness: 0 dB gives 100, -6 dB about 0.
int speechdvolume(int hundredthsdb);

/// The same rate as espeak-ng words per minute (175 is its normal speed; each step of
/// the system voice's scale is a factor of 3^(1/10), so 10 is three times as fast).
int espeakwpm(int rate);

} // namespace tw
