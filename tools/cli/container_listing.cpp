#include "tools/cli/container_listing.h"

#include "quenzil/archive/zip_records.h"
#include "quenzil/errors/sax_error.h"
#include "tools/cli/text.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace quenzil::cli {
namespace {

// Read-only file functions that serve the record layer's small reads from a
// few cached 64 KiB blocks of the file. The listing reads each entry's central
// and local header and the end record: three places at once, each read a few
// bytes, that would otherwise cost a seek and a read of the file each.
class BlockCachedFile {
public:
    static zlib_filefunc_def Table() {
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
        if (self == nullptr) file.zclose_file(file.opaque, stream);
        return self;
    }

    static uint32_t Read(void*, void* stream, void* buffer, uint32_t size) {
        BlockCachedFile& self = *Self(stream);
        uint8_t* out = static_cast<uint8_t*>(buffer);
        uint32_t done = 0;
        while (done < size) {
            Block* block = self.Find(self._position);
            if (block == nullptr) block = self.Load(self._position);
            if (block == nullptr) break;  // end of the file, or a read error
            const uint64_t at = self._position - block->start;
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
            if (self._file.zseek_file(self._file.opaque, self._stream, 0, ZLIB_FILEFUNC_SEEK_END) != 0)
                return -1;
            base = self._file.ztell_file(self._file.opaque, self._stream);
            self._filePosition = base < 0 ? kUnknown : uint64_t(base);
            if (base < 0) return -1;
        } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
            return -1;
        }
        if (offset < -base) return -1;
        self._position = uint64_t(base + offset);
        return 0;
    }

    static int Close(void*, void* stream) {
        BlockCachedFile* self = Self(stream);
        const int result = self->_file.zclose_file(self->_file.opaque, self->_stream);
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
            if (position >= block.start && position - block.start < block.bytes.size()) {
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
        for (Block& block : _blocks)
            if (block.lastUse < slot->lastUse) slot = &block;
        const uint64_t start = position - position % kBlock;
        slot->bytes.clear();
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
        return got > position - start ? slot : nullptr;
    }

    static constexpr uint64_t kUnknown = ~uint64_t(0);
    zlib_filefunc_def _file;
    void* _stream;
    Block _blocks[4];
    uint64_t _uses = 0;
    uint64_t _position = 0;
    uint64_t _filePosition = 0;
};

struct ArchiveCloser {
    void operator()(unz_archive* archive) const { unzClose(archive); }
};
using OpenArchive = std::unique_ptr<unz_archive, ArchiveCloser>;

}  // namespace

std::string BreakOffText(size_t entriesRead) {
    return "the container's directory breaks off after " + std::to_string(entriesRead) +
           (entriesRead == 1 ? " entry" : " entries");
}

bool EntryOpens(const std::u16string& path, const EntryListing& wanted) {
    OpenArchive archive(unzOpen(path));
    if (!archive) return false;
    std::vector<char> name(0xFFFF + 1);
    for (int walk = unzGoToFirstFile(archive.get()); walk == UNZ_OK; walk = unzGoToNextFile(archive.get())) {
        unz_file_info info{};
        if (unzGetCurrentFileInfo(archive.get(), &info, name.data(), uint32_t(name.size()), nullptr, 0,
                                  nullptr, 0) != UNZ_OK)
            return false;
        if (std::string(name.data(), std::min<size_t>(info.size_filename, name.size())) != wanted.name)
            continue;
        const bool opened = unzOpenCurrentFile(archive.get()) == UNZ_OK;
        if (opened) unzCloseCurrentFile(archive.get());
        return opened;
    }
    return false;
}

ContainerListing ListContainer(const std::u16string& path) {
    const zlib_filefunc_def cached = BlockCachedFile::Table();
    OpenArchive archive(unzOpen2(path, &cached));
    if (!archive) throw MSAXError::MFileOpenRead(path);

    ContainerListing listing;
    // Names are at most 0xFFFF bytes; one buffer serves every entry.
    std::vector<char> buffer(0xFFFF + 1);
    int result = unzGoToFirstFile(archive.get());
    while (result == UNZ_OK) {
        unz_file_info info{};
        if (unzGetCurrentFileInfo(archive.get(), &info, buffer.data(), uint32_t(buffer.size()), nullptr, 0,
                                  nullptr, 0) != UNZ_OK) {
            result = UNZ_BADZIPFILE;
            break;
        }
        const std::string name(buffer.data(), std::min<std::size_t>(info.size_filename, buffer.size()));

        EntryListing entry;
        entry.name = name;
        entry.method = info.compression_method;
        entry.compressedSize = info.compressed_size;
        entry.size = info.uncompressed_size;
        entry.crc = info.crc;
        if (unzGetCurrentFileSignatureForms(archive.get(), &entry.centralAlternative, &entry.localAlternative,
                                            &listing.endAlternative) != UNZ_OK) {
            listing.damage = "the local header of entry '" + ShownArg(name) + "' cannot be read";
            return listing;
        }
        listing.entries.push_back(entry);
        result = unzGoToNextFile(archive.get());
    }
    if (result != UNZ_END_OF_LIST_OF_FILE && result != UNZ_OK)
        listing.damage = BreakOffText(listing.entries.size());
    return listing;
}

std::string MethodName(uint32_t method) {
    if (method == 0) return "stored";
    if (method == 8) return "deflated";
    static const struct {
        uint32_t number;
        const char* name;
    } known[] = {{1, "Shrink"}, {6, "Implode"},    {9, "Deflate64"}, {12, "BZip2"},
                 {14, "LZMA"},  {93, "Zstandard"}, {95, "XZ"},       {98, "PPMd"}};
    for (const auto& entry : known)
        if (entry.number == method) return "method " + std::to_string(method) + " (" + entry.name + ")";
    return "method " + std::to_string(method);
}

std::string EntryOpenProblem(const std::string& shownName, uint32_t method) {
    if (method != 0 && method != 8)
        return "entry \"" + shownName + "\" is compressed with " + MethodName(method) +
               ", which is not supported (only stored and deflated entries are read)";
    return "entry \"" + shownName +
           "\" cannot be opened: its local header disagrees with the directory (method, sizes, CRC-32 or "
           "name length), or lies outside the file";
}

const char* SignatureName(bool alternative) { return alternative ? "KR" : "PK"; }

}  // namespace quenzil::cli
