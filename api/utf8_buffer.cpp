/*
 * Appends UTF-16 text as UTF-8 into one reusable heap block.
 */
#include "quenzil/api/utf8_buffer.h"

#include "quenzil/api/utf8_text.h"

#include <algorithm>
#include <cstring>

namespace quenzil::api {

std::size_t Utf8Buffer::Append(const char16_t* text, std::size_t length) {
    const std::size_t offset = _size;
    // Each UTF-16 unit becomes at most three bytes.
    const std::size_t needed = _size + 3 * length;
    if (needed > _capacity) {
        // Grows to the worst case or double plus 256, whichever is larger: 10 units into an empty
        // buffer reserve 256 bytes. Views taken before a growth point into the freed block.
        const std::size_t capacity = std::max(needed, 2 * _capacity + 256);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (_size > 0) std::memcpy(grown.get(), _data.get(), _size);
        _data = std::move(grown);
        _capacity = capacity;
    }
    char* const out = EncodeUtf8(text, length, _data.get() + _size);
    _size = static_cast<std::size_t>(out - _data.get());
    return offset;
}

}  // namespace quenzil::api
