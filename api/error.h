#pragma once
// The one exception type of the high-level layer. Whatever goes wrong below it
// (an error of the reader, of the container, of the system) reaches the
// caller as a quenzil::Error that keeps the original type's name and code,
// the entry concerned and, for a malformed document, the line and column.

#include "quenzil/platform/api.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quenzil {

class QZ_API Error : public std::runtime_error {
public:
    // What goes into an Error besides its one-line text.
    struct Details {
        std::string type;     // the original type, e.g. "MSAXError::MParse"
        uint32_t code = 0;    // its numeric code; 0 for types without one
        std::string entry;    // the container entry concerned, empty when none
        std::string file;     // the file concerned, empty when none
        uint64_t line = 0;    // 1-based position in "header.xml"; 0 when none
        uint64_t column = 0;  // 1-based, in characters of the line; 0 when none
    };

    Error(const std::string& what, Details details);

    // "MSAXError::MFileOpenRead", "MZipArchiveError::MDeflate",
    // "std::invalid_argument", ...
    const std::string& type() const noexcept { return _details.type; }
    // The library's code (525 for MSAXError::MFileOpenRead, ...); 0 when the
    // original type has none.
    uint32_t code() const noexcept { return _details.code; }
    const std::string& entry() const noexcept { return _details.entry; }
    const std::string& file() const noexcept { return _details.file; }
    uint64_t line() const noexcept { return _details.line; }
    uint64_t column() const noexcept { return _details.column; }
    const Details& details() const noexcept { return _details; }

private:
    Details _details;
};

}  // namespace quenzil
