/*
 * Lays out and writes blob entries, where each entry is one container member holding its values
 * back to back, and reports each value's placement (entry, offset, size) so a document can cite
 * it. LayoutBlobEntries works out placements by summing sizes and never touches a container.
 * WriteBlobEntries and WriteBlobStream write through MSAXBlobFileInfo and read each placement back
 * from it once that value's bytes are in. Every path caps an entry at kMaxEntrySize bytes and
 * throws std::length_error beyond it. BlobEntriesWriter wraps the entries in a callback that runs
 * later against an open archive.
 */
#include "quenzil/writer/blob_entries.h"

#include "quenzil/archive/blob/blob_file_info.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace quenzil::writer {

namespace {

// This is the largest entry whose offsets and sizes still fit the int32_t fields of BlobPlacement
// and the int32_t length passed to WriteBuffer.
constexpr int64_t kMaxEntrySize = std::numeric_limits<int32_t>::max();

// Writes one value through the blob entry in pieces; throws when the entry
// refuses bytes (it refuses only what would overflow its 32-bit positions).
void WriteValue(MSAXBlobFileInfo& blob, const std::string& value, int32_t chunkSize) {
    if (value.size() > static_cast<size_t>(kMaxEntrySize))
        throw std::length_error("blob value larger than 2^31-1 bytes");
    // When chunkSize is 0 or negative, the whole value is one piece, and the max with 1 keeps the
    // step from being 0. With chunkSize 4, a 10-byte value goes as 4, 4 and 2 bytes. An empty
    // value writes nothing.
    const size_t piece = chunkSize > 0 ? static_cast<size_t>(chunkSize) : std::max<size_t>(value.size(), 1);
    for (size_t done = 0; done < value.size(); done += piece) {
        const auto length = static_cast<int32_t>(std::min(piece, value.size() - done));
        if (blob.WriteBuffer(value.data() + done, length) != length)
            throw std::length_error("blob entry larger than 2^31-1 bytes: " + blob.GetFileName());
    }
}

}  // namespace

std::string BlobValueText(const BlobPlacement& placement) {
    return std::to_string(placement.offset) + " " + std::to_string(placement.size) + " " + placement.entry;
}

std::vector<BlobPlacement> LayoutBlobEntries(const std::vector<BlobEntry>& entries) {
    std::vector<BlobPlacement> placements;
    for (const BlobEntry& entry : entries) {
        // Offsets restart at 0 for each entry, and each value starts where the one before it ends.
        // Values of 3 and 5 bytes get (0, 3) and (3, 5).
        int64_t offset = 0;
        for (const std::string& value : entry.values) {
            // The sum is taken in int64_t before the narrowing casts below, so it cannot wrap. A
            // value that ends exactly at 2^31-1 is still accepted.
            if (offset + static_cast<int64_t>(value.size()) > kMaxEntrySize)
                throw std::length_error("blob entry larger than 2^31-1 bytes: " + entry.name);
            placements.push_back(
                {entry.name, static_cast<int32_t>(offset), static_cast<int32_t>(value.size())});
            offset += static_cast<int64_t>(value.size());
        }
    }
    return placements;
}

std::vector<BlobPlacement> WriteBlobEntries(MZipArchive& archive, const std::vector<BlobEntry>& entries,
                                            int32_t chunkSize) {
    std::vector<BlobPlacement> placements;
    for (const BlobEntry& entry : entries) {
        // One blob object serves all of an entry's values. Initialise runs before each value, and
        // the offset and size are read back right after that value's bytes are written.
        MSAXBlobFileInfo blob(&archive, entry.name, entry.level);
        for (const std::string& value : entry.values) {
            blob.Initialise();
            WriteValue(blob, value, chunkSize);
            placements.push_back({entry.name, blob.GetBlobOffset(), blob.GetBlobSize()});
        }
        blob.Finish();  // a write failure surfaces here rather than in the destructor
    }
    return placements;
}

BlobPlacement WriteBlobStream(MZipArchive& archive, const std::string& name, ESAXCompressionLevel level,
                              const std::function<size_t(char* buffer, size_t size)>& read) {
    constexpr size_t kPiece = 256 * 1024;
    std::vector<char> buffer(kPiece);
    MSAXBlobFileInfo blob(&archive, name, level);
    blob.Initialise();
    int64_t total = 0;
    for (;;) {
        // A return of 0 from read ends the value. The running total is checked before a piece is
        // written, so no byte past the limit reaches the entry.
        const size_t got = read(buffer.data(), buffer.size());
        if (got == 0) break;
        total += static_cast<int64_t>(got);
        if (total > kMaxEntrySize) throw std::length_error("blob entry larger than 2^31-1 bytes: " + name);
        const auto length = static_cast<int32_t>(got);
        if (blob.WriteBuffer(buffer.data(), length) != length)
            throw std::length_error("blob entry larger than 2^31-1 bytes: " + name);
    }
    // The placement is read before Finish, in the same order WriteBlobEntries uses.
    BlobPlacement placement{name, blob.GetBlobOffset(), blob.GetBlobSize()};
    blob.Finish();
    return placement;
}

std::function<void(MZipArchive&)> BlobEntriesWriter(std::vector<BlobEntry> entries,
                                                    std::vector<BlobPlacement>* placements,
                                                    int32_t chunkSize) {
    // The callback owns the moved entries. The caller owns placements, which must still exist when
    // the callback runs. It is assigned only after every entry has been written, so it is left
    // untouched when writing throws.
    return [entries = std::move(entries), placements, chunkSize](MZipArchive& archive) {
        std::vector<BlobPlacement> written = WriteBlobEntries(archive, entries, chunkSize);
        if (placements != nullptr) *placements = std::move(written);
    };
}

}  // namespace quenzil::writer
