// The writing half of the C interface, over Writer.
#include "quenzil/api/c_error.h"
#include "quenzil/api/project.h"
#include "quenzil/api/utf8_text.h"
#include "quenzil/api/writer.h"

#include <optional>

// The Writer sits in an optional so the handle can be allocated before the Writer is constructed
// inside Guarded.
struct qz_writer {
    std::optional<quenzil::Writer> writer;
};

namespace {

using quenzil::api::Guarded;
using quenzil::api::SetError;

int NullArgument(qz_error* error) {
    return SetError(error, QZ_ERR_ARGUMENT, "quenzil::InvalidArgument", "a required argument is null");
}

}  // namespace

extern "C" {

int qz_writer_new(const char* path, int level, uint32_t key, int alternative_signatures, qz_writer** writer,
                  qz_error* error) {
    if (path == nullptr || writer == nullptr) return NullArgument(error);
    *writer = nullptr;
    return Guarded(error, [&] {
        // The handle is released to the caller only after emplace succeeds, so a throwing
        // constructor frees it and *writer stays null.
        auto made = std::make_unique<qz_writer>();
        quenzil::Writer::Options options;
        options.level = level;
        options.key = key;
        // Any nonzero int enables the alternative signatures.
        options.alternative_signatures = alternative_signatures != 0;
        made->writer.emplace(std::filesystem::path(quenzil::api::Utf16(path)), options);
        *writer = made.release();
    });
}

int qz_writer_add_blob(qz_writer* writer, const char* name, const void* data, size_t size, char** value,
                       qz_error* error) {
    // data may be null only when size is 0, which adds an empty blob.
    if (writer == nullptr || name == nullptr || (data == nullptr && size > 0)) return NullArgument(error);
    // value is optional. It is cleared first so a failure never leaves an old pointer behind.
    if (value != nullptr) *value = nullptr;
    std::string text;
    const int result = Guarded(error, [&] {
        const quenzil::BlobRef blob =
            writer->writer->add_blob(name, std::string_view(static_cast<const char*>(data), size));
        // The blob's "offset size entry" text is built inside Guarded, so a failure there is
        // reported like a failure of add_blob.
        text = quenzil::blob_value_text(blob);
    });
    // With a null value the blob is still added, and its text is dropped.
    if (result != QZ_OK || value == nullptr) return result;
    void* copy = nullptr;
    // The copy is NUL-terminated, so the caller can use it as a C string and releases it with
    // qz_free.
    if (!quenzil::api::CopyOut(text, &copy, nullptr)) {
        return SetError(error, QZ_ERR_MEMORY, "std::bad_alloc", "out of memory");
    }
    *value = static_cast<char*>(copy);
    return QZ_OK;
}

int qz_writer_write_document(qz_writer* writer, const void* data, size_t size, qz_error* error) {
    if (writer == nullptr || (data == nullptr && size > 0)) return NullArgument(error);
    return Guarded(error, [&] {
        // A null data pointer with size 0 writes an empty document.
        writer->writer->write_document(std::string_view(static_cast<const char*>(data), size));
    });
}

int qz_writer_finish(qz_writer* writer, qz_error* error) {
    if (writer == nullptr) return NullArgument(error);
    return Guarded(error, [&] { writer->writer->finish(); });
}

// Destroys the handle and its Writer, whether or not qz_writer_finish was called.
void qz_writer_free(qz_writer* writer) { delete writer; }

}  // extern "C"
