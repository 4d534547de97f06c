#pragma once

// Bit-for-bit records of physics state: two worlds that must agree to the bit are compared through
// these, so that a difference of one ulp (or of a zero's sign) shows.

#include <LinearMath/btVector3.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace physics_test {

using Record = std::vector<std::uint32_t>;

inline std::uint32_t Bits(btScalar f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Any four-byte value: floats by their bits, ints and flags as they are.
template <class T>
void Put(Record& r, const T& v) {
    static_assert(sizeof(T) == 4);
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    r.push_back(u);
}

inline void Put(Record& r, const btVector3& v) {
    for (int i = 0; i < 3; ++i) Put(r, v[i]);
}

}  // namespace physics_test
