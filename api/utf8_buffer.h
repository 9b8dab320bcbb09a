#pragma once
// A growable byte buffer that UTF-16 text is appended to as UTF-8, written in
// place without the zero fill of std::string::resize: the event passes
// convert every name and text through one of these, reused from event to
// event.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace quenzil::api {

class Utf8Buffer {
public:
    // Appends text as UTF-8 (an unpaired surrogate becomes U+FFFD); returns
    // the offset where it begins.
    std::size_t Append(const char16_t* text, std::size_t length);
    std::string_view View(std::size_t offset, std::size_t length) const {
        return {_data.get() + offset, length};
    }
    std::string_view View() const { return {_data.get(), _size}; }
    std::size_t Size() const { return _size; }
    void Clear() { _size = 0; }

private:
    std::unique_ptr<char[]> _data;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
};

}  // namespace quenzil::api
