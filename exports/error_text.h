#pragma once
// The library's errors as readable UTF-8 text, so that a program reporting
// them needs no UTF-16 conversion of its own. Call inside a catch block with
// std::current_exception(), or with any stored std::exception_ptr.

#include "quenzil/platform/api.h"

#include <cstdint>
#include <exception>
#include <string>

namespace quenzil {

// What one error says, split into its parts (all UTF-8).
struct ErrorParts {
    std::string type;      // e.g. "MSAXError::MFileOpenRead"; "std::exception" for a standard one
    bool hasCode = false;  // MSAXError types carry a code
    uint32_t code = 0;
    std::string message;  // the type's text; for MFileOpenRead/MFileOpenWrite without the path
    std::string file;     // MFileOpenRead/MFileOpenWrite: the path the text ends with
    std::string entry;    // MZipArchiveError: the entry concerned
    std::string detail;   // MDeflate/MEncryptOpen/MInflate extra texts, "; "-separated
    std::string tag;      // MStopParsing and its kinds: the innermost open element
};

// Splits the error held by error into its parts. Errors that are neither the
// library's nor standard ones get type "unknown error"; a null error gives
// empty parts.
QZ_API ErrorParts DescribeError(const std::exception_ptr& error);

// One line for the error:
//   TYPE (CODE): MESSAGE[ (file "F")][ (entry "E")][ (DETAIL)][ at element <TAG>]
// The code part is left out for types without a code.
QZ_API std::string ErrorText(const std::exception_ptr& error);

}  // namespace quenzil
