#pragma once
// Text and file helpers of the tool: command-line arguments arrive in the ANSI
// code page (UTF-8 unless changed), output is written as UTF-8.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace qcli {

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

// Reads a whole file named by a command-line argument. Throws InputError when
// it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

// A failure of the tool's own input handling (a file that cannot be read, a
// header that names an unknown blob); reported with exit status 1.
struct InputError {
    std::string message;
};

// Writes bytes to a stream; false on a short write.
bool WriteAll(std::FILE* stream, std::string_view bytes);

}  // namespace qcli
