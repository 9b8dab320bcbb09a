#include "tools/cli/integrity_check.h"

#include "archive/blob_value.h"
#include "archive/zip_name_index.h"
#include "archive/zip_records.h"
#include "errors/sax_error.h"
#include "errors/zip_archive_error.h"
#include "platform/code_page.h"
#include "reader/sax_reader.h"
#include "tools/cli/error_report.h"
#include "tools/cli/text.h"

#include <memory>
#include <vector>

namespace qcli {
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
    return Utf8(platform::MultiByteToWide(platform::kCodePageAnsi, name));
}

std::string Quoted(const std::string& name) { return "\"" + Display(name) + "\""; }

std::string ReadFailure(int code) {
    switch (code) {
        case UNZ_CRCERROR: return "CRC-32 differs from the recorded one";
        case UNZ_ERRNO: return "cannot be read from the file";
        default: return "damaged data (code " + std::to_string(code) + ")";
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
            !zipformat::CurrentEntryName(archive.get(), &name))
            break;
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
        if (closed != UNZ_OK) throw Problem{"entry " + Quoted(name) + ": " + ReadFailure(closed), Display(name)};
        entries.push_back({name, info.uncompressed_size});
    }
    if (walk != UNZ_END_OF_LIST_OF_FILE)
        throw Problem{"the container's directory breaks off after " + std::to_string(entries.size()) +
                          " entries",
                      {}};
    return entries;
}

// Takes every element and checks each blob value that names an entry of the
// container against that entry's size.
class BlobBoundsHandler : public ISAXPersist {
public:
    explicit BlobBoundsHandler(const std::vector<EntrySize>& entries) : entries_(entries) {}

    bool HandleTag(const std::u16string& name, MSAXReader* reader) override {
        if (failed_) return true;
        std::u16string text;
        reader->ReadValue(text);
        MSAXBlobValue blob;
        if (ParseBlobValue(text, blob) != ESAXBlobValueParse::eValid) return true;
        const std::string entryName = platform::WideToMultiByte(platform::kCodePageAnsi, blob.entryName);
        for (const EntrySize& entry : entries_) {
            if (!zipformat::FoldedNamesEqual(entry.name, entryName)) continue;
            if (int64_t(blob.offset) + blob.size > int64_t(entry.size)) {
                failed_ = true;
                problem_ = {"element <" + Utf8(name) + ">: blob value \"" + std::to_string(blob.offset) + " " +
                                std::to_string(blob.size) + " " + Utf8(blob.entryName) +
                                "\" lies outside entry " + Quoted(entry.name) + " of " +
                                std::to_string(entry.size) + " bytes",
                            Display(entry.name)};
            }
            break;
        }
        return true;
    }

    // The first blob value found out of bounds; thrown once the parse is over.
    void ThrowIfFailed() const {
        if (failed_) throw problem_;
    }

private:
    const std::vector<EntrySize>& entries_;
    bool failed_ = false;
    Problem problem_;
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
    } catch (...) {
        result.ok = false;
        result.problem = DescribeCurrentException(path).what;
        try {
            throw;
        } catch (const MZipArchiveError::MGeneric& e) {
            result.entry = Utf8(e.name);
        } catch (const MSAXError::MDeflate&) {
            result.entry = "header.xml";  // the reader's own read failed
        } catch (...) {
        }
    }
    return result;
}

}  // namespace qcli
