#include "quenzil/writer/entry_name_rules.h"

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

}  // namespace quenzil::writer
