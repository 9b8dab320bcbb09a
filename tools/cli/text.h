#pragma once
// Text and file helpers of the tool: command-line arguments arrive in the ANSI
// code page (UTF-8 unless changed), output is written as UTF-8.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quenzil::cli {

// UTF-16 text as UTF-8 for the terminal.
std::string Utf8(std::u16string_view text);

// A command-line argument (path or name) as UTF-16, read in the ANSI code page.
std::u16string WidenArg(std::string_view arg);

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

// A command-line argument shown as UTF-8 with Shown.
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

// Writes bytes to a stream; false on a short write.
bool WriteAll(std::FILE* stream, std::string_view bytes);

}  // namespace quenzil::cli
