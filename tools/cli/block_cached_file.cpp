/*
 * Serves a read-only archive stream from four cached 64 KiB blocks of the underlying default file
 * stream. Open wraps each opened stream in a heap object, which the table then passes around as
 * its stream pointer until Close deletes it. The table keeps a logical position of its own: Seek
 * only moves that position, Read copies from a cached block or has Load fill the least recently
 * used slot, and Load seeks the underlying stream only when that stream is not already at the
 * block's start. _filePosition tracks where the underlying stream is, and kUnknown forces the next
 * Load to seek.
 */
#include "tools/cli/block_cached_file.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace quenzil::cli {
namespace {

// A few cached 64 KiB blocks of the file: a walk of the container reads each
// entry's central and local header and the end record, three places at once,
// each a few bytes at a time.
class BlockCachedFile {
public:
    static zlib_filefunc_def Table() {
        // Value-initialized, so opaque and the write function stay null; no write is offered, and
        // Open takes read mode only.
        zlib_filefunc_def table{};
        table.zopen_file = Open;
        table.zread_file = Read;
        table.ztell_file = Tell;
        table.zseek_file = Seek;
        table.zclose_file = Close;
        table.zerror_file = Error;
        return table;
    }

private:
    static constexpr uint64_t kBlock = 65536;

    explicit BlockCachedFile(void* stream) : _stream(stream) { fill_default_filefunc(&_file); }

    static BlockCachedFile* Self(void* stream) { return static_cast<BlockCachedFile*>(stream); }

    static void* Open(void*, const char16_t* path, int mode) {
        if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
        zlib_filefunc_def file;
        fill_default_filefunc(&file);
        void* stream = file.zopen_file(file.opaque, path, mode);
        if (stream == nullptr) return nullptr;
        // The table's stream is an untyped pointer: Close deletes the object.
        BlockCachedFile* self = new (std::nothrow) BlockCachedFile(stream);
        // If the object cannot be allocated, the opened stream is closed and null is returned as a
        // failed open.
        if (self == nullptr) file.zclose_file(file.opaque, stream);
        return self;
    }

    static uint32_t Read(void*, void* stream, void* buffer, uint32_t size) {
        BlockCachedFile& self = *Self(stream);
        uint8_t* out = static_cast<uint8_t*>(buffer);
        uint32_t done = 0;
        // A request may span blocks: 10 bytes at 65530 take 6 bytes from one block and 4 from the
        // next.
        while (done < size) {
            Block* block = self.Find(self._position);
            if (block == nullptr) block = self.Load(self._position);
            // The bytes copied so far are returned, so a short count marks the end or an error.
            if (block == nullptr) break;  // end of the file, or a read error
            const uint64_t at = self._position - block->start;
            // The last block of the file may be shorter than 64 KiB, so each piece is also bounded
            // by the bytes the block holds after at.
            const uint32_t piece = uint32_t(std::min<uint64_t>(size - done, block->bytes.size() - at));
            std::copy_n(block->bytes.data() + at, piece, out + done);
            done += piece;
            self._position += piece;
        }
        return done;
    }

    static int64_t Tell(void*, void* stream) { return int64_t(Self(stream)->_position); }

    static int64_t Seek(void*, void* stream, int64_t offset, int origin) {
        BlockCachedFile& self = *Self(stream);
        int64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
            base = int64_t(self._position);
        } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
            // The file size comes from moving the underlying stream to its end, so _filePosition
            // is updated to match, or set to kUnknown when the tell fails.
            if (self._file.zseek_file(self._file.opaque, self._stream, 0, ZLIB_FILEFUNC_SEEK_END) != 0)
                return -1;
            base = self._file.ztell_file(self._file.opaque, self._stream);
            self._filePosition = base < 0 ? kUnknown : uint64_t(base);
            if (base < 0) return -1;
        } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
            return -1;
        }
        // A result before byte 0 is refused; a position past the end is accepted, and reads there
        // return 0.
        if (offset < -base) return -1;
        self._position = uint64_t(base + offset);
        return 0;
    }

    static int Close(void*, void* stream) {
        BlockCachedFile* self = Self(stream);
        const int result = self->_file.zclose_file(self->_file.opaque, self->_stream);
        // The object is the stream, so it is deleted even when the underlying close reports an
        // error.
        delete self;
        return result;
    }

    static int Error(void*, void* stream) {
        BlockCachedFile& self = *Self(stream);
        return self._file.zerror_file(self._file.opaque, self._stream);
    }

    struct Block {
        uint64_t start = 0;
        std::vector<uint8_t> bytes;  // empty: not loaded
        uint64_t lastUse = 0;
    };

    // The cached block that holds the byte at position, or null.
    Block* Find(uint64_t position) {
        for (Block& block : _blocks) {
            // An empty slot holds no bytes and never matches, so unloaded slots are skipped.
            if (position >= block.start && position - block.start < block.bytes.size()) {
                // Each hit takes a new, higher use count, which keeps recently read blocks from
                // being evicted.
                block.lastUse = ++_uses;
                return &block;
            }
        }
        return nullptr;
    }

    // Reads the block holding position into the least recently used slot;
    // null when nothing can be read there.
    Block* Load(uint64_t position) {
        Block* slot = &_blocks[0];
        // Unloaded slots still have lastUse 0 and are taken first; ties go to the earliest slot.
        for (Block& block : _blocks)
            if (block.lastUse < slot->lastUse) slot = &block;
        // Blocks start at multiples of 64 KiB: position 70000 loads the block at 65536.
        const uint64_t start = position - position % kBlock;
        // Cleared first, so a failed seek leaves the slot empty and Find does not match stale
        // bytes.
        slot->bytes.clear();
        // Sequential loads skip the seek, since the underlying stream already sits at the next
        // block's start.
        if (start != _filePosition &&
            _file.zseek_file(_file.opaque, _stream, int64_t(start), ZLIB_FILEFUNC_SEEK_SET) != 0) {
            _filePosition = kUnknown;
            return nullptr;
        }
        slot->bytes.resize(kBlock);
        const uint32_t got = _file.zread_file(_file.opaque, _stream, slot->bytes.data(), uint32_t(kBlock));
        slot->bytes.resize(got);
        slot->start = start;
        slot->lastUse = ++_uses;
        _filePosition = start + got;
        // Null when the position is at or past the last byte read, as at the end of the file; the
        // slot keeps whatever was read.
        return got > position - start ? slot : nullptr;
    }

    // Marks the underlying position as unknown; no block starts there, so the next Load always
    // seeks.
    static constexpr uint64_t kUnknown = ~uint64_t(0);
    zlib_filefunc_def _file;
    void* _stream;
    Block _blocks[4];
    uint64_t _uses = 0;
    uint64_t _position = 0;
    // 0 matches a freshly opened underlying stream, so the first Load needs no seek.
    uint64_t _filePosition = 0;
};

}  // namespace

zlib_filefunc_def BlockCachedFileFunctions() { return BlockCachedFile::Table(); }

}  // namespace quenzil::cli
