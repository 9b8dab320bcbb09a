#include "tools/cli/integrity_check.h"

#include "quenzil/archive/blob_value.h"
#include "quenzil/archive/zip_name_index.h"
#include "quenzil/archive/zip_open_problem.h"
#include "quenzil/archive/zip_records.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/reader/header_stream.h"
#include "quenzil/reader/sax_reader.h"
#include "tools/cli/container_listing.h"
#include "tools/cli/error_report.h"
#include "tools/cli/text.h"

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
        if (unzOpenCurrentFile(archive.get()) != UNZ_OK) {
            const bool readable = info.compression_method == 0 || info.compression_method == 8;
            throw Problem{EntryOpenProblem(Display(name), info.compression_method), Display(name),
                          readable ? "DamagedEntry" : "UnsupportedMethod",
                          readable ? "damaged" : "unsupported"};
        }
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

// Takes every element and checks each blob value that names an entry of the
// container against that entry's size.
class BlobBoundsHandler : public ISAXPersist {
public:
    explicit BlobBoundsHandler(const std::vector<EntrySize>& entries) : _entries(entries) {}

    bool HandleTag(const std::u16string& name, MSAXReader* reader) override {
        if (_failed) return true;
        std::u16string text;
        reader->ReadValue(text);
        MSAXBlobValue blob;
        if (ParseBlobValue(text, blob) != ESAXBlobValueParse::eValid) return true;
        const std::string entryName =
            quenzil::platform::WideToMultiByte(quenzil::platform::kCodePageAnsi, blob.entryName);
        for (const EntrySize& entry : _entries) {
            if (!quenzil::zip::FoldedNamesEqual(entry.name, entryName)) continue;
            if (int64_t(blob.offset) + blob.size > int64_t(entry.size)) {
                _failed = true;
                _problem = {"element <" + Utf8(name) + ">: blob value \"" + std::to_string(blob.offset) +
                                " " + std::to_string(blob.size) + " " + Utf8(blob.entryName) +
                                "\" lies outside entry " + Quoted(entry.name) + " of " +
                                std::to_string(entry.size) + " bytes",
                            Display(entry.name), "BlobOutsideEntry"};
            }
            break;
        }
        return true;
    }

    // The first blob value found out of bounds; thrown once the parse is over.
    void ThrowIfFailed() const {
        if (_failed) throw _problem;
    }

private:
    const std::vector<EntrySize>& _entries;
    bool _failed = false;
    Problem _problem;
};

}  // namespace

IntegrityResult CheckProjectFile(const std::string& path) {
    IntegrityResult result;
    try {
        const std::u16string widePath = WidenArg(path);
        const std::vector<EntrySize> entries = ReadEveryEntry(widePath);
        MSAXReader reader;
        BlobBoundsHandler handler(entries);
        reader.Parse(widePath, &handler);
        result.encryptionLevel = reader.GetFileInfoEncryption();
        handler.ThrowIfFailed();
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
