/*
 * Builds the record layer's view of a container and checks MZipArchive against it. WalkRecords
 * walks the central directory with the unz functions, reading each entry into an EntryRecord, then
 * reopens the first entry from its saved position and expects the same bytes. UniquelyNamed drops
 * entries whose folded names collide, WindowedEntries picks up to three of the rest, and
 * ReadThroughContainer reads each by name through MZipArchive and compares the result with the
 * recorded bytes.
 */
#include "fuzz/zip_views.h"

#include "fuzz/fuzz_support.h"
#include "quenzil/archive/zip/zip_archive.h"
#include "quenzil/archive/zip/zip_name_fold.h"
#include "quenzil/errors/zip_archive_error.h"

#include <algorithm>
#include <map>

namespace qfuzz {
namespace {

// Reads the open entry in pieces of changing size; records what came.
void ReadOpenEntry(unzFile reader, EntryRecord& entry) {
    // Piece sizes cycle by turn % 5, from 1 byte up to the whole 70000-byte buffer, so an entry is
    // pulled in uneven steps.
    static const uint32_t kPieces[] = {1, 4096, 16391, 3, 70000};
    std::vector<char> buffer(70000);
    for (size_t turn = 0;; ++turn) {
        const uint32_t want = kPieces[turn % 5];
        const int got = unzReadCurrentFile(reader, buffer.data(), want);
        // A negative result is a read error: the entry keeps what came before it and complete
        // stays false.
        if (got < 0) return;
        Check(uint32_t(got) <= want, "record layer delivered more than asked");
        if (got == 0) {
            entry.complete = true;
            return;
        }
        entry.data.append(buffer.data(), size_t(got));
        Check(entry.data.size() <= entry.info.uncompressed_size, "entry longer than its directory size");
        // Stopping at the cap leaves complete false, so later checks compare this entry only as a
        // prefix.
        if (entry.data.size() >= kMaxEntryBytes) return;
        // Once unzeof reports the end, one more read must deliver nothing.
        if (unzeof(reader) == 1) {
            Check(unzReadCurrentFile(reader, buffer.data(), 16) == 0, "read after the end delivered bytes");
        }
    }
}

}  // namespace

uint32_t Hash(const uint8_t* data, size_t size) {
    // 32-bit FNV-1a offset basis and prime; an empty input hashes to 2166136261.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

std::vector<EntryRecord> WalkRecords(const std::u16string& path, size_t fileSize) {
    std::vector<EntryRecord> entries;
    unzFile reader = unzOpen(path);
    if (reader == nullptr) return entries;
    size_t steps = 0;
    unz_file_pos firstPosition{};
    // The position is taken before the walk, so it names the entry the reader starts on; without
    // it the second read is skipped.
    const bool haveFirst = unzGetFilePos(reader, &firstPosition) == UNZ_OK;
    for (int status = unzGoToFirstFile(reader); status == UNZ_OK; status = unzGoToNextFile(reader)) {
        // Every directory header takes at least 46 bytes of the file, so a
        // walk that goes on longer is looping.
        Check(++steps <= fileSize / 46 + 1, "directory walk does not end");
        EntryRecord entry;
        // The whole recorded name, zero bytes included: the container
        // compares names over their recorded length too.
        std::string name(0x10000, '\0');
        if (unzGetCurrentFileInfo(reader, &entry.info, name.data(), uint32_t(name.size()), nullptr, 0,
                                  nullptr, 0) != UNZ_OK)
            continue;
        entry.name.assign(name, 0, entry.info.size_filename);
        // Past kMaxEntries entries are still walked, for the loop and eof checks, but neither
        // opened nor kept.
        if (entries.size() < kMaxEntries && unzOpenCurrentFile(reader) == UNZ_OK) {
            entry.opened = true;
            ReadOpenEntry(reader, entry);
            unzCloseCurrentFile(reader);
        }
        // With no entry open, unzeof must answer UNZ_PARAMERROR.
        Check(unzeof(reader) == UNZ_PARAMERROR, "entry still open after closing");
        if (entries.size() < kMaxEntries) entries.push_back(std::move(entry));
    }
    // Going back to a recorded position reads the same entry again.
    if (haveFirst && !entries.empty() && entries[0].opened &&
        unzGoToFilePos(reader, &firstPosition) == UNZ_OK && unzOpenCurrentFile(reader) == UNZ_OK) {
        EntryRecord again;
        again.info = entries[0].info;
        ReadOpenEntry(reader, again);
        Check(again.data == entries[0].data, "second read of an entry differs");
        unzCloseCurrentFile(reader);
    }
    Check(unzClose(reader) == UNZ_OK, "unzClose failed");
    return entries;
}

std::vector<const EntryRecord*> UniquelyNamed(const std::vector<EntryRecord>& entries) {
    std::map<std::string, int> count;
    // Names are counted after folding: two names that fold alike both get a count of 2 and both
    // drop out.
    for (const auto& entry : entries) ++count[quenzil::zip::FoldedName(entry.name)];
    std::vector<const EntryRecord*> unique;
    for (const auto& entry : entries) {
        if (count[quenzil::zip::FoldedName(entry.name)] == 1) unique.push_back(&entry);
    }
    return unique;
}

// For example "abc" and "ab" agree, "abc" and "abd" do not, and an empty string agrees with
// anything.
bool Consistent(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    return a.compare(0, n, b, 0, n) == 0;
}

std::vector<const EntryRecord*> WindowedEntries(const std::vector<const EntryRecord*>& entries) {
    std::vector<const EntryRecord*> windowed;
    for (const EntryRecord* entry : entries) {
        // Input order is kept; after three entries no more are added.
        if (entry->opened && entry->data.size() < (size_t(1) << 20) && windowed.size() < 3)
            windowed.push_back(entry);
    }
    return windowed;
}

void ReadThroughContainer(const std::u16string& path, const std::vector<const EntryRecord*>& entries) {
    MZipArchive archive;
    Check(archive.Open(path), "container refuses what the record layer opened");
    std::vector<char> buffer(4096);
    for (const EntryRecord* entry : entries) {
        std::string data;
        bool complete = false;
        try {
            MZipFile file = archive.OpenFile(entry->name);
            Check(entry->opened, "container opened an entry the record layer could not");
            for (;;) {
                const int got = archive.ReadFile(file, buffer.data(), uint32_t(buffer.size()));
                Check(got >= 0 && got <= int(buffer.size()), "ReadFile result out of range");
                if (got == 0) {
                    complete = true;
                    break;
                }
                data.append(buffer.data(), size_t(got));
                if (data.size() >= kMaxEntryBytes) break;
            }
            // IsEndOfFile is required only when the read ended cleanly at exactly the declared
            // size.
            if (complete && data.size() == entry->info.uncompressed_size) {
                Check(archive.IsEndOfFile(file), "IsEndOfFile false after the whole entry");
            }
            archive.CloseFile(file);
            Check(!archive.IsEndOfFile(file), "IsEndOfFile true on a closed entry");
        } catch (const MZipArchiveError::MFileNotFound&) {
            Check(!entry->opened, "container cannot open an entry the record layer opened");
        } catch (const MZipArchiveError::MDeflate&) {
        }
        Check(Consistent(data, entry->data), "container and record layer read different bytes");
        // Equality is required only when both sides read to their end; otherwise a prefix is
        // enough.
        if (complete && entry->complete) Check(data == entry->data, "container and record layer differ");
    }
}

}  // namespace qfuzz
