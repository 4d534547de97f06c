#include "engine/core/Random.h"

#include <cassert>

namespace engine {
namespace {

// xoshiro128** seeded through splitmix64: small, fast and the same on every platform, unlike the
// standard distributions whose output differs between library versions.
struct Generator {
    std::uint32_t s[4];
    explicit Generator(std::uint64_t seed) { Seed(seed); }
    void Seed(std::uint64_t seed) {
        for (int i = 0; i < 4; i += 2) {
            seed += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            s[i] = static_cast<std::uint32_t>(z);
            s[i + 1] = static_cast<std::uint32_t>(z >> 32);
        }
    }
    static std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
    std::uint32_t Next() {
        std::uint32_t result = Rotl(s[1] * 5, 7) * 9;
        std::uint32_t t = s[1] << 9;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = Rotl(s[3], 11);
        return result;
    }
};

Generator& Gen() {
    static Generator g(0x5EEDull);
    return g;
}

RandomScript* gScript = nullptr;

}  // namespace

RandomScript::RandomScript(std::initializer_list<float> values) : values_(values) {
    assert(!gScript && "one RandomScript at a time");
    gScript = this;
}

RandomScript::~RandomScript() {
    if (gScript == this) gScript = nullptr;
}

void Random::SetSeed(std::uint64_t seed) { Gen().Seed(seed); }
std::uint32_t Random::Next() { return Gen().Next(); }

float Random::Value() {
    if (gScript && gScript->next_ < gScript->values_.size()) return gScript->values_[gScript->next_++];
    // 24 bits over 2^24 - 1 steps reaches both 0 and 1 exactly.
    return static_cast<float>(Next() >> 8) / 16777215.0f;
}

float Random::Range(float min, float max) {
    float v = min + (max - min) * Value();
    // Guard the rounding of min + (max - min) * 1 so the result never leaves the range.
    float lo = min < max ? min : max, hi = min < max ? max : min;
    return v < lo ? lo : (v > hi ? hi : v);
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Lemire's multiply-shift: unbiased enough for spans far below 2^32.
    std::uint64_t r = (static_cast<std::uint64_t>(Next()) * span) >> 32;
    return static_cast<int>(min + static_cast<std::int64_t>(r));
}

}  // namespace engine
