/*
 * Builds fixture containers straight through MZipArchive and reads blob entries back in fixed
 * steps. Tests can then compare against bytes that never passed through the blob classes.
 */
#include "tests/blob/blob_fixture.h"

#include "quenzil/archive/zip/zip_archive.h"
#include "quenzil/archive/zip/zip_stats.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace blobtest {

std::string Pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251 + i / 16384 * 13 + seed) & 0xFF);
    return bytes;
}

void WriteContainer(const std::u16string& path, const std::vector<FixtureEntry>& entries) {
    MZipArchive archive;
    if (!archive.Create(path)) throw std::runtime_error("cannot create fixture container");
    for (const FixtureEntry& entry : entries) {
        MZipFile file = archive.OpenNewFile(entry.name, entry.level);
        // An entry with no bytes is opened and closed without a WriteFile call, which leaves it
        // zero-length.
        if (!entry.bytes.empty())
            archive.WriteFile(file, entry.bytes.data(), static_cast<uint32_t>(entry.bytes.size()));
        archive.CloseNewFile(file);
    }
    if (!archive.Close()) throw std::runtime_error("cannot finish fixture container");
}

uint64_t EntryOpens() { return ZipEntryOpenCount(); }

std::string ReadUntilEmpty(MSAXBlobFileInfo& blob, int32_t step, size_t limit) {
    std::string out;
    std::string chunk(static_cast<size_t>(step), '\0');
    while (out.size() < limit) {
        const int32_t got = blob.ReadBuffer(chunk.data(), step);
        // A read returning 0 ends the loop. limit stops it if a blob never returns 0.
        if (got == 0) break;
        out.append(chunk, 0, static_cast<size_t>(got));
    }
    return out;
}

}  // namespace blobtest
