#pragma once
// Little-endian fields in byte strings, as zip records and cipher words store
// them: read at an offset, overwritten in place, or appended.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qtest {

// The 16- and 32-bit values at offset at; std::out_of_range past the end.
inline uint16_t Le16At(std::string_view bytes, size_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) throw std::out_of_range("Le16At past the end");
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}
inline uint32_t Le32At(std::string_view bytes, size_t at) {
    return uint32_t(Le16At(bytes, at)) | uint32_t(Le16At(bytes, at + 2)) << 16;
}
// The 32-bit value in the four bytes at p.
inline uint32_t Le32At(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Overwrite the field at offset at; std::out_of_range past the end.
inline void PutLe16(std::string& bytes, size_t at, uint16_t value) {
    if (at > bytes.size() || bytes.size() - at < 2) throw std::out_of_range("PutLe16 past the end");
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}
inline void PutLe32(std::string& bytes, size_t at, uint32_t value) {
    PutLe16(bytes, at, uint16_t(value & 0xFFFF));
    PutLe16(bytes, at + 2, uint16_t(value >> 16));
}

// Append the field to out.
inline void AppendLe16(std::string& out, uint16_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}
inline void AppendLe32(std::string& out, uint32_t value) {
    AppendLe16(out, uint16_t(value & 0xFFFF));
    AppendLe16(out, uint16_t(value >> 16));
}

// The UTF-16LE bytes of text, without a byte-order mark.
inline std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) AppendLe16(bytes, uint16_t(unit));
    return bytes;
}

}  // namespace qtest
