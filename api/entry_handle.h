#pragma once
// One entry of a container open for reading, on a handle of its own: the
// whole entry, or a window of it (a blob value). A window is checked like the
// whole entry: once its last byte has been delivered, the rest of the entry
// is read, so the CRC-32 check runs.

#include "quenzil/archive/zip/zip_archive.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quenzil::api {

class EntryHandle {
public:
    // Opens entry name of the container at path. Throws quenzil::Error
    // (MSAXError::MFileOpenRead, MZipArchiveError::MFileNotFound).
    EntryHandle(const std::u16string& path, const std::string& name);
    // Limits the reads to size bytes from offset; throws quenzil::Error when
    // the entry ends before the window does.
    void SetWindow(uint64_t offset, uint64_t size);

    // Up to size bytes; 0 only at the end. Throws quenzil::Error naming the entry.
    std::size_t Read(void* buffer, std::size_t size);
    bool AtEnd() const { return _atEnd; }
    const std::string& Name() const { return _name; }

private:
    // Reads and drops count bytes; false when the entry ends first.
    bool _Skip(uint64_t count);
    std::size_t _ReadSome(void* buffer, std::size_t size);

    MZipArchive _archive{false};
    MZipFile _file;
    std::string _name;
    uint64_t _left = UINT64_MAX;  // bytes of the window not yet delivered
    bool _windowed = false;
    bool _atEnd = false;
};

}  // namespace quenzil::api
