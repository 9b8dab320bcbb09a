#pragma once
// The C interface's error object and the guard that turns every exception of
// a call into a result code and the error's fields.

#include "quenzil/api/quenzil.h"

#include <cstdint>
#include <string>

struct qz_error {
    int code = QZ_OK;
    std::string type;
    std::string message;
    std::string entry;
    uint64_t line = 0;
    uint64_t column = 0;
};

namespace quenzil::api {

// The code and fields for the exception being handled (inside catch (...)).
int CaptureError(qz_error* error) noexcept;
// Fills error with a failure of this interface's own (a null argument, ...).
int SetError(qz_error* error, int code, const char* type, const std::string& message) noexcept;
// Copies bytes into a buffer released with qz_free; false when out of memory.
bool CopyOut(const std::string& bytes, void** data, size_t* size) noexcept;

// Runs body; 0 when it returns, else the code of what it threw, with error
// (when not null) filled in. Never lets an exception out.
template <class Body>
int Guarded(qz_error* error, Body&& body) noexcept {
    try {
        body();
        if (error != nullptr) *error = qz_error();
        return QZ_OK;
    } catch (...) {
        return CaptureError(error);
    }
}

}  // namespace quenzil::api
