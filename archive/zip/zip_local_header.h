#pragma once
// What the current entry's local header says of itself, for checks that
// compare it with the directory (the reader goes by the directory alone).

#include "quenzil/archive/zip/zip_records.h"

#include <cstdint>
#include <string>

namespace quenzil::zip {

struct LocalHeaderFacts {
    uint32_t flag = 0;  // general purpose bits; bit 0: encrypted
    std::string name;   // over its whole recorded length
};

// Reads the current entry's local header. -100 without a current entry, -102
// for a null handle, -103 when the header cannot be read or holds no local
// header signature. The open entry, if any, is not disturbed.
int ReadCurrentLocalHeader(unzFile file, LocalHeaderFacts* facts);

}  // namespace quenzil::zip
