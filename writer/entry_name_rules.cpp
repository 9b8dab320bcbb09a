#include "quenzil/writer/entry_name_rules.h"

#include "quenzil/archive/blob_value.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/reader/header_stream.h"

namespace quenzil::writer {

std::string UnsafeEntryNameReason(std::string_view name) {
    if (name.empty()) return "it is empty";
    if (name.front() == '/') return "it is an absolute path";
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return "it starts with a drive letter";
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') return "it holds a backslash";
        if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
    }
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string_view component =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component == "..") return "it has a '..' component";
        if (component.empty()) return "it has an empty path component";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return {};
}

std::string UnusableBlobNameReason(std::string_view name) {
    if (name.find_first_of(" \t\n\v\f\r") != std::string_view::npos) return "holds white space";
    const std::string unsafe = UnsafeEntryNameReason(name);
    if (!unsafe.empty()) return "is unsafe: " + unsafe;
    if (quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageUtf8, name).size() >
        kBlobValueMaxNameLength)
        return "is longer than " + std::to_string(kBlobValueMaxNameLength) + " characters";
    const std::string lower = AsciiLower(name);
    if (lower == quenzil::kHeaderEntryName || lower == "blob_0000") return "is reserved";
    return {};
}

std::string AsciiLower(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

}  // namespace quenzil::writer
