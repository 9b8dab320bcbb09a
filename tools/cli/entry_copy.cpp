#include "tools/cli/entry_copy.h"

#include "tools/cli/container_listing.h"

#include "quenzil/archive/zip_records.h"
#include "quenzil/errors/sax_error.h"
#include "tools/cli/output_target.h"
#include "tools/cli/text.h"

namespace quenzil::cli {
namespace {

constexpr uint32_t kBlock = 256 * 1024;

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

EntryReader::EntryReader(const std::u16string& path) : _archive(unzOpen(path)) {
    if (_archive == nullptr) throw MSAXError::MFileOpenRead(path);
}

EntryReader::~EntryReader() { unzClose(_archive); }

std::vector<std::string> EntryReader::Names() {
    std::vector<std::string> names;
    int result = unzGoToFirstFile(_archive);
    while (result == UNZ_OK) {
        unz_file_info info{};
        std::string name(0xFFFF + 1, '\0');  // names are at most 0xFFFF bytes
        if (unzGetCurrentFileInfo(_archive, &info, name.data(), uint32_t(name.size()), nullptr, 0, nullptr,
                                  0) != UNZ_OK) {
            result = UNZ_BADZIPFILE;
            break;
        }
        name.resize(info.size_filename);
        names.push_back(name);
        result = unzGoToNextFile(_archive);
    }
    if (result != UNZ_END_OF_LIST_OF_FILE) throw InputError{BreakOffText(names.size())};
    return names;
}

bool EntryReader::Select(size_t index) {
    if (unzGoToFirstFile(_archive) != UNZ_OK) return false;
    for (size_t i = 0; i < index; ++i)
        if (unzGoToNextFile(_archive) != UNZ_OK) return false;
    return true;
}

void EntryReader::CopyTo(quenzil::platform::OutputFile& output, const std::string& outputArg) {
    unz_file_info info{};
    std::string name(0xFFFF + 1, '\0');
    if (unzGetCurrentFileInfo(_archive, &info, name.data(), uint32_t(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        throw InputError{"the container's directory cannot be read"};
    name.resize(info.size_filename);
    const std::string shown = "entry '" + name + "'";
    const int opened = unzOpenCurrentFile(_archive);
    if (opened != UNZ_OK)
        throw InputError{shown + " cannot be opened (record layer error " + std::to_string(opened) + ")"};
    std::string buffer(kBlock, '\0');
    uint64_t delivered = 0;
    for (;;) {
        const int got = unzReadCurrentFile(_archive, buffer.data(), kBlock);
        if (got < 0) {
            unzCloseCurrentFile(_archive);
            throw InputError{shown + " is damaged (record layer error " + std::to_string(got) + ")"};
        }
        if (got == 0) break;
        delivered += uint64_t(got);
        if (!output.Write(buffer.data(), size_t(got))) {
            unzCloseCurrentFile(_archive);
            throw WriteError(output, outputArg);
        }
    }
    // A stream that ends early must not pass for the whole entry, and bytes
    // that do not match the recorded CRC are not the entry's bytes.
    if (delivered != info.uncompressed_size) {
        unzCloseCurrentFile(_archive);
        throw InputError{shown + " is damaged: " + std::to_string(delivered) + " of " +
                         std::to_string(info.uncompressed_size) + " bytes"};
    }
    if (unzCloseCurrentFile(_archive) == UNZ_CRCERROR) throw InputError{shown + " fails its CRC check"};
}

size_t FindEntry(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    for (size_t i = 0; i < names.size(); ++i)
        if (EqualIgnoringAsciiCase(names[i], name)) return i;
    return names.size();
}

}  // namespace quenzil::cli
