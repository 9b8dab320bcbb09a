// The blob entry reader on arbitrary bytes: every entry read through the
// zip layer (fuzz/zip_views.h), then windows of it through MSAXBlobFileInfo
// in an order that goes back and forth. The windows must yield the entry's
// bytes as the zip layer read them.
//
// Input: the file itself, so that seeds are plain project files (the zip
// target's corpus).

#include "fuzz/fuzz_support.h"
#include "fuzz/zip_views.h"
#include "quenzil/archive/blob/blob_file_info.h"
#include "quenzil/archive/zip/zip_archive.h"
#include "quenzil/errors/zip_archive_error.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using qfuzz::Check;
using qfuzz::EntryRecord;

// Closely spaced checkpoints, so windows of small entries restart from them.
constexpr uint32_t kCheckpointSpacing = 512;

// Windows of an entry through the blob entry reader, in an order that goes
// back and forth, must yield the entry's bytes at those offsets. An entry the
// record layer could not read whole may fail a window; the windows after it
// must still yield its bytes as far as the record layer read them.
void ReadWindows(const std::u16string& path, const EntryRecord& entry, uint32_t seed) {
    MZipArchive archive;
    Check(archive.Open(path), "container refuses what the record layer opened");
    archive.KeepCheckpoints(kCheckpointSpacing);
    std::unique_ptr<MSAXBlobFileInfo> blob;
    try {
        blob = std::make_unique<MSAXBlobFileInfo>(&archive, entry.name);
    } catch (const MZipArchiveError::MGeneric&) {
        Check(false, "blob entry reader cannot open an entry the record layer opened");
    }
    const bool whole = entry.complete && entry.data.size() == entry.info.uncompressed_size;
    const int32_t length = int32_t(entry.data.size());
    const int32_t windows[][2] = {
        {int32_t(seed % uint32_t(length + 8)), int32_t((seed >> 8) % 40000)},
        {int32_t((seed >> 16) % uint32_t(length / 2 + 1)), int32_t(seed % 70) + 1},  // often earlier: reopen
        {length + int32_t(seed % 5), 100},                    // beyond the end, or the damage
        {std::max(0, length - 1 - int32_t(seed % 700)), 40},  // near the end: from a checkpoint
        {int32_t(seed % 3) - 1, 16},                          // may be negative
        {0, 0},
    };
    std::vector<char> buffer(20000);
    for (const auto& window : windows) {
        const int32_t offset = window[0];
        const int32_t size = window[1];
        std::string got;
        try {
            const bool accepted = blob->Initialise(offset, size);
            Check(accepted == (offset >= 0 && size >= 0), "Initialise accepts exactly non-negative windows");
            if (!accepted || size == 0) continue;
            Check(blob->GetBlobSize() <= size, "window larger than asked");
            const size_t limit = size_t(size) + 2 * MSAXBlobFileInfo::kBufferSize;
            for (int32_t piece = 1 + int32_t(seed % 9000); got.size() < limit;
                 piece = piece * 3 % 19997 + 1) {
                const int32_t n =
                    blob->ReadBuffer(buffer.data(), std::min<int32_t>(piece, int32_t(buffer.size())));
                Check(n >= 0 && n <= piece, "ReadBuffer result out of range");
                if (n == 0) break;
                got.append(buffer.data(), size_t(n));
            }
        } catch (const MZipArchiveError::MGeneric&) {
            Check(!whole, "blob entry reader failed on an entry read whole before");
            continue;
        }
        // At least the window (as far as the entry goes), possibly buffered
        // bytes beyond it, and always the entry's bytes at that offset.
        const size_t start = std::min<size_t>(size_t(offset), entry.data.size());
        if (whole)
            Check(got.size() >= std::min<size_t>(size_t(size), entry.data.size() - start),
                  "window read short");
        const size_t known = std::min(got.size(), entry.data.size() - start);
        Check(entry.data.compare(start, known, got, 0, known) == 0, "window bytes differ from the entry");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const qfuzz::ScratchFile file("blob");
    file.Write(std::string_view(reinterpret_cast<const char*>(data), size));

    const std::vector<EntryRecord> entries = qfuzz::WalkRecords(file.widePath(), size);
    const std::vector<const EntryRecord*> unique = qfuzz::UniquelyNamed(entries);
    const uint32_t seed = qfuzz::Hash(data, size);
    for (const EntryRecord* entry : qfuzz::WindowedEntries(unique))
        ReadWindows(file.widePath(), *entry, seed);
    return 0;
}
