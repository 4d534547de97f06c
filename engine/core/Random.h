#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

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

// For tests of decisions taken on a draw: while one lives, Value() and the float Range (which is
// built on it) return these values in order instead of the generator's, without advancing the
// generator; once they are used up the generator takes over again. The integer Range and Next()
// are not scripted. Only one may live at a time.
class RandomScript {
public:
    RandomScript(std::initializer_list<float> values);
    ~RandomScript();
    RandomScript(const RandomScript&) = delete;
    RandomScript& operator=(const RandomScript&) = delete;

    // Scripted values not drawn yet.
    std::size_t Left() const { return values_.size() - next_; }

private:
    friend class Random;
    std::vector<float> values_;
    std::size_t next_ = 0;
};

}  // namespace engine
