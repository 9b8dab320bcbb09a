#pragma once
// UTF-16 <-> UTF-8 for the high-level layer: the library's names and texts
// are UTF-16, this layer's are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace quenzil::api {

// Writes text as UTF-8 at out, which has room for 3 * length bytes; returns
// the end of what it wrote. An unpaired surrogate becomes U+FFFD.
char* EncodeUtf8(const char16_t* text, std::size_t length, char* out);

// Appends text as UTF-8 to out. An unpaired surrogate becomes U+FFFD (the
// XML parser delivers none).
void AppendUtf8(std::string& out, const char16_t* text, std::size_t length);

inline std::string Utf8(std::u16string_view text) {
    std::string out;
    AppendUtf8(out, text.data(), text.size());
    return out;
}

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf16(std::string_view utf8);

}  // namespace quenzil::api
