#pragma once

#include <cstdint>

namespace engine {

// The one seeded generator of the game, so that a headless match with a seed replays exactly.
class Random {
public:
    static void SetSeed(std::uint64_t seed);
    // Uniform in min..max, both ends included; the ends may come in either order.
    static float Range(float min, float max);
    // Uniform in min..max-1: the upper bound is excluded; min when max <= min.
    static int Range(int min, int max);
    // Uniform in 0..1, both ends included.
    static float Value();
    // Raw 32 random bits.
    static std::uint32_t Next();
};

}  // namespace engine
