#include "tools/cli/container_listing.h"

#include "quenzil/archive/zip_records.h"
#include "quenzil/errors/sax_error.h"
#include "tools/cli/block_cached_file.h"
#include "tools/cli/text.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace quenzil::cli {

ContainerListing ListContainer(const std::u16string& path) {
    struct Closer {
        void operator()(unz_archive* archive) const { unzClose(archive); }
    };
    const zlib_filefunc_def cached = BlockCachedFileFunctions();
    std::unique_ptr<unz_archive, Closer> archive(unzOpen2(path, &cached));
    if (!archive) throw MSAXError::MFileOpenRead(path);

    ContainerListing listing;
    // Names are at most 0xFFFF bytes; one buffer serves every entry.
    std::vector<char> buffer(0xFFFF + 1);
    int result = unzGoToFirstFile(archive.get());
    while (result == UNZ_OK) {
        unz_file_info info{};
        if (unzGetCurrentFileInfo(archive.get(), &info, buffer.data(), uint32_t(buffer.size()), nullptr, 0,
                                  nullptr, 0) != UNZ_OK) {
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
        if (unzGetCurrentFileSignatureForms(archive.get(), &entry.centralAlternative, &entry.localAlternative,
                                            &listing.endAlternative) != UNZ_OK)
            throw InputError{"the local header of entry '" + ShownArg(name) + "' cannot be read"};
        listing.entries.push_back(entry);
        result = unzGoToNextFile(archive.get());
    }
    if (result != UNZ_END_OF_LIST_OF_FILE && result != UNZ_OK)
        throw InputError{"the container's directory breaks off after " +
                         std::to_string(listing.entries.size()) + " entries"};
    return listing;
}

std::string MethodName(uint32_t method) {
    if (method == 0) return "stored";
    if (method == 8) return "deflated";
    return "method " + std::to_string(method);
}

const char* SignatureName(bool alternative) { return alternative ? "KR" : "PK"; }

}  // namespace quenzil::cli
