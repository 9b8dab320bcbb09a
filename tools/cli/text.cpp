/*
 * Holds the command line's text and I/O helpers. They convert arguments between the ANSI code
 * page, UTF-16 and UTF-8, turn paths into the form the platform layer opens, and escape text for
 * display. They also read input files, raising InputError on failure, and write to standard
 * output. After the first failed write or flush, further standard-output writes are skipped; that
 * failure stays recorded until TakeStandardOutputFailure reports and clears it.
 */
#include "tools/cli/text.h"

#include "quenzil/platform/code_page.h"
#include "quenzil/platform/file_io.h"
#include "quenzil/platform/file_problem.h"
#include "quenzil/platform/native_path.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

namespace quenzil::cli {

std::string Utf8(std::u16string_view text) {
    return quenzil::platform::WideToMultiByte(quenzil::platform::kCodePageUtf8, text);
}

std::u16string WidenArg(std::string_view arg) {
    return quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageAnsi, arg);
}

namespace {

// Whether path arguments are bytes the platform's path layer passes through:
// arguments arrive in UTF-8, the spelling of POSIX paths.
bool ArgsAreNativePaths() {
    return quenzil::platform::ResolveCodePage(quenzil::platform::kCodePageAnsi) ==
           quenzil::platform::kCodePageUtf8;
}

}  // namespace

std::u16string PathArg(std::string_view arg) {
    // With UTF-8 arguments the platform's WidePath converts the bytes; otherwise they are decoded
    // from the ANSI code page.
    return ArgsAreNativePaths() ? quenzil::platform::WidePath(arg) : WidenArg(arg);
}

void RequireAnsiPath(const std::string& arg) {
    using quenzil::platform::kCodePageAnsi;
    // If a round trip from ANSI to UTF-16 and back changes the bytes, some of them are not text in
    // that code page.
    if (quenzil::platform::WideToMultiByte(kCodePageAnsi, WidenArg(arg)) != arg)
        throw InputError{
            "cannot be named through the library's narrow-path call: it holds bytes that are "
            "not text in the ANSI code page",
            arg};
}

std::string Shown(std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(utf8[i]);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // C1 controls, which some terminals obey as escapes.
            const unsigned char control = static_cast<unsigned char>(utf8[++i]);
            out += "\\u00";
            out += kHex[control >> 4];
            out += kHex[control & 15];
        } else {
            out += char(byte);
        }
    }
    return out;
}

std::string ShownArg(std::string_view arg) {
    if (!ArgsAreNativePaths()) return Shown(Utf8(WidenArg(arg)));
    static const char kHex[] = "0123456789abcdef";
    const std::u16string wide = quenzil::platform::WidePath(arg);
    std::string out;
    size_t runStart = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        // Only a byte that is no UTF-8 character comes out as a lone U+DC80..U+DCFF.
        if (wide[i] < 0xDC80 || wide[i] > 0xDCFF || (i > 0 && wide[i - 1] >= 0xD800 && wide[i - 1] <= 0xDBFF))
            continue;
        out += Shown(Utf8(std::u16string_view(wide).substr(runStart, i - runStart)));
        // The raw byte sits in the low eight bits, so U+DCFF is written as \xff. The text before
        // it has already been written as escaped UTF-8.
        const unsigned byte = wide[i] - 0xDC00;
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
        runStart = i + 1;
    }
    return out + Shown(Utf8(std::u16string_view(wide).substr(runStart)));
}

InputFile OpenInputFile(const std::string& path) {
    InputFile file(quenzil::platform::OpenStream(PathArg(path), "rb"));
    if (!file) {
        const std::string reason = quenzil::platform::ReadProblem(PathArg(path));
        throw InputError{"cannot open" + (reason.empty() ? std::string() : ": " + reason), path};
    }
    return file;
}

size_t ReadSome(const InputFile& file, const std::string& path, char* buffer, size_t size) {
    const size_t got = std::fread(buffer, 1, size, file.get());
    // A short read is the end of the file unless the stream's error flag is set.
    if (got < size && std::ferror(file.get())) throw InputError{"cannot read it", path};
    return got;
}

std::string ReadWholeFile(const std::string& path) {
    const InputFile file = OpenInputFile(path);
    std::string bytes;
    char buffer[64 * 1024];
    size_t got;
    while ((got = ReadSome(file, path, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    return bytes;
}

namespace {
bool g_standardOutputFailed = false;  // a write or flush of standard output failed
int g_standardOutputError = 0;        // errno of the first such failure, 0 when the system gave none

void StandardOutputFailed() {
    if (g_standardOutputFailed) return;
    g_standardOutputFailed = true;
    g_standardOutputError = errno;
}
}  // namespace

void PrintText(std::string_view bytes) {
    if (g_standardOutputFailed) return;
    // errno is cleared first, so a failure the system gives no errno for is recorded as 0, which
    // TakeStandardOutputFailure turns into an empty reason.
    errno = 0;
    if (quenzil::platform::WriteStream(stdout, bytes.data(), bytes.size()) != bytes.size())
        StandardOutputFailed();
}

void Print(const char* format, ...) {
    char small[512];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // vsnprintf uses up a va_list, so a copy is kept for the second pass in case the text does not
    // fit.
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // Text of up to 511 bytes is printed from the stack buffer. Longer text is formatted again
    // into a string of its exact length plus the terminator, which is then dropped. A negative
    // length prints nothing.
    if (length >= 0 && size_t(length) < sizeof small) {
        PrintText(std::string_view(small, size_t(length)));
    } else if (length >= 0) {
        std::string text(size_t(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
        PrintText(text);
    }
    va_end(again);
}

bool FlushStandardOutput() {
    if (g_standardOutputFailed) return false;
    const bool flushed = quenzil::platform::FlushStream(stdout);
    if (!flushed) StandardOutputFailed();
    return flushed;
}

std::string TakeStandardOutputFailure() {
    const int error = g_standardOutputError;
    // Clearing the flag lets later output be tried again.
    g_standardOutputFailed = false;
    g_standardOutputError = 0;
    return error == 0 ? std::string() : std::strerror(error);
}

std::filesystem::path FileSystemPath(const std::u16string& path) {
    try {
        return std::filesystem::path(path);
    } catch (const std::exception&) {
        // If building the path from UTF-16 throws, the platform's native spelling of the path is
        // used instead.
        return std::filesystem::path(quenzil::platform::NativePath(path));
    }
}

}  // namespace quenzil::cli
