#pragma once
// Text and file helpers of the tool: command-line arguments arrive in the ANSI
// code page (UTF-8 unless changed), output is written as UTF-8.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quenzil::cli {

// UTF-16 text as UTF-8 for the terminal.
std::string Utf8(std::u16string_view text);

// A command-line argument (a name) as UTF-16, read in the ANSI code page.
std::u16string WidenArg(std::string_view arg);

// A command-line path as the library's UTF-16 path for the very same file: a
// POSIX path is bytes, and bytes that are not UTF-8 are carried unchanged
// (platform/native_path.h) rather than read as U+FFFD, which names another file.
std::u16string PathArg(std::string_view arg);

// The path for std::filesystem. Where the standard library cannot convert it
// (a POSIX name holding bytes that are not UTF-8), its bytes name the file.
std::filesystem::path FileSystemPath(const std::u16string& path);

// Throws InputError (naming arg) unless the ANSI code page spells the path
// arg byte for byte, for the library's calls that take narrow ANSI paths;
// what must not happen is that such a call opens a file of another name.
void RequireAnsiPath(const std::string& arg);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file named by a command-line argument for reading. Throws
// InputError "cannot open 'PATH' for reading" when it cannot.
InputFile OpenInputFile(const std::string& path);

// Reads up to size bytes; throws InputError "cannot read 'PATH'" on an error.
size_t ReadSome(const InputFile& file, const std::string& path, char* buffer, size_t size);
// A name that comes from a file or the command line (a path, an entry name),
// in UTF-8, made safe to print on a terminal line: control characters (C0,
// DEL, C1) become \n, \r, \t or \xHH / \u00HH, so no name can move the
// cursor, send terminal escapes or start a line of its own.
std::string Shown(std::string_view utf8);

// A command-line argument shown as UTF-8 with Shown; on POSIX a byte that is
// not part of a UTF-8 character is shown as \xHH.
std::string ShownArg(std::string_view arg);

// Reads a whole file named by a command-line argument. Throws InputError when
// it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

// A failure of the tool's own input handling (a file that cannot be read, a
// header that names an unknown blob); reported with exit status 1.
struct InputError {
    explicit InputError(std::string text, std::string concerning = {}, std::string errorType = {})
        : message(std::move(text)), file(std::move(concerning)), type(std::move(errorType)) {}
    std::string message;
    std::string file;  // the file concerned, shown before the message when set
    std::string type;  // the library's error type this stands for, ending the line as "[TYPE]"; may be empty
};

// Writes bytes to standard output, as every print of the tool does: by the
// platform's stream write, which retries interrupted and short writes. After
// a failure nothing more is written, and FlushStandardOutput reports it.
void PrintText(std::string_view bytes);
// Formats as printf does and prints the result by PrintText.
#if defined(__GNUC__) && !defined(_WIN32)
[[gnu::format(printf, 1, 2)]]
#endif
void Print(const char* format, ...);

// Flushes standard output; false once any write to it has failed. The system's
// reason for the first failure is kept, since a later flush finds nothing left
// to write and no reason to give.
bool FlushStandardOutput();
// That reason ("No space left on device"); empty when none was seen. The
// failure is forgotten, for a next command line in the same process.
std::string TakeStandardOutputFailure();

}  // namespace quenzil::cli
