/*
 * Wraps one file behind its file-function table and remembers the position, so a read at the
 * remembered spot skips the seek slot. A failed read, write, seek or tell, and Size itself, mark
 * the position unknown, which makes the next ReadAt seek.
 */
#include "quenzil/archive/zip/zip_stream.h"

#include <algorithm>
#include <limits>

namespace quenzil::zip {

bool ZipStream::ReadAt(uint64_t position, void* buffer, uint32_t size) {
    if (position != _position && !SeekTo(position)) return false;
    uint32_t got = _functions.zread_file(_functions.opaque, _stream, buffer, size);
    if (got != size) {
        // After a short read the stream's real position cannot be known, so the next read must
        // seek.
        _position = kUnknown;
        return false;
    }
    _position += size;
    return true;
}

bool ZipStream::Write(const void* buffer, size_t size) {
    auto* bytes = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        // Pieces of at most 1 GiB keep each slot call within its 32-bit size argument.
        uint32_t piece = uint32_t(std::min<size_t>(size, 1u << 30));
        uint32_t put = _functions.zwrite_file(_functions.opaque, _stream, bytes, piece);
        if (put != piece) {
            _position = kUnknown;
            return false;
        }
        if (_position != kUnknown) _position += piece;
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool ZipStream::SeekTo(uint64_t position) {
    // Positions above INT64_MAX cannot be passed through the seek slot's signed offset.
    if (position > uint64_t(std::numeric_limits<int64_t>::max())) return false;
    if (_functions.zseek_file(_functions.opaque, _stream, int64_t(position), ZLIB_FILEFUNC_SEEK_SET) != 0) {
        _position = kUnknown;
        return false;
    }
    _position = position;
    return true;
}

bool ZipStream::Size(uint64_t* size) {
    _position = kUnknown;
    if (_functions.zseek_file(_functions.opaque, _stream, 0, ZLIB_FILEFUNC_SEEK_END) != 0) return false;
    return Tell(size);
}

bool ZipStream::Tell(uint64_t* position) {
    int64_t at = _functions.ztell_file(_functions.opaque, _stream);
    if (at < 0) {
        _position = kUnknown;
        return false;
    }
    _position = uint64_t(at);
    *position = _position;
    return true;
}

int ZipStream::Close() {
    if (_stream == nullptr) return 0;
    // The error slot is asked before closing, so a stream error yields -1 even when the close
    // itself succeeds.
    bool failed = _functions.zerror_file(_functions.opaque, _stream) != 0;
    failed |= _functions.zclose_file(_functions.opaque, _stream) != 0;
    _stream = nullptr;
    return failed ? UNZ_ERRNO : UNZ_OK;
}

zlib_filefunc_def ResolveFileFunctions(const zlib_filefunc_def* functions) {
    if (functions != nullptr) return *functions;
    zlib_filefunc_def table;
    fill_default_filefunc(&table);
    return table;
}

}  // namespace quenzil::zip
