#pragma once
// The block an output file collects small writes in before they reach the
// system, shared by both backends. The system write is the caller's: a
// function bool(const char* data, size_t size) that writes all of it.

#include <cstddef>
#include <cstring>
#include <vector>

namespace quenzil::platform {

class WriteBuffer {
public:
    // Holds up to kSize bytes; nothing is allocated until Reserve.
    static constexpr size_t kSize = 64 * 1024;

    // Allocates the block.
    void Reserve() { _bytes.resize(kSize); }

    // Adds size bytes: kept while they fit, else the held bytes go to write
    // first, and a write as large as the block goes straight through.
    template <class Write>
    bool Append(const char* data, size_t size, Write write) {
        if (_used + size <= _bytes.size()) {
            std::memcpy(_bytes.data() + _used, data, size);
            _used += size;
            return true;
        }
        if (!Drain(write)) return false;
        if (size >= _bytes.size()) return write(data, size);
        std::memcpy(_bytes.data(), data, size);
        _used = size;
        return true;
    }

    // Hands the held bytes to write; the block is empty afterwards either way.
    template <class Write>
    bool Drain(Write write) {
        const size_t held = _used;
        _used = 0;
        return held == 0 || write(_bytes.data(), held);
    }

    // Forgets the held bytes.
    void Discard() { _used = 0; }

private:
    std::vector<char> _bytes;
    size_t _used = 0;
};

}  // namespace quenzil::platform
