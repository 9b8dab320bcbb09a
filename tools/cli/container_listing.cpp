/*
 * Lists a project file's zip container through the record layer's unz functions for `quenzil
 * info`, and answers follow-up questions about single entries. ListContainer opens the file
 * through block-cached file functions and walks the central directory once, copying each entry's
 * name, method, sizes and CRC and recording which signature form ("PK" or "KR") each header uses;
 * a record that cannot be read ends the walk with a damage text, and the entries before it are
 * kept. EntryOpens reopens the container without the cache, finds one entry by name and only tries
 * to open its data. MethodName and EntryOpenProblem turn a method number or an open failure into
 * text.
 */
#include "tools/cli/container_listing.h"

#include "quenzil/archive/zip/zip_records.h"
#include "quenzil/errors/sax_error.h"
#include "tools/cli/block_cached_file.h"
#include "tools/cli/text.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace quenzil::cli {
namespace {

// Lets unique_ptr call unzClose on every way out of a function, including an exception thrown
// after the archive was opened.
struct ArchiveCloser {
    void operator()(unz_archive* archive) const { unzClose(archive); }
};
using OpenArchive = std::unique_ptr<unz_archive, ArchiveCloser>;

}  // namespace

// The noun follows the count: 1 gives "after 1 entry", while 0 or 3 give "after 0 entries" and
// "after 3 entries".
std::string BreakOffText(size_t entriesRead) {
    return "the container's directory breaks off after " + std::to_string(entriesRead) +
           (entriesRead == 1 ? " entry" : " entries");
}

bool EntryOpens(const std::u16string& path, const EntryListing& wanted) {
    OpenArchive archive(unzOpen(path));
    if (!archive) return false;
    // The name length field is 16 bits, so 0xFFFF + 1 bytes hold any stored name.
    std::vector<char> name(0xFFFF + 1);
    for (int walk = unzGoToFirstFile(archive.get()); walk == UNZ_OK; walk = unzGoToNextFile(archive.get())) {
        unz_file_info info{};
        if (unzGetCurrentFileInfo(archive.get(), &info, name.data(), uint32_t(name.size()), nullptr, 0,
                                  nullptr, 0) != UNZ_OK)
            return false;
        // The comparison is byte for byte with no case folding, and only the first entry whose
        // name matches is tried.
        if (std::string(name.data(), std::min<size_t>(info.size_filename, name.size())) != wanted.name)
            continue;
        // The entry is opened and closed at once, without reading any data: opening is the whole
        // test.
        const bool opened = unzOpenCurrentFile(archive.get()) == UNZ_OK;
        if (opened) unzCloseCurrentFile(archive.get());
        return opened;
    }
    // The walk ended, or failed, without any entry of that name.
    return false;
}

ContainerListing ListContainer(const std::u16string& path) {
    const zlib_filefunc_def cached = BlockCachedFileFunctions();
    OpenArchive archive(unzOpen2(path, &cached));
    if (!archive) throw MSAXError::MFileOpenRead(path);

    ContainerListing listing;
    // Names are at most 0xFFFF bytes; one buffer serves every entry.
    std::vector<char> buffer(0xFFFF + 1);
    int result = unzGoToFirstFile(archive.get());
    while (result == UNZ_OK) {
        unz_file_info info{};
        if (unzGetCurrentFileInfo(archive.get(), &info, buffer.data(), uint32_t(buffer.size()), nullptr, 0,
                                  nullptr, 0) != UNZ_OK) {
            // Turning an info failure into UNZ_BADZIPFILE sends it to the break-off text below,
            // together with the entries already read.
            result = UNZ_BADZIPFILE;
            break;
        }
        const std::string name(buffer.data(), std::min<std::size_t>(info.size_filename, buffer.size()));

        EntryListing entry;
        entry.name = name;
        entry.method = info.compression_method;
        entry.compressedSize = info.compressed_size;
        entry.size = info.uncompressed_size;
        entry.crc = info.crc;
        // endAlternative is written again for every entry; a failure here returns only the entries
        // before this one, with a damage text that names this entry.
        if (unzGetCurrentFileSignatureForms(archive.get(), &entry.centralAlternative, &entry.localAlternative,
                                            &listing.endAlternative) != UNZ_OK) {
            listing.damage = "the local header of entry '" + ShownArg(name) + "' cannot be read";
            return listing;
        }
        listing.entries.push_back(entry);
        result = unzGoToNextFile(archive.get());
    }
    // UNZ_END_OF_LIST_OF_FILE is the normal end of the walk. Any other code means it stopped
    // early: a failure after two entries gives "the container's directory breaks off after 2
    // entries".
    if (result != UNZ_END_OF_LIST_OF_FILE && result != UNZ_OK)
        listing.damage = BreakOffText(listing.entries.size());
    return listing;
}

// Stored and deflated get plain names because they are the methods that are read. Others become,
// for example, "method 12 (BZip2)", or just "method 7" when the number is not in the table.
std::string MethodName(uint32_t method) {
    if (method == 0) return "stored";
    if (method == 8) return "deflated";
    static const struct {
        uint32_t number;
        const char* name;
    } known[] = {{1, "Shrink"}, {6, "Implode"},    {9, "Deflate64"}, {12, "BZip2"},
                 {14, "LZMA"},  {93, "Zstandard"}, {95, "XZ"},       {98, "PPMd"}};
    for (const auto& entry : known)
        if (entry.number == method) return "method " + std::to_string(method) + " (" + entry.name + ")";
    return "method " + std::to_string(method);
}

std::string EntryOpenProblem(const std::string& shownName, uint32_t method) {
    // An unsupported method is named first. For method 0 or 8 the failure can only be put down to
    // the local header.
    if (method != 0 && method != 8)
        return "entry \"" + shownName + "\" is compressed with " + MethodName(method) +
               ", which is not supported (only stored and deflated entries are read)";
    return "entry \"" + shownName +
           "\" cannot be opened: its local header disagrees with the directory (method, sizes, CRC-32 or "
           "name length), or lies outside the file";
}

const char* SignatureName(bool alternative) { return alternative ? "KR" : "PK"; }

}  // namespace quenzil::cli
