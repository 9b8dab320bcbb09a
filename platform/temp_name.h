#pragma once
// The random part of a temporary file's name, shared by both backends'
// output layers. The system's random source seeds it once per process:
// opening that source for every file costs more than a small file itself.
// The names need not be secret, only unlikely to be taken; the creation is
// exclusive and is tried again with the next name.

#include <atomic>
#include <cstdint>
#include <random>
#include <string>

namespace quenzil::platform {

// Ten base-36 digits, new at every call (from any thread).
inline std::string TempNameDigits() {
    static const uint64_t seed = (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    static std::atomic<uint64_t> calls{0};
    // splitmix64 of the seed and the call number: distinct calls give
    // unrelated-looking digits.
    uint64_t x = seed + (calls.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string digits(10, '0');
    for (char& digit : digits) {
        digit = kDigits[x % 36];
        x /= 36;
    }
    return digits;
}

}  // namespace quenzil::platform
