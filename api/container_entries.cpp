/*
 * Lists a container's directory by walking its entries through the zip record layer. It collects
 * each entry's name, sizes, method, CRC and the signature forms ("PK" or "KR") of its central and
 * local headers. A directory that ends early or cannot be read is turned into a quenzil::Error
 * instead of being returned short.
 */
#include "quenzil/api/container_entries.h"

#include "quenzil/api/error_translation.h"
#include "quenzil/archive/zip/zip_records.h"
#include "quenzil/errors/sax_error.h"

#include <algorithm>
#include <memory>

namespace quenzil::api {

std::vector<EntryInfo> ListEntries(const std::u16string& path) {
    struct Closer {
        void operator()(unz_archive* archive) const { unzClose(archive); }
    };
    // The deleter closes the archive on every path, including the throws below.
    std::unique_ptr<unz_archive, Closer> archive(unzOpen(path));
    if (!archive) {
        try {
            // The reader's exception is thrown and caught at once so that RethrowAsError converts
            // the active exception into a quenzil::Error.
            throw MSAXError::MFileOpenRead(path);
        } catch (...) {
            RethrowAsError();
        }
    }
    std::vector<EntryInfo> entries;
    // Names are at most 0xFFFF bytes; one buffer serves every entry.
    std::vector<char> name(0xFFFF + 1);
    int result = unzGoToFirstFile(archive.get());
    while (result == UNZ_OK) {
        unz_file_info info{};
        if (unzGetCurrentFileInfo(archive.get(), &info, name.data(), static_cast<uint32_t>(name.size()),
                                  nullptr, 0, nullptr, 0) != UNZ_OK) {
            // Breaking leaves result at UNZ_OK, so the check after the loop reports this as a
            // directory that breaks off.
            break;
        }
        EntryInfo entry;
        // The min keeps the copy inside the buffer even if the reported name length exceeds it.
        entry.name.assign(name.data(), std::min<std::size_t>(info.size_filename, name.size()));
        entry.method = info.compression_method;
        entry.compressed_size = info.compressed_size;
        entry.size = info.uncompressed_size;
        entry.crc = info.crc;
        bool central = false;
        bool local = false;
        bool end = false;
        if (unzGetCurrentFileSignatureForms(archive.get(), &central, &local, &end) != UNZ_OK) {
            ThrowError("quenzil::DamagedDirectory", "the local header of the entry cannot be read",
                       entry.name);
        }
        entry.central = central ? Signature::kr : Signature::pk;
        entry.local = local ? Signature::kr : Signature::pk;
        entries.push_back(std::move(entry));
        result = unzGoToNextFile(archive.get());
    }
    // Anything but a clean end of list is an error. For example, a failure after 3 entries throws
    // "...breaks off after 3 entries".
    if (result != UNZ_END_OF_LIST_OF_FILE) {
        ThrowError("quenzil::DamagedDirectory", "the container's directory breaks off after " +
                                                    std::to_string(entries.size()) + " entries");
    }
    return entries;
}

}  // namespace quenzil::api
