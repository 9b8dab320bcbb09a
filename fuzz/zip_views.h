#pragma once
// The zip layer's views of a fuzz input, shared by the targets that read
// containers: every entry read through the record layer, then by name through
// MZipArchive. The views must agree, reads must end, and nothing may deliver
// more than the directory declares.

#include "quenzil/archive/zip/zip_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qfuzz {

// No entry is read past this many bytes; a deflate bomb in a small input
// still inflates to a few MiB at most.
constexpr size_t kMaxEntryBytes = size_t(4) << 20;
constexpr size_t kMaxEntries = 64;

// One entry as the record layer read it.
struct EntryRecord {
    std::string name;
    unz_file_info info{};
    bool opened = false;    // unzOpenCurrentFile succeeded
    bool complete = false;  // read to its end without an error
    std::string data;       // what was delivered (up to the cap)
};

// FNV-1a of the input, to choose windows from.
uint32_t Hash(const uint8_t* data, size_t size);

// Walks the container at path (fileSize bytes) through the record layer,
// reading up to kMaxEntries entries in pieces of changing size.
std::vector<EntryRecord> WalkRecords(const std::u16string& path, size_t fileSize);

// Entries that a search by name reaches unambiguously.
std::vector<const EntryRecord*> UniquelyNamed(const std::vector<EntryRecord>& entries);

// One of two reads of the same bytes must be a prefix of the other.
bool Consistent(const std::string& a, const std::string& b);

// The entries whose windows a target reads: up to three that opened and are
// smaller than 1 MiB.
std::vector<const EntryRecord*> WindowedEntries(const std::vector<const EntryRecord*>& entries);

// Reads entries by name through MZipArchive; their bytes must agree with the
// record layer's.
void ReadThroughContainer(const std::u16string& path, const std::vector<const EntryRecord*>& entries);

}  // namespace qfuzz
