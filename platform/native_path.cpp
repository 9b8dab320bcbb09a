/*
 * Converts between UTF-16 paths and POSIX byte names so that bytes which are not UTF-8 survive a
 * round trip. WidePath turns each such byte b into the lone surrogate U+DC00+b, and NativePath
 * turns U+DC80..U+DCFF back into bytes. Both hand the runs between these escapes to the UTF-8
 * converter.
 */
#include "quenzil/platform/native_path.h"

#include "quenzil/platform/code_page.h"

namespace quenzil::platform {
namespace {

// Only bytes 0x80..0xFF are ever escaped, because every byte below 0x80 is a complete UTF-8
// character.
constexpr char16_t kByteSurrogateFirst = 0xDC80;
constexpr char16_t kByteSurrogateLast = 0xDCFF;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Length of the UTF-8 character at the start of bytes; 0 when it is not one.
size_t Utf8CharacterLength(std::string_view bytes) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length;
    // The second-byte bounds narrow for E0, ED, F0 and F4 to reject overlong forms, surrogates and
    // values above U+10FFFF; e.g. E0 80 80 fails since 0x80 < 0xA0.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A character cut off by the end returns 0, so each of its bytes is escaped on its own.
    if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace

// POSIX file systems take these bytes as the name; on Windows the backend
// passes wide paths straight to the system and this spelling serves messages.
std::string NativePath(std::u16string_view path) {
    size_t nul = path.find(u'\0');
    if (nul != std::u16string_view::npos) path = path.substr(0, nul);
    std::string native;
    native.reserve(path.size());
    size_t runStart = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i];
        // A valid pair is skipped whole so that its low half is not read as an escaped byte.
        if (IsHighSurrogate(unit) && i + 1 < path.size() && IsLowSurrogate(path[i + 1])) {
            ++i;
            continue;
        }
        if (unit < kByteSurrogateFirst || unit > kByteSurrogateLast) continue;
        native += WideToMultiByte(kCodePageUtf8, path.substr(runStart, i - runStart));
        // E.g. U+DCE9 becomes the byte 0xE9.
        native += char(unit - 0xDC00);
        runStart = i + 1;
    }
    native += WideToMultiByte(kCodePageUtf8, path.substr(runStart));
    return native;
}

std::u16string WidePath(std::string_view native) {
    std::u16string wide;
    size_t runStart = 0;
    for (size_t i = 0; i < native.size();) {
        const size_t length = Utf8CharacterLength(native.substr(i));
        if (length != 0) {
            i += length;
            continue;
        }
        wide += MultiByteToWide(kCodePageUtf8, native.substr(runStart, i - runStart));
        // E.g. a lone 0xE9 with no continuation bytes becomes U+DCE9.
        wide += char16_t(0xDC00 + static_cast<unsigned char>(native[i]));
        runStart = ++i;
    }
    wide += MultiByteToWide(kCodePageUtf8, native.substr(runStart));
    return wide;
}

}  // namespace quenzil::platform
