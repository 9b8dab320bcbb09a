#include "quenzil/exports/convert_to_unicode.h"

#include "quenzil/exports/convert_to_unicode_into.h"
#include "quenzil/exports/text_mode_converter.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/platform/diagnostics.h"
#include "quenzil/platform/output_file.h"
#include "quenzil/platform/raw_file.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr char kCantOpenAnsi[] = "Can`t open ANSI file";
constexpr char kCantCreateUnicode[] = "Can`t create Unicode file";
constexpr char kCantReadAnsi[] = "Can`t read ANSI file";
constexpr char kCantWriteUnicode[] = "Can`t write Unicode file";

// Owns a raw file; Close reports whether closing succeeded.
class RawFileOwner {
public:
    explicit RawFileOwner(quenzil::platform::RawFile file) : _file(file) {}
    ~RawFileOwner() { Close(); }
    RawFileOwner(const RawFileOwner&) = delete;
    RawFileOwner& operator=(const RawFileOwner&) = delete;

    bool IsOpen() const { return _file != quenzil::platform::kInvalidRawFile; }
    quenzil::platform::RawFile get() const { return _file; }
    bool Close() {
        quenzil::platform::RawFile file = _file;
        _file = quenzil::platform::kInvalidRawFile;
        return quenzil::platform::CloseRaw(file);
    }

private:
    quenzil::platform::RawFile _file;
};

// Writes UTF-16 units as little-endian bytes.
bool WriteUtf16Le(quenzil::platform::OutputFile& output, std::u16string_view text) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return output.Write(bytes.data(), bytes.size());
#else
    return output.Write(text.data(), text.size() * sizeof(char16_t));
#endif
}

std::string_view PathText(const char* path) { return path != nullptr ? path : ""; }

// Shows the box while both files are still open, then closes the input and
// then the output (a temporary output is removed, its target left as it was).
bool Fail(const char* caption, const char* path, RawFileOwner& input, quenzil::platform::OutputFile& output) {
    quenzil::platform::ShowMessageBox(caption, PathText(path));
    input.Close();
    output.Abandon();
    return false;
}

}  // namespace

namespace quenzil {

bool ConvertToUnicodeInto(const char* ansiPath, const char* unicodePath,
                          const std::function<quenzil::platform::OutputFile()>& openOutput,
                          const std::function<quenzil::platform::OutputFile()>& openInPlace) {
    RawFileOwner input(quenzil::platform::OpenRawForRead(ansiPath));
    if (!input.IsOpen()) {
        quenzil::platform::ShowMessageBox(kCantOpenAnsi, PathText(ansiPath));
        return false;
    }
    // Writing over the input itself (also through a link) would destroy it.
    quenzil::platform::OutputFile output = openOutput();
    if (!output.IsOpen() || output.IsSameFileAs(quenzil::platform::MultiByteToWide(
                                quenzil::platform::kCodePageAnsi, PathText(ansiPath))))
        return Fail(kCantCreateUnicode, unicodePath, input, output);

    // The mark that a UTF-16 text-mode open puts into a new or empty file.
    if (!output.Write("\xFF\xFE", 2)) return Fail(kCantWriteUnicode, unicodePath, input, output);

    auto block = std::make_unique<char[]>(kConvertBlockSize);
    TextModeConverter converter(quenzil::platform::kCodePageAnsi);
    std::u16string text;
    for (;;) {
        int32_t got = quenzil::platform::ReadRaw(input.get(), block.get(), kConvertBlockSize);
        if (got < 0) return Fail(kCantReadAnsi, ansiPath, input, output);
        text.clear();
        if (got == 0) {
            converter.Finish(&text);
        } else {
            converter.Convert(std::string_view(block.get(), size_t(got)), &text);
        }
        if (!WriteUtf16Le(output, text)) return Fail(kCantWriteUnicode, unicodePath, input, output);
        if (got == 0) break;
    }

    input.Close();
    if (!output.Commit()) {
        if (output.LastFailure().atRename && openInPlace)
            return ConvertToUnicodeInto(ansiPath, unicodePath, openInPlace);
        quenzil::platform::ShowMessageBox(kCantWriteUnicode, PathText(unicodePath));
        return false;
    }
    return true;
}

}  // namespace quenzil

bool ConvertToUnicode(const char* ansiPath, const char* unicodePath) {
    using quenzil::platform::OutputFile;
    const std::u16string target = unicodePath != nullptr ? quenzil::platform::MultiByteToWide(
                                                               quenzil::platform::kCodePageAnsi, unicodePath)
                                                         : std::u16string();
    // A temporary file renamed over the target keeps the old target whole
    // until the new one is complete. Where the folder takes no new file, or
    // the rename is refused (on Windows: another process holds the target open
    // without delete sharing), an existing target is written in place instead.
    auto openInPlace = [&target] { return target.empty() ? OutputFile() : OutputFile::OpenInPlace(target); };
    return quenzil::ConvertToUnicodeInto(
        ansiPath, unicodePath,
        [&] {
            OutputFile output = target.empty() ? OutputFile() : OutputFile::Open(target);
            return output.IsOpen() ? std::move(output) : openInPlace();
        },
        openInPlace);
}
