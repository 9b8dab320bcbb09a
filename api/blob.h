#pragma once
// Blob values: the text "offset size entry" by which an element refers to
// bytes of another entry of the container.

#include "quenzil/platform/api.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenzil {

struct BlobRef {
    uint32_t offset = 0;  // first byte in the entry
    uint32_t size = 0;    // number of bytes
    std::string entry;    // the entry's name, UTF-8
};

// Reads a blob value as the reader reads one (white space before each field
// skipped, anything after the name ignored). Empty, malformed or negative
// fields, or a name longer than 259 characters: nothing.
QZ_API std::optional<BlobRef> parse_blob_value(std::string_view text);

}  // namespace quenzil
