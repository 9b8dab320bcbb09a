#pragma once
// Turning whatever the layers below throw into quenzil::Error. Used inside a
// catch (...) block of every public operation of the high-level layer.

#include "quenzil/api/error.h"

#include <cstdint>
#include <string>

namespace quenzil::api {

// Where a malformed document was rejected.
struct ParsePosition {
    uint64_t line = 0;
    uint64_t column = 0;
    std::string reason;
};

// Rethrows the exception being handled as a quenzil::Error: an Error and
// std::bad_alloc pass unchanged; the reader's and the container's errors keep
// their type name, code and entry. entry fills in the entry concerned when
// the error names none; position, when given, locates a malformed document.
[[noreturn]] void RethrowAsError(const std::string& entry = std::string(),
                                 const ParsePosition* position = nullptr);

// A quenzil::Error of a type of this layer's own (e.g. "quenzil::BlobOutOfRange").
[[noreturn]] void ThrowError(const std::string& type, const std::string& message,
                             const std::string& entry = std::string());

}  // namespace quenzil::api
