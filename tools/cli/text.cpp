#include "tools/cli/text.h"

#include "platform/code_page.h"
#include "platform/file_io.h"

#include <memory>

namespace qcli {

std::string Utf8(std::u16string_view text) {
    return platform::WideToMultiByte(platform::kCodePageUtf8, text);
}

std::u16string WidenArg(std::string_view arg) {
    return platform::MultiByteToWide(platform::kCodePageAnsi, arg);
}

InputFile OpenInputFile(const std::string& path) {
    InputFile file(platform::OpenStream(WidenArg(path), "rb"));
    if (!file) throw InputError{"cannot open '" + path + "' for reading"};
    return file;
}

size_t ReadSome(const InputFile& file, const std::string& path, char* buffer, size_t size) {
    const size_t got = std::fread(buffer, 1, size, file.get());
    if (got < size && std::ferror(file.get())) throw InputError{"cannot read '" + path + "'"};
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

bool WriteAll(std::FILE* stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace qcli
