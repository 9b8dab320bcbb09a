/*
 * Converts between UTF-16 and UTF-8: encoding is done here by hand, and decoding goes through the
 * platform's code-page conversion.
 */
#include "quenzil/api/utf8_text.h"

#include "quenzil/platform/code_page.h"

namespace quenzil::api {

char* EncodeUtf8(const char16_t* text, std::size_t length, char* out) {
    for (std::size_t i = 0; i < length;) {
        char32_t c = text[i++];
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
            continue;
        }
        // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600, written as four bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate becomes U+FFFD, three bytes, so no single unit ever takes more than
            // three.
            c = 0xFFFD;
        }
        if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            // A surrogate pair: two units, four bytes.
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

void AppendUtf8(std::string& out, const char16_t* text, std::size_t length) {
    const std::size_t at = out.size();
    // Sizes the string for the worst case, then trims it to the bytes actually written.
    out.resize(at + 3 * length);
    char* const end = EncodeUtf8(text, length, out.data() + at);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::u16string Utf16(std::string_view utf8) {
    return quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageUtf8, utf8);
}

}  // namespace quenzil::api
