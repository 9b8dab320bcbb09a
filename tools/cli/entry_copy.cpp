/*
 * Reads the entries of a container through the record layer for cat and unpack. EntryReader owns
 * one open archive for its whole lifetime. Names lists the directory, Select moves the record
 * layer's current entry to an index, and CopyTo streams that entry's inflated bytes into an output
 * file in fixed blocks, checking the length and the result of closing the entry. _current
 * remembers which entry is current so that Select can step forward instead of rewinding; any other
 * walk through the directory makes it unknown. FindEntry turns a requested name into an index in
 * the list Names returns.
 */
#include "tools/cli/entry_copy.h"

#include "quenzil/archive/zip/zip_name_index.h"
#include "quenzil/archive/zip/zip_name_fold.h"
#include "tools/cli/container_listing.h"
#include "quenzil/archive/zip/zip_records.h"
#include "quenzil/errors/sax_error.h"
#include "tools/cli/output_target.h"
#include "tools/cli/text.h"

namespace quenzil::cli {
namespace {

// Each read asks for up to 256 KiB; the same buffer is reused for every entry.
constexpr uint32_t kBlock = 256 * 1024;

}  // namespace

EntryReader::EntryReader(const std::u16string& path) : _archive(unzOpen(path)) {
    // A failed open throws, so every other member can rely on _archive being open.
    if (_archive == nullptr) throw MSAXError::MFileOpenRead(path);
}

EntryReader::~EntryReader() { unzClose(_archive); }

std::vector<std::string> EntryReader::Names() {
    std::vector<std::string> names;
    // The walk below moves the record layer's position. Marking _current as unknown makes the next
    // Select rewind to the first entry.
    _current = SIZE_MAX;  // the walk moves the current entry
    int result = unzGoToFirstFile(_archive);
    while (result == UNZ_OK) {
        std::string name;
        if (!quenzil::zip::CurrentEntryName(_archive, &name)) {
            result = UNZ_BADZIPFILE;
            break;
        }
        names.push_back(std::move(name));
        result = unzGoToNextFile(_archive);
    }
    // Only the normal end of the list is accepted; a name that cannot be read also ends here as a
    // break-off.
    if (result != UNZ_END_OF_LIST_OF_FILE) throw InputError{BreakOffText(names.size())};
    return names;
}

// Steps forward from the current entry when it can, and otherwise rewinds. For example, with
// _current at 2, index 5 takes three steps, while index 1 rewinds and then takes one step. After
// any failure _current is unknown.
bool EntryReader::Select(size_t index) {
    if (index == _current) return true;
    size_t at = 0;
    if (_current != SIZE_MAX && index > _current) {
        at = _current;
    } else if (unzGoToFirstFile(_archive) != UNZ_OK) {
        _current = SIZE_MAX;
        return false;
    }
    for (; at < index; ++at) {
        if (unzGoToNextFile(_archive) != UNZ_OK) {
            _current = SIZE_MAX;
            return false;
        }
    }
    _current = index;
    return true;
}

// UNZ_CRCERROR and UNZ_ERRNO get words; any other code is shown only by its number.
std::string EntryReadFailure(int code) {
    switch (code) {
        case UNZ_CRCERROR:
            return "CRC-32 differs from the recorded one";
        case UNZ_ERRNO:
            return "cannot be read from the file";
        default:
            return "damaged data (code " + std::to_string(code) + ")";
    }
}

void EntryReader::CopyTo(quenzil::platform::OutputFile& output, const std::string& outputArg) {
    unz_file_info info{};
    std::string name;
    // The info call passes no name buffer. The name comes from CurrentEntryName, which keeps NUL
    // bytes, so the entry is shown as stored.
    if (unzGetCurrentFileInfo(_archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        !quenzil::zip::CurrentEntryName(_archive, &name))
        throw InputError{"the container's directory cannot be read"};
    const std::string shown = "entry '" + ShownArg(name) + "'";
    const int opened = unzOpenCurrentFile(_archive);
    if (opened != UNZ_OK)
        throw InputError{shown + ": cannot be opened (record layer error " + std::to_string(opened) + ")"};
    _buffer.resize(kBlock);
    uint64_t delivered = 0;
    for (;;) {
        const int got = unzReadCurrentFile(_archive, _buffer.data(), kBlock);
        // A negative result is an error. The entry is closed before throwing, as it is on every
        // other failure path below.
        if (got < 0) {
            unzCloseCurrentFile(_archive);
            throw InputError{shown + ": " + EntryReadFailure(got)};
        }
        if (got == 0) break;
        delivered += uint64_t(got);
        if (!output.Write(_buffer.data(), size_t(got))) {
            unzCloseCurrentFile(_archive);
            throw WriteError(output, outputArg);
        }
    }
    // A stream that ends early must not pass for the whole entry, and bytes
    // that do not match the recorded CRC are not the entry's bytes.
    if (delivered != info.uncompressed_size) {
        unzCloseCurrentFile(_archive);
        throw InputError{shown + ": shorter than recorded (" + std::to_string(delivered) + " of " +
                         std::to_string(info.uncompressed_size) + " bytes)"};
    }
    // Closing can also report a failure after every byte has arrived. EntryReadFailure turns that
    // result code into text, for example a CRC mismatch.
    const int closed = unzCloseCurrentFile(_archive);
    if (closed != UNZ_OK) throw InputError{shown + ": " + EntryReadFailure(closed)};
}

// The exact pass runs over all names first, so an exact match wins even over an earlier folded
// one. With names {"A.xml", "a.xml"} and name "a.xml" the result is 1.
size_t FindEntry(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    for (size_t i = 0; i < names.size(); ++i)
        if (quenzil::zip::FoldedNamesEqual(names[i], name)) return i;
    return names.size();
}

}  // namespace quenzil::cli
