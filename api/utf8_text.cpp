#include "quenzil/api/utf8_text.h"

#include "quenzil/platform/code_page.h"

namespace quenzil::api {

void AppendUtf8(std::string& out, const char16_t* text, std::size_t length) {
    std::size_t i = 0;
    // Most of a document is ASCII: copy runs of it in one step.
    while (i < length) {
        std::size_t run = i;
        while (run < length && text[run] < 0x80) ++run;
        if (run > i) {
            const std::size_t at = out.size();
            out.resize(at + (run - i));
            for (std::size_t k = i; k < run; ++k) out[at + (k - i)] = static_cast<char>(text[k]);
            i = run;
            if (i == length) break;
        }
        char32_t c = text[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string Utf16(std::string_view utf8) {
    return quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageUtf8, utf8);
}

}  // namespace quenzil::api
