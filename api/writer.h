#pragma once
// Writing a project file, as `quenzil pack` does: the encryption descriptor
// "blob_0000" for levels 1 and 2, blob entries (each holding one value, so a
// document refers to it by "0 size name"), and "header.xml", enciphered in
// the reader's 4096-byte chunks. Entries are written in the order of the
// calls; the document may be given in pieces, one piece after the other.
// The file appears only when finish() succeeds: it is written to a
// temporary file beside the target and renamed over it then; a Writer
// destroyed before that leaves an existing file as it was.

#include "quenzil/api/blob.h"
#include "quenzil/platform/api.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quenzil {

namespace api {
class WriterState;
}  // namespace api

class QZ_API Writer {
public:
    struct Options {
        int level = 0;                        // 0 plain, 1 enciphered with key, 2 with the fixed key
        uint32_t key = 0;                     // the key of level 1
        bool alternative_signatures = false;  // "KR" zip records throughout
    };

    // Opens the output. Throws quenzil::Error: an unknown level
    // (quenzil::InvalidArgument), MSAXError::MFileOpenWrite.
    Writer(const std::filesystem::path& path, const Options& options);
    explicit Writer(const std::filesystem::path& path);
    // The same for a UTF-8 path (on every system, as Project takes it).
    Writer(const std::string& utf8Path, const Options& options);
    explicit Writer(const std::string& utf8Path);
    Writer(const char* utf8Path, const Options& options);
    explicit Writer(const char* utf8Path);
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;
    ~Writer();

    // Writes bytes as the deflated entry name and returns the value that
    // refers to them. Names that could not be read back or that would lead an
    // unzip tool outside its folder, reserved names and names given twice
    // (ASCII case ignored) throw quenzil::Error, as does a blob after the
    // document was begun.
    BlobRef add_blob(const std::string& name, std::string_view bytes);
    // Appends bytes to the document "header.xml".
    void write_document(std::string_view bytes);
    // Finishes the container and puts the file in place.
    void finish();

private:
    std::unique_ptr<api::WriterState> _state;
};

// The text of a blob value, "offset size entry".
QZ_API std::string blob_value_text(const BlobRef& blob);

}  // namespace quenzil
