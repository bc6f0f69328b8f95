#pragma once
// The game's one random generator: a uniform r in [0, 1). A roll of n is the whole
// part of r * n; a percent chance draws a whole number from 1 to 100. It lives in the
// Client (or a test), never in a global, and the same seed gives the same game on
// every machine.

#include <cstdint>

namespace tw {

class Rng {
public:
    explicit Rng(uint64_t seed = 0x7469646577726163ull) { reseed(seed); }

    void reseed(uint64_t seed) {
        state_ = seed;
        // Stir a few times so that small seeds (1, 2, 3) do not start alike.
        for (int i = 0; i < 4; ++i) next64();
    }

    /// r in [0, 1).
    double rnd() { return double(next64() >> 11) * (1.0 / 9007199254740992.0); }
    /// A whole number from 0 to n - 1 (the whole part of r * n).
    int roll(int n) { return int(rnd() * n); }
    /// A whole number from 1 to n, each equally likely (d(n)).
    int d(int n) { return roll(n) + 1; }
    /// A percent chance: a whole number from 1 to 100.
    int percent() { return d(100); }

private:
    // splitmix64: small, fast, and the same on every platform.
    uint64_t next64() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    uint64_t state_;
};

} // namespace tw
