/*
 * Turns exceptions thrown under the C interface into integer result codes and the fields of a
 * qz_error, and supplies the C accessors for that object, which accept null. Guarded in the header
 * calls CaptureError from its catch block. CaptureError rethrows the active exception to sort it
 * by type, and CodeOf maps a quenzil::Error to a code. Buffers handed to C callers are allocated
 * by CopyOut with malloc and are released through qz_free.
 */
#include "quenzil/api/c_error.h"

#include "quenzil/api/error.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace quenzil::api {

namespace {

// The C code for a quenzil::Error: the library's own code where it has one.
int CodeOf(const Error& error) {
    const std::string& type = error.type();
    // A nonzero library code wins over the type name, so an error carrying code 525 reports 525
    // rather than one of the QZ_ERR_ values below.
    if (error.code() != 0) return static_cast<int>(error.code());
    if (type == "MZipArchiveError::MFileNotFound") return QZ_ERR_ENTRY_MISSING;
    if (type == "MZipArchiveError::MDeflate" || type == "quenzil::DamagedDirectory")
        return QZ_ERR_ENTRY_DAMAGED;
    if (type == "MZipArchiveError::MFileNotCreated" || type == "MZipArchiveError::MInflate")
        return QZ_ERR_WRITE;
    if (type == "quenzil::BlobOutOfRange" || type == "quenzil::MalformedBlobValue") return QZ_ERR_BLOB;
    if (type == "quenzil::InvalidArgument") return QZ_ERR_ARGUMENT;
    if (type == "quenzil::Stopped") return QZ_ERR_STOPPED;
    return QZ_ERR_OTHER;
}

}  // namespace

// Returns code unchanged so callers can write return SetError(...). With a null error it only
// returns the code.
int SetError(qz_error* error, int code, const char* type, const std::string& message) noexcept {
    if (error == nullptr) return code;
    try {
        *error = qz_error();
        error->code = code;
        error->type = type;
        error->message = message;
    } catch (...) {
        error->code = code;
    }
    return code;
}

int CaptureError(qz_error* error) noexcept {
    try {
        // This must run inside a catch handler: the bare throw rethrows the exception being
        // handled, and with none active std::terminate is called.
        throw;
    } catch (const Error& e) {
        const int code = CodeOf(e);
        if (error != nullptr) {
            try {
                *error = qz_error();
                error->code = code;
                error->type = e.type();
                error->message = e.what();
                error->entry = e.entry();
                error->line = e.line();
                error->column = e.column();
            } catch (...) {
                error->code = code;
            }
        }
        return code;
    } catch (const std::bad_alloc&) {
        return SetError(error, QZ_ERR_MEMORY, "std::bad_alloc", "out of memory");
    } catch (const std::exception& e) {
        return SetError(error, QZ_ERR_OTHER, "std::exception", e.what());
    } catch (...) {
        return SetError(error, QZ_ERR_OTHER, "unknown error", "unknown error");
    }
}

bool CopyOut(const std::string& bytes, void** data, size_t* size) noexcept {
    // One byte more, so a text can be used as a C string.
    char* buffer = static_cast<char*>(std::malloc(bytes.size() + 1));
    // For empty bytes this is a 1-byte buffer holding only the terminator.
    if (buffer == nullptr) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    *data = buffer;
    // size may be null for callers that rely on the terminating NUL.
    if (size != nullptr) *size = bytes.size();
    return true;
}

}  // namespace quenzil::api

extern "C" {

// nothrow new returns null on allocation failure instead of letting bad_alloc cross the C
// boundary.
qz_error* qz_error_new(void) { return new (std::nothrow) qz_error(); }
void qz_error_free(qz_error* error) { delete error; }
// For a null error the accessors report QZ_ERR_ARGUMENT, empty strings or a zero position. The
// returned strings stay valid until the error object is overwritten or freed.
int qz_error_code(const qz_error* error) { return error != nullptr ? error->code : QZ_ERR_ARGUMENT; }
const char* qz_error_type(const qz_error* error) { return error != nullptr ? error->type.c_str() : ""; }
const char* qz_error_message(const qz_error* error) { return error != nullptr ? error->message.c_str() : ""; }
const char* qz_error_entry(const qz_error* error) { return error != nullptr ? error->entry.c_str() : ""; }
uint64_t qz_error_line(const qz_error* error) { return error != nullptr ? error->line : 0; }
uint64_t qz_error_column(const qz_error* error) { return error != nullptr ? error->column : 0; }
// Pairs with the malloc in CopyOut, so buffers from this interface must be released here.
void qz_free(void* buffer) { std::free(buffer); }

}  // extern "C"
