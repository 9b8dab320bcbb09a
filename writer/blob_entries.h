#pragma once
// Writing blob entries into a project file's container: each entry holds
// several blob values back to back, stored or deflated, and the writer reports
// where each value lies so that a document can refer to it by "offset size name".

#include "quenzil/archive/zip/compression_level.h"
#include "quenzil/archive/zip/zip_archive.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quenzil::writer {

// One entry and the blob values it holds, in order.
struct BlobEntry {
    std::string name;
    ESAXCompressionLevel level = eSAXCompressionNone;
    std::vector<std::string> values;
};

// Where one blob value lies.
struct BlobPlacement {
    std::string entry;
    int32_t offset = 0;
    int32_t size = 0;
};

// Same entry, offset and size.
inline bool operator==(const BlobPlacement& a, const BlobPlacement& b) {
    return a.entry == b.entry && a.offset == b.offset && a.size == b.size;
}

// The text an element carries to refer to the blob: "offset size entry".
std::string BlobValueText(const BlobPlacement& placement);

// Where the values of entries will lie once written, in entry then value
// order, computed without writing. Throws std::length_error when an entry
// would exceed 2^31-1 bytes.
std::vector<BlobPlacement> LayoutBlobEntries(const std::vector<BlobEntry>& entries);

// Writes the entries into archive (open for writing) through MSAXBlobFileInfo,
// handing each value over in pieces of chunkSize bytes (0: whole values), and
// returns the placements the blob entries reported, in LayoutBlobEntries
// order. Throws MZipArchiveError::MFileNotCreated / MInflate from the
// container, std::length_error when an entry would exceed 2^31-1 bytes.
std::vector<BlobPlacement> WriteBlobEntries(MZipArchive& archive, const std::vector<BlobEntry>& entries,
                                            int32_t chunkSize = 0);

// Writes one entry holding one blob value whose bytes come from read (fills up
// to size bytes at buffer, returns the count, 0 at the end; may throw), a
// piece at a time, and returns its placement. Throws std::length_error as
// soon as the value would exceed 2^31-1 bytes, before writing past it.
BlobPlacement WriteBlobStream(MZipArchive& archive, const std::string& name, ESAXCompressionLevel level,
                              const std::function<size_t(char* buffer, size_t size)>& read);

// A hook for the project writer's writeMore option that writes the entries
// and, when placements is not null, stores what WriteBlobEntries returned.
std::function<void(MZipArchive&)> BlobEntriesWriter(std::vector<BlobEntry> entries,
                                                    std::vector<BlobPlacement>* placements = nullptr,
                                                    int32_t chunkSize = 0);

}  // namespace quenzil::writer
