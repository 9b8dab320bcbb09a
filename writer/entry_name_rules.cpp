/*
 * Decides whether a name can serve as a container entry name and as a blob entry name, returning a
 * reason that is empty when the name is accepted. UnsafeEntryNameReason first checks the whole
 * name (empty, leading '/', drive letter, backslash, control bytes, ':'). It then walks the name
 * component by component between '/' separators. UnusableBlobNameReason adds the blob rules on top
 * of it and compares reserved names through FoldedNamesEqual.
 */
#include "quenzil/writer/entry_name_rules.h"

#include "quenzil/reader/blob_value.h"
#include "quenzil/archive/zip/zip_name_fold.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/reader/header_stream.h"

#include <array>

namespace quenzil::writer {
namespace {

using quenzil::zip::FoldedNamesEqual;

// True when Windows opens a device for component: a device name, alone or
// before an extension, white space before the extension ignored.
bool IsWindowsDeviceName(std::string_view component) {
    // Only the part before the first dot counts, and trailing spaces are stripped from it. So
    // "con.txt" tests "con", and "AUX .log" tests "AUX".
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view device : kPlain)
        if (FoldedNamesEqual(base, device)) return true;
    // COM and LPT with a digit or a superscript one, two or three (UTF-8).
    if (base.size() < 4 ||
        !(FoldedNamesEqual(base.substr(0, 3), "COM") || FoldedNamesEqual(base.substr(0, 3), "LPT")))
        return false;
    // The number is what follows the three letters. "COM1" gives "1" and is a device, while
    // "COM12" gives "12" and is not. The superscripts are two UTF-8 bytes each, which is why the
    // length test above allows more than four bytes.
    const std::string_view number = base.substr(3);
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xc2\xb9" ||
           number == "\xc2\xb2" || number == "\xc2\xb3";
}

}  // namespace

std::string UnsafeEntryNameReason(std::string_view name) {
    if (name.empty()) return "it is empty";
    if (name.front() == '/') return "it is an absolute path";
    // A letter followed by ':' at the start, as in "c:x". The ':' scan below would also reject it,
    // but checking it first gives the more specific reason.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return "it starts with a drive letter";
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') return "it holds a backslash";
        // Bytes from 0x80 upward pass, so names in UTF-8 are accepted.
        if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
        if (c == ':') return "it holds a ':' (a drive letter or an alternate stream on Windows)";
    }
    // Each component runs from start to the next '/' or to the end. A trailing '/' therefore
    // yields an empty last component: "a/" and "a//b" both fail as empty components.
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string_view component =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component == "..") return "it has a '..' component";
        if (component.empty()) return "it has an empty path component";
        // A lone "." passes this test and every other test here.
        if (component != "." && (component.back() == '.' || component.back() == ' '))
            return "it has a component that ends in a dot or a space, which Windows drops";
        if (IsWindowsDeviceName(component))
            return "it names a Windows device ('" + std::string(component) + "')";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return {};
}

std::string UnusableBlobNameReason(std::string_view name) {
    // White space is tested first because a blob value's text ends the name at it.
    if (name.find_first_of(" \t\n\v\f\r") != std::string_view::npos) return "holds white space";
    const std::string unsafe = UnsafeEntryNameReason(name);
    if (!unsafe.empty()) return "is unsafe: " + unsafe;
    // The length is counted in UTF-16 units after converting from UTF-8. A name of accented
    // letters can therefore use more bytes than the limit and still pass.
    if (quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageUtf8, name).size() >
        kBlobValueMaxNameLength)
        return "is longer than " + std::to_string(kBlobValueMaxNameLength) + " characters";
    // Reserved names are refused in any ASCII case, so "Blob_0000" is refused as well.
    if (FoldedNamesEqual(name, quenzil::kHeaderEntryName) || FoldedNamesEqual(name, "blob_0000"))
        return "is reserved";
    return {};
}

}  // namespace quenzil::writer
