#pragma once
// Entries of a project file's container read as their stored bytes (inflated,
// never deciphered) through the record layer, for `cat` and `unpack`.

#include "quenzil/platform/output_file.h"

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct unz_archive;

namespace quenzil::cli {

// A container open for reading entry by entry.
class EntryReader {
public:
    // Throws MSAXError::MFileOpenRead (path) when it is not a readable container.
    explicit EntryReader(const std::u16string& path);
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // Every entry name in directory order, as stored (NUL bytes included).
    // Throws InputError when the directory breaks off.
    std::vector<std::string> Names();
    // Makes the index-th entry of Names() current; false when there is none.
    // Selecting the entries in directory order walks the directory once.
    bool Select(size_t index);
    // Writes the current entry's bytes into output (not committed). Throws
    // InputError naming the entry when its data are damaged, shorter than
    // recorded or fail the CRC check, and outputArg when a write fails.
    void CopyTo(quenzil::platform::OutputFile& output, const std::string& outputArg);

private:
    unz_archive* _archive;
    size_t _current = SIZE_MAX;  // the entry Select made current, when known
    std::vector<char> _buffer;   // one block of an entry's bytes
};

// Why the record layer could not deliver an entry's bytes, for its result
// code (UNZ_CRCERROR: "CRC-32 differs from the recorded one").
std::string EntryReadFailure(int code);

// The index of the entry named name: an exact match first, else the first
// one equal without regard to ASCII case (as the library's lookups compare);
// names.size() when none.
size_t FindEntry(const std::vector<std::string>& names, const std::string& name);

}  // namespace quenzil::cli
