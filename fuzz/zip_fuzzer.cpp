// The zip record layer and the container class on arbitrary bytes: open the
// file, walk the central directory, open and read every entry through the
// record layer, then again by name through MZipArchive, then windows of it
// through MZipArchive::SeekFile with checkpoints kept. The views of an entry
// must agree, reads must end, and nothing may deliver more than the directory
// declares. Links the zip layer alone.
//
// Input: the file itself, so that seeds are plain project files.

#include "fuzz/fuzz_support.h"
#include "fuzz/zip_views.h"
#include "quenzil/archive/zip/zip_archive.h"
#include "quenzil/errors/zip_archive_error.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qfuzz::Check;
using qfuzz::EntryRecord;

// Closely spaced checkpoints, so windows of small entries restart from them.
constexpr uint32_t kCheckpointSpacing = 512;

// Reads length bytes from offset of an open entry after SeekFile; what came
// before the entry ended or failed.
std::string ReadAt(MZipArchive& archive, MZipFile& file, uint32_t offset, uint32_t length) {
    uint32_t at = archive.SeekFile(file, offset);
    Check(at <= offset, "SeekFile went past the offset asked");
    std::vector<char> buffer(20000);
    while (at < offset) {
        const int got = archive.ReadFile(file, buffer.data(), std::min<uint32_t>(20000, offset - at));
        Check(got >= 0 && uint32_t(got) <= offset - at, "ReadFile result out of range");
        if (got == 0) return {};
        at += uint32_t(got);
    }
    std::string out;
    while (out.size() < length) {
        const uint32_t want = std::min<uint32_t>(20000, length - uint32_t(out.size()));
        const int got = archive.ReadFile(file, buffer.data(), want);
        Check(got >= 0 && uint32_t(got) <= want, "ReadFile result out of range");
        if (got == 0) break;
        out.append(buffer.data(), size_t(got));
    }
    return out;
}

// Windows of an entry through SeekFile, in an order that goes back and forth,
// must yield the entry's bytes at those offsets. An entry the record layer
// could not read whole may fail a window; the windows after it must still
// yield its bytes as far as the record layer read them.
void SeekWindows(const std::u16string& path, const EntryRecord& entry, uint32_t seed) {
    MZipArchive archive;
    Check(archive.Open(path), "container refuses what the record layer opened");
    archive.KeepCheckpoints(kCheckpointSpacing);
    MZipFile file;
    try {
        file = archive.OpenFile(entry.name);
    } catch (const MZipArchiveError::MGeneric&) {
        Check(false, "container cannot open an entry the record layer opened");
    }
    const bool whole = entry.complete && entry.data.size() == entry.info.uncompressed_size;
    const uint32_t length = uint32_t(entry.data.size());
    const uint32_t windows[][2] = {
        {seed % (length + 8), (seed >> 8) % 40000},
        {(seed >> 16) % (length / 2 + 1), seed % 70 + 1},  // often earlier: a restart
        {length + seed % 5, 100},                          // beyond the end, or the damage
        {length - std::min(length, 1 + seed % 700), 40},   // near the end: from a checkpoint
        {0, length},
    };
    for (const auto& window : windows) {
        const uint32_t offset = window[0];
        std::string got;
        try {
            got = ReadAt(archive, file, offset, window[1]);
        } catch (const MZipArchiveError::MGeneric&) {
            Check(!whole, "SeekFile window failed on an entry read whole before");
            continue;
        }
        const size_t start = std::min<size_t>(offset, entry.data.size());
        if (whole)
            Check(got.size() == std::min<size_t>(window[1], entry.data.size() - start), "window read short");
        const size_t known = std::min(got.size(), entry.data.size() - start);
        Check(entry.data.compare(start, known, got, 0, known) == 0, "window bytes differ from the entry");
    }
    archive.CloseFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const qfuzz::ScratchFile file("zip");
    file.Write(std::string_view(reinterpret_cast<const char*>(data), size));

    const std::vector<EntryRecord> entries = qfuzz::WalkRecords(file.widePath(), size);
    MZipArchive probe;
    const bool opens = probe.Open(file.widePath());
    probe.Close();
    if (!opens) return 0;

    const std::vector<const EntryRecord*> unique = qfuzz::UniquelyNamed(entries);
    qfuzz::ReadThroughContainer(file.widePath(), unique);

    const uint32_t seed = qfuzz::Hash(data, size);
    for (const EntryRecord* entry : qfuzz::WindowedEntries(unique))
        SeekWindows(file.widePath(), *entry, seed);
    return 0;
}
