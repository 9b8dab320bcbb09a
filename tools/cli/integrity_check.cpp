#include "tools/cli/integrity_check.h"

#include "quenzil/archive/blob_value.h"
#include "quenzil/archive/zip_local_header.h"
#include "quenzil/archive/zip_name_index.h"
#include "quenzil/archive/zip_records.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/reader/header_stream.h"
#include "quenzil/reader/sax_reader.h"
#include "tools/cli/error_report.h"
#include "tools/cli/text.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace quenzil::cli {
namespace {

// A problem found by the check itself, with the entry it concerns.
struct Problem {
    std::string text;
    std::string entry;
};

struct EntrySize {
    std::string name;
    uint32_t size;
};

// An entry name for the report: widened as the container widens it, as UTF-8.
std::string Display(const std::string& name) {
    return Utf8(quenzil::platform::MultiByteToWide(quenzil::platform::kCodePageAnsi, name));
}

std::string Quoted(const std::string& name) { return "\"" + Display(name) + "\""; }

std::string ReadFailure(int code) {
    switch (code) {
        case UNZ_CRCERROR:
            return "CRC-32 differs from the recorded one";
        case UNZ_ERRNO:
            return "cannot be read from the file";
        default:
            return "damaged data (code " + std::to_string(code) + ")";
    }
}

// Refuses an entry whose local header tells another story than the
// directory: another name, or encryption, which project files never use and
// the reader cannot undo.
void CheckLocalHeader(unz_archive* archive, const unz_file_info& info, const std::string& name) {
    quenzil::zip::LocalHeaderFacts local;
    if (quenzil::zip::ReadCurrentLocalHeader(archive, &local) != UNZ_OK)
        throw Problem{"entry " + Quoted(name) + ": its local header cannot be read", Display(name)};
    if (local.name != name)
        throw Problem{"entry " + Quoted(name) + ": its local header names it " + Quoted(local.name),
                      Display(name)};
    if ((info.flag & 1) != 0 || (local.flag & 1) != 0)
        throw Problem{"entry " + Quoted(name) + ": it is marked as encrypted, which the reader cannot read",
                      Display(name)};
}

// Reads every entry whole, so the record layer checks its sizes and CRC-32.
std::vector<EntrySize> ReadEveryEntry(const std::u16string& path) {
    struct Closer {
        void operator()(unz_archive* archive) const { unzClose(archive); }
    };
    std::unique_ptr<unz_archive, Closer> archive(unzOpen(path));
    if (!archive) throw MSAXError::MFileOpenRead(path);

    std::vector<EntrySize> entries;
    std::vector<char> buffer(64 * 1024);
    int walk = unzGoToFirstFile(archive.get());
    for (; walk == UNZ_OK; walk = unzGoToNextFile(archive.get())) {
        unz_file_info info{};
        std::string name;
        if (unzGetCurrentFileInfo(archive.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            !quenzil::zip::CurrentEntryName(archive.get(), &name))
            break;
        CheckLocalHeader(archive.get(), info, name);
        if (unzOpenCurrentFile(archive.get()) != UNZ_OK)
            throw Problem{"entry " + Quoted(name) +
                              ": cannot be opened (its local header disagrees with the directory, or "
                              "its method is unknown)",
                          Display(name)};
        int got;
        while ((got = unzReadCurrentFile(archive.get(), buffer.data(), uint32_t(buffer.size()))) > 0) {
        }
        if (got < 0) throw Problem{"entry " + Quoted(name) + ": " + ReadFailure(got), Display(name)};
        const bool whole = unzeof(archive.get()) == 1;
        const int closed = unzCloseCurrentFile(archive.get());
        if (!whole) throw Problem{"entry " + Quoted(name) + ": shorter than recorded", Display(name)};
        if (closed != UNZ_OK)
            throw Problem{"entry " + Quoted(name) + ": " + ReadFailure(closed), Display(name)};
        entries.push_back({name, info.uncompressed_size});
    }
    if (walk != UNZ_END_OF_LIST_OF_FILE)
        throw Problem{
            "the container's directory breaks off after " + std::to_string(entries.size()) + " entries", {}};
    return entries;
}

// The entries by name, ASCII case ignored as the container compares names: a
// look-up costs a binary search, so a document with many blob values is
// checked in time linear in entries plus values.
class EntryLookup {
public:
    explicit EntryLookup(const std::vector<EntrySize>& entries) : _entries(entries) {
        _keys.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            _keys.push_back({quenzil::zip::FoldedNameKey(entries[i].name), i});
        // Stable: among equal names the first in directory order is found first.
        std::stable_sort(_keys.begin(), _keys.end(),
                         [](const Key& a, const Key& b) { return a.hash < b.hash; });
    }

    // The first entry in directory order named name; null when none is.
    const EntrySize* Find(const std::string& name) const {
        const uint64_t hash = quenzil::zip::FoldedNameKey(name);
        auto it = std::lower_bound(_keys.begin(), _keys.end(), hash,
                                   [](const Key& key, uint64_t value) { return key.hash < value; });
        const EntrySize* found = nullptr;
        for (; it != _keys.end() && it->hash == hash; ++it) {
            const EntrySize& entry = _entries[it->index];
            if (quenzil::zip::FoldedNamesEqual(entry.name, name) && (found == nullptr || &entry < found))
                found = &entry;
        }
        return found;
    }

private:
    struct Key {
        uint64_t hash;
        size_t index;
    };
    const std::vector<EntrySize>& _entries;
    std::vector<Key> _keys;
};

// A blob value as "offset size name", whatever else its text holds.
std::string ValueText(const MSAXBlobValue& blob) {
    return std::to_string(blob.offset) + " " + std::to_string(blob.size) + " " + Utf8(blob.entryName);
}

// Takes every element and checks each blob value against the entry it names.
// A value past its entry's end is a problem; a text that reads as a blob value
// but names no entry may be plain text ("3 4 apples"), so it is a warning.
class BlobBoundsHandler : public ISAXPersist {
public:
    explicit BlobBoundsHandler(const std::vector<EntrySize>& entries) : _lookup(entries) {}

    bool HandleTag(const std::u16string& name, MSAXReader* reader) override {
        if (_failed) return true;
        std::u16string text;
        reader->ReadValue(text);
        MSAXBlobValue blob;
        if (ParseBlobValue(text, blob) != ESAXBlobValueParse::eValid) return true;
        const std::string entryName =
            quenzil::platform::WideToMultiByte(quenzil::platform::kCodePageAnsi, blob.entryName);
        const EntrySize* entry = _lookup.Find(entryName);
        if (entry == nullptr) {
            if (_warnings++ == 0)
                _firstWarning = "element <" + Utf8(name) + ">: \"" + ValueText(blob) +
                                "\" reads as a blob value, but the container has no entry \"" +
                                Utf8(blob.entryName) + "\"";
            return true;
        }
        if (int64_t(blob.offset) + blob.size > int64_t(entry->size)) {
            _failed = true;
            _problem = {"element <" + Utf8(name) + ">: blob value \"" + ValueText(blob) +
                            "\" lies outside entry " + Quoted(entry->name) + " of " +
                            std::to_string(entry->size) + " bytes",
                        Display(entry->name)};
        }
        return true;
    }

    // The first blob value found out of bounds; thrown once the parse is over.
    void ThrowIfFailed() const {
        if (_failed) throw _problem;
    }
    uint64_t Warnings() const { return _warnings; }
    const std::string& FirstWarning() const { return _firstWarning; }

private:
    EntryLookup _lookup;
    bool _failed = false;
    Problem _problem;
    uint64_t _warnings = 0;
    std::string _firstWarning;
};

}  // namespace

IntegrityResult CheckProjectFile(const std::string& path) {
    IntegrityResult result;
    try {
        const std::u16string widePath = PathArg(path);
        const std::vector<EntrySize> entries = ReadEveryEntry(widePath);
        MSAXReader reader;
        BlobBoundsHandler handler(entries);
        reader.Parse(widePath, &handler);
        result.encryptionLevel = reader.GetFileInfoEncryption();
        handler.ThrowIfFailed();
        result.warnings = handler.Warnings();
        result.firstWarning = handler.FirstWarning();
    } catch (const Problem& problem) {
        result.ok = false;
        result.problem = problem.text;
        result.entry = problem.entry;
    } catch (...) {
        result.ok = false;
        result.problem = DescribeCurrentException(path).problem;
        try {
            throw;
        } catch (const MZipArchiveError::MGeneric& e) {
            result.entry = Utf8(e.name);
        } catch (const MSAXError::MDeflate&) {
            result.entry = quenzil::kHeaderEntryName;  // the reader's own read failed
        } catch (...) {
        }
    }
    return result;
}

}  // namespace quenzil::cli
