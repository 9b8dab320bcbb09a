/*
 * Reads one container entry through a private archive handle, either whole or limited to a window
 * of offset and size. SetWindow skips to the offset, and Read then counts down the bytes left.
 * Once a window's last byte has been delivered, the remainder of the entry is drained so the
 * archive's end-of-entry checks still run. Any failure marks the handle as ended and is reported
 * as a quenzil::Error naming the entry.
 */
#include "quenzil/api/entry_handle.h"

#include "quenzil/api/error_translation.h"
#include "quenzil/errors/sax_error.h"

#include <algorithm>
#include <vector>

namespace quenzil::api {

namespace {
// The most one read asks of the container.
constexpr std::size_t kMaxRead = std::size_t{1} << 30;
}  // namespace

EntryHandle::EntryHandle(const std::u16string& path, const std::string& name) : _name(name) {
    try {
        if (!_archive.Open(path)) throw MSAXError::MFileOpenRead(path);
        _file = _archive.OpenFile(name);
    } catch (...) {
        RethrowAsError(name);
    }
}

std::size_t EntryHandle::_ReadSome(void* buffer, std::size_t size) {
    try {
        return static_cast<std::size_t>(
            _archive.ReadFile(_file, buffer, static_cast<uint32_t>(std::min(size, kMaxRead))));
    } catch (...) {
        // After a failed read the handle reports the end, so AtEnd is true once an error has
        // surfaced.
        _atEnd = true;
        RethrowAsError(_name);
    }
}

bool EntryHandle::_Skip(uint64_t count) {
    // Skipped bytes go through a 64 KiB scratch buffer, so skipping costs reads but no memory that
    // grows with the offset.
    std::vector<char> scratch(65536);
    while (count > 0) {
        const std::size_t got = _ReadSome(scratch.data(), std::min<uint64_t>(count, scratch.size()));
        if (got == 0) return false;
        count -= got;
    }
    return true;
}

void EntryHandle::SetWindow(uint64_t offset, uint64_t size) {
    // _left is set before skipping, and Read then limits each request to it.
    _windowed = true;
    _left = size;
    if (!_Skip(offset)) {
        _atEnd = true;
        ThrowError("quenzil::BlobOutOfRange", "the blob value lies outside its entry", _name);
    }
}

std::size_t EntryHandle::Read(void* buffer, std::size_t size) {
    if (_atEnd || size == 0) return 0;
    // Outside a window _left starts at UINT64_MAX, so the min leaves size unchanged.
    const std::size_t got = _ReadSome(buffer, static_cast<std::size_t>(std::min<uint64_t>(size, _left)));
    _left -= got;
    // A window that still owes bytes when the entry runs dry lies past the entry's end. For
    // example, offset 90 and size 20 on a 100-byte entry fail after 10 bytes.
    if (_windowed && _left > 0 && got == 0) {
        _atEnd = true;
        ThrowError("quenzil::BlobOutOfRange", "the blob value lies outside its entry", _name);
    }
    if (got == 0 || (_windowed && _left == 0)) {
        // A window's end: the rest of the entry is read for the CRC check.
        if (_windowed) _Skip(UINT64_MAX);
        _atEnd = true;
    }
    return got;
}

}  // namespace quenzil::api
