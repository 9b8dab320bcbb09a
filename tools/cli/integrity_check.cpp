#include "tools/cli/integrity_check.h"

#include "quenzil/reader/blob_value.h"
#include "quenzil/archive/zip/zip_local_header.h"
#include "quenzil/archive/zip/zip_name_index.h"
#include "quenzil/archive/zip/zip_open_problem.h"
#include "quenzil/archive/zip/zip_records.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/reader/header_stream.h"
#include "quenzil/reader/sax_reader.h"
#include "tools/cli/block_cached_file.h"
#include "tools/cli/container_listing.h"
#include "tools/cli/entry_copy.h"
#include "tools/cli/entry_lookup.h"
#include "tools/cli/error_report.h"
#include "tools/cli/text.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <memory>
#include <vector>

namespace quenzil::cli {
namespace {

// A problem found by the check itself, with the entry it concerns, its kind
// (the error type of the --json output) and what it means for the file.
struct Problem {
    std::string text;
    std::string entry;
    std::string kind = "DamagedEntry";
    std::string status = "damaged";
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
                      Display(name), "EncryptedEntry", "unsupported"};
}

// Reads every entry whole, so the record layer checks its sizes and CRC-32.
std::vector<EntrySize> ReadEveryEntry(const std::u16string& path) {
    struct Closer {
        void operator()(unz_archive* archive) const { unzClose(archive); }
    };
    // Small entries and their headers come from a few cached blocks of the file.
    const zlib_filefunc_def cached = BlockCachedFileFunctions();
    std::unique_ptr<unz_archive, Closer> archive(unzOpen2(path, &cached));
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
        if (unzOpenCurrentFile(archive.get()) != UNZ_OK) {
            const bool readable = info.compression_method == 0 || info.compression_method == 8;
            throw Problem{EntryOpenProblem(Display(name), info.compression_method), Display(name),
                          readable ? "DamagedEntry" : "UnsupportedMethod",
                          readable ? "damaged" : "unsupported"};
        }
        int got;
        while ((got = unzReadCurrentFile(archive.get(), buffer.data(), uint32_t(buffer.size()))) > 0) {
        }
        if (got < 0) throw Problem{"entry " + Quoted(name) + ": " + EntryReadFailure(got), Display(name)};
        const bool whole = unzeof(archive.get()) == 1;
        const int closed = unzCloseCurrentFile(archive.get());
        if (!whole) throw Problem{"entry " + Quoted(name) + ": shorter than recorded", Display(name)};
        if (closed != UNZ_OK)
            throw Problem{"entry " + Quoted(name) + ": " + EntryReadFailure(closed), Display(name)};
        entries.push_back({name, info.uncompressed_size});
    }
    if (walk != UNZ_END_OF_LIST_OF_FILE) {
        // A ZIP64 directory reads as one that breaks off: say what it is, as
        // the reader's own open does.
        if (quenzil::zip::DiagnoseZipOpen(path) == quenzil::zip::EZipOpenProblem::kZip64)
            throw Problem{quenzil::zip::ZipOpenProblemText(quenzil::zip::EZipOpenProblem::kZip64),
                          {},
                          "UnsupportedContainer",
                          "unsupported"};
        throw Problem{BreakOffText(entries.size()), {}, "DamagedDirectory"};
    }
    return entries;
}

// A blob value as "offset size name", whatever else its text holds.
std::string ValueText(const MSAXBlobValue& blob) {
    return std::to_string(blob.offset) + " " + std::to_string(blob.size) + " " + Utf8(blob.entryName);
}

// Takes every element and checks each blob value against the entry it names.
// A value past its entry's end is a problem; a text that reads as a blob value
// but names no entry may be plain text ("3 4 apples"), so it is a warning.
class BlobBoundsHandler : public ISAXPersist {
public:
    explicit BlobBoundsHandler(const std::vector<EntrySize>& entries) : _lookup(entries), _pending(kBatch) {}

    bool HandleTag(const std::u16string& name, MSAXReader* reader) override {
        if (_failed) return true;
        reader->ReadValue(_text);
        Value& value = _pending[_count];
        if (ParseBlobValue(_text, value.blob) != ESAXBlobValueParse::eValid) return true;
        value.element = name;
        quenzil::platform::WideToMultiByte(quenzil::platform::kCodePageAnsi, value.blob.entryName,
                                           value.entryName);
        value.hash = _lookup.Hash(value.entryName);
        _lookup.PrefetchSlot(value.hash);
        if (++_count == kBatch) CheckPending();
        return true;
    }

    // Checks the values still waiting; call once the parse is over.
    void Finish() { CheckPending(); }
    // The first blob value found out of bounds; thrown once the parse is over.
    void ThrowIfFailed() const {
        if (_failed) throw _problem;
    }
    uint64_t Warnings() const { return _warnings; }
    std::vector<std::string> TakeKeptWarnings() { return std::move(_kept); }

private:
    // Values are looked up a batch at a time, in document order.
    static constexpr size_t kBatch = 32;
    struct Value {
        std::u16string element;
        MSAXBlobValue blob;
        std::string entryName;
        uint64_t hash = 0;
    };

    void CheckPending() {
        for (size_t i = 0; i < _count; ++i) _lookup.PrefetchRecord(_pending[i].hash);
        for (size_t i = 0; i < _count && !_failed; ++i) Check(_pending[i]);
        _count = 0;
    }

    void Check(const Value& value) {
        const MSAXBlobValue& blob = value.blob;
        const std::optional<EntryLookup::Found> entry = _lookup.Find(value.entryName, value.hash);
        if (!entry) {
            if (_warnings++ < kKeptWarnings)
                _kept.push_back("element <" + Utf8(value.element) + ">: \"" + ValueText(blob) +
                                "\" reads as a blob value, but the container has no entry \"" +
                                Utf8(blob.entryName) + "\"");
            return;
        }
        if (int64_t(blob.offset) + blob.size > int64_t(entry->size)) {
            const std::string entryName(entry->name);
            _failed = true;
            _problem = {"element <" + Utf8(value.element) + ">: blob value \"" + ValueText(blob) +
                            "\" lies outside entry " + Quoted(entryName) + " of " +
                            std::to_string(entry->size) + " bytes",
                        Display(entryName), "BlobOutsideEntry"};
        }
    }

    EntryLookup _lookup;
    std::u16string _text;  // serves every element
    std::vector<Value> _pending;
    size_t _count = 0;  // values in _pending
    bool _failed = false;
    Problem _problem;
    uint64_t _warnings = 0;
    std::vector<std::string> _kept;  // the first kKeptWarnings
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
        handler.Finish();
        result.encryptionLevel = reader.GetFileInfoEncryption();
        handler.ThrowIfFailed();
        result.warnings = handler.Warnings();
        result.keptWarnings = handler.TakeKeptWarnings();
    } catch (const Problem& problem) {
        result.ok = false;
        result.problem = problem.text;
        result.entry = problem.entry;
        result.error = {problem.status, problem.kind, false, 0, problem.text, problem.entry};
    } catch (...) {
        result.ok = false;
        const ErrorDescription description = DescribeCurrentException(path);
        result.problem = description.problem;
        result.error = description.error;
        try {
            throw;
        } catch (const MZipArchiveError::MGeneric& e) {
            result.entry = Utf8(e.name);
        } catch (const MSAXError::MDeflate&) {
            result.entry = quenzil::kHeaderEntryName;  // the reader's own read failed
        } catch (...) {
        }
        result.error.entry = result.entry;
    }
    return result;
}

}  // namespace quenzil::cli
