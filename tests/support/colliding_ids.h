#pragma once
// Ids made to flood a hash table whose slots are chosen by a fixed, invertible
// mix of the id: the mix below (the one the reader's id map once used without
// a seed), run backwards from mixed values that all share a few low bits.

#include <cstdint>
#include <vector>

namespace qtest {

// The fixed mix.
inline uint32_t FixedMix(uint32_t id) {
    id ^= id >> 16;
    id *= 0x7feb352dU;
    id ^= id >> 15;
    id *= 0x846ca68bU;
    id ^= id >> 16;
    return id;
}

// Its inverse: FixedMix(UnmixFixed(x)) == x for every x.
inline uint32_t UnmixFixed(uint32_t x) {
    x ^= x >> 16;
    x *= 0x43021123U;
    x ^= x >> 15 ^ x >> 30;
    x *= 0x1d69e2a5U;
    x ^= x >> 16;
    return x;
}

// count distinct ids whose fixed mix falls on one of homes (a power of two)
// home slots of every table of up to 2^17 slots.
inline std::vector<uint32_t> CollidingIds(uint32_t count, uint32_t homes = 512) {
    std::vector<uint32_t> ids;
    ids.reserve(count);
    for (uint32_t k = 0; k < count; ++k) ids.push_back(UnmixFixed(((k / homes) << 17) | (k % homes)));
    return ids;
}

}  // namespace qtest
